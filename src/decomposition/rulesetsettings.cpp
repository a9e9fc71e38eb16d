#include "decomposition/rulesetsettings.h"

#include "ruleset/loadedruleset.h"

namespace ZazeDovo::Engine::DecompositionTree {

const Variant* FindSetting(const RuleSet::LoadedRuleSet& ruleSet, std::string_view key) {
  return ruleSet.GetConfig().Find(key);
}

}  // namespace ZazeDovo::Engine::DecompositionTree
