#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Asks a Lua function, which gets the node or the data and then the further arguments, and must
// return a Boolean. Parameters: {SCRIPT, FUNCTION} or {SCRIPT, FUNCTION, {ARGUMENT, ...}}.
class ScriptTest final : public ITest {
 public:
  using ITest::Execute;
  bool Execute(const Variant& params,
               const std::shared_ptr<DecompositionTree::DecompositionNode>& node,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
};

}  // namespace ZazeDovo::Engine::Tests
