#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ruleset/rule.h"

namespace ZazeDovo::Engine::RuleSet {

// Rules that run together. A fast rule runs only on data that holds its trigger word; a named rule
// always runs.
class RuleGroup final {
 public:
  using NamedRules = std::map<std::string, Rule, std::less<>>;
  using FastRules = std::map<std::string, std::vector<Rule>, SignedLess>;  // By trigger word.

  RuleGroup();
  RuleGroup(const RuleGroup&) = delete;
  RuleGroup& operator=(const RuleGroup&) = delete;

  // Without a trigger it is a named rule, and replaces an earlier one of its name.
  void AddRule(Rule rule, const std::string& trigger);

  const NamedRules& GetNamedRules() const { return m_namedRules; }
  const FastRules& GetFastRules() const { return m_fastRules; }

  // Searches only the named rules. Null when there is none.
  const Rule* FindRule(std::string_view name) const;

  // The rules of a trigger word in the order of their definition, or null. Takes constant time.
  const std::vector<Rule>* FindFastRules(std::string_view word) const;

 private:
  NamedRules m_namedRules;
  FastRules m_fastRules;
  std::unordered_map<std::string_view, const std::vector<Rule>*> m_fastRuleIndex;
};

}  // namespace ZazeDovo::Engine::RuleSet
