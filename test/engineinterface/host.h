#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "vorncore/vorncore.h"

#define EXPECT_OK(...) EXPECT_EQ(__VA_ARGS__, VORN_OK)

namespace ZazeDovo::Engine {

// A small rule set: CHEAP (1.5, for the word "cheap"), LOGIN (2, phishing, for "login") and
// TRUSTED (-5, for a white-listed sender). The word "crash" fails the scan.
std::vector<RuleSetFolder::File> SampleRules();

// One that fires a single sub-rule, whose name lists the transport data:
// "HELO|from|to|IP address|location|SMTP text|IP score|message score", with "_" for a NUL.
std::vector<RuleSetFolder::File> TransportDataRules();

// A setting that names the folder's rule set.
std::string ConfigPath(const RuleSetFolder& folder);

vorn_result SetEndpoint(const std::string& options);

// What the callbacks were told during the latest scan on this thread.
struct Report {
  static Report& Latest();

  static int OnResult(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions,
                      double score, double phishScore, int isPhish);
  static int OnRule(vorn_Scanner* scanner, vorn_Policy* policy, double score, const char* name,
                    const unsigned char* description);
  static int OnRuleWide(vorn_Scanner* scanner, vorn_Policy* policy, double score, const char* name,
                        const wchar_t* description);

  std::string summary;  // As in "CHEAP 1.5, LOGIN 2, total 3.5, phishing 4".
  std::string versions;
  std::vector<std::string> descriptions;
  std::vector<std::wstring> wideDescriptions;
  std::vector<std::pair<vorn_Scanner*, vorn_Policy*>> handles;  // Of each call.
};

// Keeps the library's engine running, with those settings, until the end of the scope.
class ScopedEngine final {
 public:
  ScopedEngine(RuleSetFolder& folder, std::string_view settings);
  explicit ScopedEngine(RuleSetFolder& folder) : ScopedEngine(folder, ConfigPath(folder)) {}
  ~ScopedEngine() { EXPECT_OK(vorn_sdk_uninit(nullptr)); }
};

template <class Handle, vorn_result (*Delete)(vorn_result_info*, Handle**)>
class ScopedHandle {
 public:
  ScopedHandle() = default;
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    EXPECT_OK(Delete(nullptr, &m_handle));
    EXPECT_EQ(m_handle, nullptr);
  }

  operator Handle*() const { return m_handle; }
  Handle** Address() { return &m_handle; }

 private:
  Handle* m_handle = nullptr;
};

using ScopedPrefsSet = ScopedHandle<vorn_PrefsSet, vorn_prefs_set_delete>;

class ScopedScanner final : public ScopedHandle<vorn_Scanner, vorn_scanner_delete> {
 public:
  explicit ScopedScanner(vorn_Policy* policy = nullptr) {
    EXPECT_OK(vorn_scanner_new(nullptr, policy, Address()));
  }

  // The report's summary, followed by Failure(code) when the scan fails.
  std::string Scan(std::string_view message) const;
  std::string ScanAgain() const;
};

std::string Failure(vorn_result code);

}  // namespace ZazeDovo::Engine
