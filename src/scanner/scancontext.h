#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "decomposition/decompositionnode.h"
#include "scanner/scanid.h"

namespace ZazeDovo::Engine {
namespace EngineInterface {
class PrefsSet;
}
namespace RuleSet {
struct Rule;
class RuleGroup;
}  // namespace RuleSet
}  // namespace ZazeDovo::Engine

namespace ZazeDovo::Engine::Scanner {

// The state of one scan, through which the scripts drive it: the message's tree, the scores and
// the fired rules.
//
// It borrows the rule set, the scan identifier and the preference set until Close. A script can
// keep it for longer, in a pooled state that passes to other threads; so every Lua method begins
// with VerifyOpen.
class ScanContext final {
 public:
  using NodeData = DecompositionTree::NodeData;

  // Raises VORN_E_WRONG_KIND when the rule set's "thresholdDropout" is no Boolean.
  ScanContext(std::string_view message,
              const std::shared_ptr<const RuleSet::LoadedRuleSet>& ruleSet, ScanId& scanId,
              CompletionCallback onCompletion, RuleFiredCallback onRuleFired,
              const EngineInterface::PrefsSet& prefs,
              const std::shared_ptr<NodeData>& connectionData);
  ScanContext(const ScanContext&) = delete;
  ScanContext& operator=(const ScanContext&) = delete;

  // Raises VORN_E_POINTER on a thread other than the scan's, and after Close. Nothing else may be
  // called then.
  void VerifyOpen() const;
  void Close();

  const RuleSet::LoadedRuleSet& GetRuleSet() const { return m_ruleSet; }
  std::shared_ptr<DecompositionTree::DecompositionNode> GetDecompositionRoot() const {
    return m_root;
  }

  // From the preference set.
  const std::string& GetFilter() const;
  double TopThreshold() const;
  std::shared_ptr<NodeData> GetFromBlack() const;
  std::shared_ptr<NodeData> GetFromWhite() const;
  std::shared_ptr<NodeData> GetToBlack() const;
  std::shared_ptr<NodeData> GetToWhite() const;

  double Score() const { return m_score; }
  double PhishScore() const { return m_phishScore; }
  double PhishRuleCount() const { return m_phishRuleCount; }

  // Never, unless the rule set has "thresholdDropout" on.
  bool TopThresholdReached() const { return m_thresholdDropout && m_score >= TopThreshold(); }

  // True under the name of each rule that has fired.
  const VariantMap& Fired() const { return m_fired; }
  bool RuleFired(std::string_view name) const { return m_fired.contains(name); }

  // The named rule of the group "custom", or null. Raises VORN_E_UNEXPECTED without that group.
  const RuleSet::Rule* FindRule(const char* name) const;
  bool RuleGroupExists(const char* name) const;

  // Fires what FindRule finds, even a second time. Any other name is a sub-rule, worth nothing.
  void FireRule(const char* name);

  // Runs the group's trigger-word rules, and then its named rules, on nodes or node data. A rule
  // that has fired is not run again; one that raises a result code is skipped.
  void ExecuteRuleGroup(std::string_view name, const VariantList& arguments);

  // Fires nothing. Raises VORN_E_INVALID_ARGUMENT when there is no such test.
  bool ExecuteTest(std::string_view name, const Variant& params,
                   const std::shared_ptr<NodeData>& data) const;

  void ReportResult(bool isPhish) const;

  static Lua::ClassDescription GetMethods();

 private:
  void DoFire(const RuleSet::Rule& rule);
  void MarkFired(std::string_view name);

  std::string_view GetTraceLabel(std::string_view groupName) const;
  void ExecuteFastRules(const RuleSet::RuleGroup& group, const VariantList& arguments);
  template <class Data>
  void ExecuteFastRulesOnText(const RuleSet::RuleGroup& group, std::string_view text,
                              const Data& data);
  void ExecuteNamedRules(const RuleSet::RuleGroup& group, const Variant& argument);
  template <class Data>
  void ExecuteRuleT(const RuleSet::Rule& rule, const Data& data);

  std::atomic<std::thread::id> m_thread = std::this_thread::get_id();

  const RuleSet::LoadedRuleSet& m_ruleSet;
  const EngineInterface::PrefsSet& m_prefs;
  ScanId& m_scanId;
  CompletionCallback m_onCompletion;
  RuleFiredCallback m_onRuleFired;
  std::shared_ptr<DecompositionTree::DecompositionNode> m_root;

  bool m_thresholdDropout;
  bool m_reportAllRules;
  bool m_traceScanned;
  std::shared_ptr<const Variant> m_groupTrace;

  double m_score = 0;
  double m_phishScore = 0;
  double m_phishRuleCount = 0;
  VariantMap m_fired;
};

}  // namespace ZazeDovo::Engine::Scanner
