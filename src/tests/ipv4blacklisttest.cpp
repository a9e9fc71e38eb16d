/*
 * Looks up each address of the node's set in a list of the rule set, and holds when the bits of
 * one entry cover the mask. The parameters are read first, so a bad mask raises even when the data
 * is no set, which by itself is just a miss.
 */
#include "tests/ipv4blacklisttest.h"

#include <algorithm>

#include "ruleset/loadedruleset.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {

bool IPv4BlackListTest::Execute(const Variant& params,
                                const std::shared_ptr<DecompositionTree::NodeData>& data,
                                const RuleSet::LoadedRuleSet& ruleSet) const {
  const auto* addresses = VerifyPointer(data)->GetData().GetIf<SortedStrings>();
  const auto& fields = params.Get<VariantMap>();
  const DWORD mask = GetMaskParameter(fields);
  const auto& list = ruleSet.GetIPv4BlackLists().Get(GetParameter(fields, "list").Get<QzString>());

  // The sender writes these texts, so a malformed one must not end the search.
  return addresses && std::ranges::any_of(*addresses, [&](const QzString& address) {
           const auto listed = list.TryGetMask(std::string(address));
           // An entry of 6 covers mask 2 but not mask 3. With mask 0 any listed address hits.
           return listed && HasAllBits(*listed, mask);
         });
}

}  // namespace ZazeDovo::Engine::Tests
