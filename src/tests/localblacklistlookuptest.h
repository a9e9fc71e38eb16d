#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Whether a hash list has the text, or an element of the list or set, or a value of the map.
// Parameters: {list = PATH}.
class LBLLookupTest final : public ITest {
 public:
  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
};

}  // namespace ZazeDovo::Engine::Tests
