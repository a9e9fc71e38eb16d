#pragma once

#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine::DecompositionTree {

// An entry of the rule set's configuration, or null. This is all that nodes know of a rule set.
const Variant* FindSetting(const RuleSet::LoadedRuleSet& ruleSet, std::string_view key);

}  // namespace ZazeDovo::Engine::DecompositionTree
