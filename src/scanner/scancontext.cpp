/*
 * Keeps the running state of one scan: which rules have fired and what they add up to. A named
 * rule goes from FireRule through FindRule to DoFire, which adds its scores, marks its name and
 * then tells the host; an unknown name is merely marked. Rule groups end in the same DoFire, so
 * both ways share the totals and the map of fired names. ReportResult reads these totals, so it
 * belongs after the scripts and before Close.
 */
#include "scanner/scancontext.h"

#include "common/localeconfig.h"
#include "common/preferenceset.h"
#include "decomposition/rawmimenode.h"
#include "ruleset/loadedruleset.h"
#include "scanner/engineversion.h"
#include "tests/itest.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using DecompositionTree::NodeData;

// A root that a script has kept may read this copy while the host prepares its next scan.
std::shared_ptr<NodeData> Copy(const std::shared_ptr<NodeData>& connectionData) {
  return connectionData ? std::make_shared<NodeData>(connectionData->GetData()) : nullptr;
}

// A missing setting means false. The constructor calls this, so a setting of another kind, even
// the number 1, ends the scan before a script has run.
bool ReadThresholdDropout(const RuleSet::Config& config) {
  const Variant* setting = config.Find("thresholdDropout");
  if (setting && !setting->Is<bool>()) Raise(VORN_E_WRONG_KIND);
  return setting && setting->Get<bool>();
}

// The engine's version comes first, then each component: with one component "core" at the integer
// version 7, the text is "2.2.0.9309 : core <7>".
std::string FormatVersions(const RuleSet::ComponentIndex& index) {
  std::string text(kEngineVersionText);
  for (const auto& [name, version] : index.GetComponents()) {
    text += " : " + name + " <" + std::to_string(version) + ">";
  }
  return text;
}

}  // namespace

// Dereferences `ruleSet` at once, so the caller must have ruled out null. The context keeps a
// plain reference to it, and the caller has to hold the rule set until Close. The configuration
// flags are read once here and stay the same for the whole scan.
ScanContext::ScanContext(std::string_view message,
                         const std::shared_ptr<const RuleSet::LoadedRuleSet>& ruleSet,
                         ScanId& scanId, CompletionCallback onCompletion,
                         RuleFiredCallback onRuleFired, const EngineInterface::PrefsSet& prefs,
                         const std::shared_ptr<NodeData>& connectionData)
    : m_ruleSet(*ruleSet),
      m_prefs(prefs),
      m_scanId(scanId),
      m_onCompletion(onCompletion),
      m_onRuleFired(onRuleFired),
      m_root(DecompositionTree::RawMIMENode::Create(message, ruleSet, Copy(connectionData))),
      m_thresholdDropout(ReadThresholdDropout(ruleSet->GetConfig())),
      m_reportAllRules(Common::Config::GetConfigFlag("reportAllRules")),
      m_traceScanned(Common::Config::GetConfigFlag("traceScanned")),
      m_groupTrace(Common::Config::GetConfigValue("grouptrace")) {}

// Close stores the default thread id, which no running thread has, so this one comparison covers
// both a foreign thread and a closed context. The member is atomic because another thread may read
// it while the scan's thread closes the context.
void ScanContext::VerifyOpen() const {
  if (m_thread.load() != std::this_thread::get_id()) RaiseNullPointer();
}

void ScanContext::Close() {
  m_thread = std::thread::id();
  m_root.reset();  // A context that a script keeps does not keep the message.
}

// A rule that exists only in another group is not found here, so FireRule treats its name as a
// sub-rule.
const RuleSet::Rule* ScanContext::FindRule(const char* name) const {
  const RuleSet::RuleGroup* custom = m_ruleSet.GetLoader().GetRuleGroup("custom");
  if (!custom) Raise(VORN_E_UNEXPECTED);
  return custom->FindRule(name);
}

bool ScanContext::RuleGroupExists(const char* name) const {
  return m_ruleSet.GetLoader().GetRuleGroup(name) != nullptr;
}

// A sub-rule leaves all totals alone, but RuleFired then answers true for it. Firing a known rule
// that scores 2.5 twice adds 5, while the map still holds one entry.
void ScanContext::FireRule(const char* name) {
  if (const RuleSet::Rule* rule = FindRule(name)) return DoFire(*rule);
  VORN_TRACE("Subrule ", name, " fired");
  MarkFired(name);
  if (m_reportAllRules && m_onRuleFired) m_onRuleFired(m_scanId, 0, name, "");
}

// The score can depend on the preference set; the phishing score is taken from the rule as it is.
// A rule with score 0 and phishing score 3 raises the phishing total by 3, yet is reported only
// under "reportAllRules". A negative score is reported like a positive one.
void ScanContext::DoFire(const RuleSet::Rule& rule) {
  const double score = rule.GetScore(m_prefs);
  VORN_TRACE("Rule ", rule.name, " fired");
  m_score += score;
  MarkFired(rule.name);
  m_phishScore += rule.phishScore;
  if (rule.name.starts_with("PHISH_")) ++m_phishRuleCount;

  // Last, because the scan may go on after a report has failed.
  if (m_onRuleFired && (m_reportAllRules || score != 0)) {
    m_onRuleFired(m_scanId, score, rule.name.c_str(),
                  rule.GetDescription(Common::Config::LocaleConfig::CurrentLanguage()));
  }
}

// The key is a copy, as the map outlives a name that a script passes in. For a name already
// present, emplace changes nothing.
void ScanContext::MarkFired(std::string_view name) { m_fired.emplace(QzString::Copy(name), true); }

// Unlike ExecuteRuleT, this catches nothing: a test that raises a result code fails the call.
bool ScanContext::ExecuteTest(std::string_view name, const Variant& params,
                              const std::shared_ptr<NodeData>& data) const {
  const auto test = m_ruleSet.GetTestManager().GetTest(name);
  if (!test) Raise(VORN_E_INVALID_ARGUMENT);
  return test->Execute(params, data, m_ruleSet);
}

void ScanContext::ReportResult(bool isPhish) const {
  if (!m_onCompletion) return;
  // The temporary version text lives until this statement ends, which is why the callback must
  // copy it to keep it.
  m_onCompletion(m_scanId, FormatVersions(m_ruleSet.GetComponentIndex()).c_str(), m_score,
                 m_phishScore, isPhish ? 1 : 0);
}

}  // namespace ZazeDovo::Engine::Scanner
