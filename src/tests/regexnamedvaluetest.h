#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Searches the entries of a map. The parameters are a tree of these two forms:
//   {name = KEY, value = PATTERN}
//   {op = "AND", "OR" or "NOT", operand = {TREE, ...}}
// A fault in the tree is noticed only when the evaluation reaches it.
class RegexNamedValueTest final : public ITest {
 public:
  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
  bool Execute(const Variant& params, const Variant& value,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
};

}  // namespace ZazeDovo::Engine::Tests
