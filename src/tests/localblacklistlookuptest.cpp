/*
 * Finds the hash list that the parameters name, then tries the node's data against it in whatever
 * form the data has. Each form stops at its first hit, and an empty collection gives false.
 */
#include "tests/localblacklistlookuptest.h"

#include <algorithm>

#include "ruleset/loadedruleset.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {
namespace {

bool HasAny(const Common::Containers::ImmutableHashList& hashes, const Variant& items) {
  // An element that is no text throws, but only when the search reaches it: a hit before it still
  // counts.
  const auto has = [&](const Variant& item) { return hashes.Exists(item.Get<QzString>()); };
  if (items.Is<QzString>()) return has(items);
  if (const auto* list = items.GetIf<VariantList>()) return std::ranges::any_of(*list, has);
  if (const auto* map = items.GetIf<VariantMap>()) {
    // The projection passes on the values, so the map's keys play no part.
    return std::ranges::any_of(*map, has, &VariantMap::value_type::second);
  }
  if (const auto* set = items.GetIf<SortedStrings>()) {
    return std::ranges::any_of(*set, [&](const QzString& item) { return hashes.Exists(item); });
  }
  if (const auto* lines = items.GetIf<Lines>()) {
    return std::ranges::any_of(*lines, [&](std::string_view line) { return hashes.Exists(line); });
  }
  Raise(VORN_E_INVALID_ARGUMENT);
}

}  // namespace

bool LBLLookupTest::Execute(const Variant& params,
                            const std::shared_ptr<DecompositionTree::NodeData>& data,
                            const RuleSet::LoadedRuleSet& ruleSet) const {
  const VariantMap& fields = *VerifyPointer(params.GetIf<VariantMap>());
  const auto* hashes = ruleSet.GetHashLists().Get(GetParameter(fields, "list").Get<QzString>());
  // A list that the rule set does not have is an error, not a miss.
  if (!hashes) Raise(VORN_E_UNEXPECTED);
  return HasAny(*hashes, VerifyPointer(data)->GetData());
}

}  // namespace ZazeDovo::Engine::Tests
