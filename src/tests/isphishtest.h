#pragma once

#include "tests/itest.h"
#include "tests/zonelookup.h"

namespace ZazeDovo::Engine::Tests {

// Whether a URI matches a pattern that a DNS zone publishes for its domain. The data maps domains
// to lists of URIs. Parameters: {rbl = ZONE}.
//
// DnsClient gives no text records, so with the default resolver the answer is always false.
class IsPhishTest final : public ITest {
 public:
  explicit IsPhishTest(Resolver<std::string> resolver = AskDnsClient<std::string>)
      : m_resolver(std::move(resolver)) {}

  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;

 private:
  Resolver<std::string> m_resolver;
};

}  // namespace ZazeDovo::Engine::Tests
