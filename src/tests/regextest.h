#pragma once

#include "tests/itest.h"

namespace ZazeDovo::Engine::Tests {

// Whether a pattern is found in a text, or in a text of a list. The parameter is the pattern.
class RegexTest final : public ITest {
 public:
  // Throws boost::bad_get when the setting "traceRuleHit" is no Boolean.
  RegexTest();

  using ITest::Execute;
  bool Execute(const Variant& params, const std::shared_ptr<DecompositionTree::NodeData>& data,
               const RuleSet::LoadedRuleSet& ruleSet) const override;
  bool Execute(const Variant& params, const Variant& value,
               const RuleSet::LoadedRuleSet& ruleSet) const override;

 private:
  bool Search(const Variant& value, const Regex& regex) const;

  bool m_traceHits = false;
};

}  // namespace ZazeDovo::Engine::Tests
