/*
 * Searches a text, the lines of a text or the elements of a list for one pattern, up to the first
 * hit. Both public methods meet in the one that takes a value, and each candidate goes through
 * Search, which also traces hits if so configured.
 */
#include "tests/regextest.h"

#include <algorithm>

#include "common/preferenceset.h"
#include "ree/ree.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {

RegexTest::RegexTest() {
  // Read once here, so a later change of the setting does not reach this object.
  if (const auto setting = Common::Config::GetConfigValue("traceRuleHit")) {
    m_traceHits = setting->Get<bool>();
  }
}

bool RegexTest::Execute(const Variant& params,
                        const std::shared_ptr<DecompositionTree::NodeData>& data,
                        const RuleSet::LoadedRuleSet& ruleSet) const {
  return Execute(params, VerifyPointer(data)->GetData(), ruleSet);
}

bool RegexTest::Execute(const Variant& params, const Variant& value,
                        const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  const Regex& regex = GetPattern(params);
  if (const auto* lines = value.GetIf<Lines>()) {
    return std::ranges::any_of(
        *lines, [&](std::string_view line) { return Search(QzString::Refer(line), regex); });
  }
  const auto* list = value.GetIf<VariantList>();
  if (!list) return Search(value, regex);
  // Elements that are no text are misses, and a list within the list is not searched.
  return std::ranges::any_of(*list, [&](const Variant& element) { return Search(element, regex); });
}

bool RegexTest::Search(const Variant& value, const Regex& regex) const {
  const auto* text = value.GetIf<QzString>();
  if (!text || !Ree::Search(*text, regex)) return false;
  if (m_traceHits) VORN_TRACE("Rule hit on data:", VEWS{value});
  return true;
}

}  // namespace ZazeDovo::Engine::Tests
