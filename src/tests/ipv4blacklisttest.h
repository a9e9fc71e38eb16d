#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Whether an address of the set is listed with all bits of a mask; one that is no address is a
// miss. Parameters: {list = PATH, mask = NUMBER}.
class IPv4BlackListTest final : public ITest {
 public:
  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
};

}  // namespace ZazeDovo::Engine::Tests
