#pragma once

#include "tests/itest.h"
#include "tests/zonelookup.h"

namespace ZazeDovo::Engine::Tests {

// Whether a DNS zone answers an item of the set with an address that has all bits of a mask.
// Parameters: {rbl = ZONE, mask = NUMBER}. Every call blocks on the resolver.
class RblTest final : public ITest {
 public:
  explicit RblTest(Resolver<std::uint32_t> resolver = AskDnsClient<std::uint32_t>)
      : m_resolver(std::move(resolver)) {}

  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;

 private:
  Resolver<std::uint32_t> m_resolver;
};

}  // namespace ZazeDovo::Engine::Tests
