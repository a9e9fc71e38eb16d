/*
 * Carries a scan from a scanner handle into the engine and the results back to the host. The
 * engine receives a ScanId made from the handle, and both callbacks here read the handle back out
 * of it to reach the host's functions and policy. That is why the host's callbacks are stored in
 * the handle before the engine starts. The handle's metadata, filled by the overloads at the end,
 * goes along with the message.
 */
#include "engineinterface/sdkinternal.h"

#include "common/hostcallback.h"
#include "common/unicodetransform.h"
#include "engineinterface/interface.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

using Scanner::ScanId;

void vorn_overallresultcallback(ScanId& scanId, const char* resultText, double score,
                                double phishScore, int isPhish) {
  auto* scanner = static_cast<vorn_Scanner*>(scanId.GetScanner());
  CallHost<Caller::Engine>(scanner->callbacks.overall, scanner, scanner->policy, resultText, score,
                           phishScore, isPhish);
}

void vorn_perrulecallback(ScanId& scanId, double score, const char* ruleName,
                          const char* description) {
  auto* scanner = static_cast<vorn_Scanner*>(scanId.GetScanner());
  if (const auto rule = scanner->callbacks.rule) {
    CallHost<Caller::Engine>(rule, scanner, scanner->policy, score, ruleName,
                             reinterpret_cast<const unsigned char*>(description));
  } else if (const auto ruleWide = scanner->callbacks.ruleWide) {
    // The converted text ends with this block, so the host can use the pointer only during the
    // call.
    const std::wstring wide = UnicodeTransform::Utf8PrefixToUtf32(description);
    CallHost<Caller::Engine>(ruleWide, scanner, scanner->policy, score, ruleName, wide.c_str());
  }
}

}  // namespace

void vorn_scanner_scan_data_internal(Interface& engine, vorn_Scanner& scanner,
                                     const vorn_Scanner::Callbacks& callbacks) {
  scanner.callbacks = callbacks;
  const PrefsSet& prefs = scanner.prefsSet ? scanner.prefsSet->set : PrefsSet::GetDefault();
  // With no per-rule callback the engine is given null, so vorn_perrulecallback is not called just
  // to find both slots empty.
  const bool reportsRules = callbacks.rule || callbacks.ruleWide;
  ScanId scanId(&scanner);
  engine.Scan(scanId, scanner.message, vorn_overallresultcallback,
              reportsRules ? vorn_perrulecallback : nullptr, prefs, scanner.metadata);
}

void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, const char* text) {
  scanner.metadata->SetValue(key, std::string(VerifyPointer(text)));
}

// The length alone sets the end, so the text may hold null bytes and needs no terminator.
void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, const char* text,
                                        unsigned int length) {
  scanner.metadata->SetValue(key, std::string(text, length));
}

void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, int value) {
  scanner.metadata->SetValue(key, value);
}

}  // namespace ZazeDovo::Engine::EngineInterface
