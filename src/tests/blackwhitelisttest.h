#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Whether one of a message's addresses is on one of the host's address lists. The parameter is
// the shared set of addresses, and the data is the list.
class BlackWhiteListTest final : public ITest {
 public:
  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
};

}  // namespace ZazeDovo::Engine::Tests
