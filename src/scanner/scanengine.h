#pragma once

#include <memory>
#include <string_view>

#include "decomposition/nodedata.h"
#include "scanner/scanid.h"

namespace ZazeDovo::Engine::EngineInterface {
class PrefsSet;
}

namespace ZazeDovo::Engine::Scanner {

// Runs scans, any number at once.
class ScanEngine final {
 public:
  // Runs the preference set's filter, the main script unless the filter says so, and the phishing
  // script, and then reports the result. A failure is thrown and leaves that report out. The
  // callbacks and the connection data may be null.
  //
  // Whatever the scripts keep, the caller may change or free every argument once the call has
  // returned.
  void Scan(std::string_view message, ScanId& scanId,
            std::shared_ptr<const RuleSet::LoadedRuleSet> ruleSet, CompletionCallback onCompletion,
            RuleFiredCallback onRuleFired, const EngineInterface::PrefsSet& prefs,
            const std::shared_ptr<DecompositionTree::NodeData>& connectionData) const;
};

}  // namespace ZazeDovo::Engine::Scanner
