#include "ruleset/rulegroup.h"

namespace ZazeDovo::Engine::RuleSet {

// Nearly every word of a text is no trigger, and only an empty bucket says so without a cache miss.
RuleGroup::RuleGroup() { m_fastRuleIndex.max_load_factor(0.125F); }

void RuleGroup::AddRule(Rule rule, const std::string& trigger) {
  if (trigger.empty()) {
    Rule& entry = m_namedRules[rule.name];
    entry = std::move(rule);
    return;
  }
  auto& [word, rules] = *m_fastRules.try_emplace(trigger).first;
  m_fastRuleIndex.try_emplace(word, &rules);
  rules.push_back(std::move(rule));
}

const Rule* RuleGroup::FindRule(std::string_view name) const {
  const auto rule = m_namedRules.find(name);
  return rule == m_namedRules.end() ? nullptr : &rule->second;
}

const std::vector<Rule>* RuleGroup::FindFastRules(std::string_view word) const {
  const auto rules = m_fastRuleIndex.find(word);
  return rules == m_fastRuleIndex.end() ? nullptr : rules->second;
}

}  // namespace ZazeDovo::Engine::RuleSet
