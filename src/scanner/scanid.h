#pragma once

namespace ZazeDovo::Engine::Scanner {

// Tells the callbacks whose scan they report on. A scan only hands it back.
class ScanId final {
 public:
  explicit ScanId(void* scanner) : m_scanner(scanner) {}

  void* GetScanner() const { return m_scanner; }

 private:
  void* m_scanner;
};

// Both run on the scan's thread, and their texts are valid only during the call.
using CompletionCallback = void (*)(ScanId& scanId, const char* resultText, double score,
                                    double phishScore, int isPhish);
using RuleFiredCallback = void (*)(ScanId& scanId, double score, const char* ruleName,
                                   const char* description);

}  // namespace ZazeDovo::Engine::Scanner
