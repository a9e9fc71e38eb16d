#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ruleset/rulesmanager.h"
#include "scanner/scanengine.h"

namespace ZazeDovo::Engine::EngineInterface {

// The one engine behind the C functions. Any thread may call anything, but nothing may run during
// the last Destroy. What needs a rule set raises VORN_E_NO_RULE_SET while there is none.
class Interface final {
 public:
  // Counted: the first Create builds the engine and the last Destroy deletes it. A call beyond the
  // limit, or a Destroy too many, raises VORN_E_UNEXPECTED. A failed call does not count.
  static void Create(const char* configFolder);
  static void Destroy();

  // Raises VORN_E_NOT_INITIALIZED, at `site`, while there is no engine.
  static Interface& GetInstance(const DebugInfo& site = DebugInfo::Here());

  // As ScanEngine::Scan, with the current rule set. With the setting "dumpMail" it first writes the
  // message to a file, if it can.
  void Scan(Scanner::ScanId& scanId, std::string_view message,
            Scanner::CompletionCallback onCompletion, Scanner::RuleFiredCallback onRuleFired,
            const PrefsSet& prefs,
            const std::shared_ptr<DecompositionTree::NodeData>& connectionData);

  // Does nothing when the configuration named a rule set.
  void LoadRuleSet(const std::string& folder);
  void ReloadRuleSet();

  std::string GetRulesAsXml();

  // It keeps its rule set alive. Raises VORN_E_UNEXPECTED without a component "core".
  std::shared_ptr<const RuleSet::ManifestFile> GetCoreManifestFile();

  DWORD GetRuleSetRevision() const { return m_rulesManager.GetRevision(); }

  void SetMailSizeCallback(RuleSet::RulesManager::CoreChangedCallback callback) {
    m_rulesManager.SetCoreChangedCallback(callback);
  }

 private:
  Interface();

  RuleSet::RulesManager m_rulesManager;
  Scanner::ScanEngine m_scanEngine;
  bool m_loadedFromConfig = false;
};

}  // namespace ZazeDovo::Engine::EngineInterface
