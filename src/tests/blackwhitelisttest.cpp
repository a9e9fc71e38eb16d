/*
 * Compares each address in lower case with the two halves of the node's data: a sorted set of
 * plain addresses and a list of patterns. The first hit ends the search, and an empty set of
 * addresses gives false.
 */
#include "tests/blackwhitelisttest.h"

#include <algorithm>

#include "common/ascii.h"
#include "ree/ree.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {
namespace {

bool IsListed(const std::string& address, const Variant& plainAddresses, const Variant& patterns) {
  // The set is asked first, so a plain hit runs no pattern.
  return plainAddresses.Get<SortedStrings>().contains(std::string_view(address)) ||
         std::ranges::any_of(patterns.Get<VariantList>(), [&](const Variant& pattern) {
           return Ree::Search(address, GetPattern(pattern));
         });
}

}  // namespace

bool BlackWhiteListTest::Execute(const Variant& params,
                                 const std::shared_ptr<DecompositionTree::NodeData>& data,
                                 const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  const auto& list = VerifyPointer(data)->GetData().Get<VariantList>();
  // Checked before the search, which indexes both elements without a check.
  if (list.size() != 2) Raise(VORN_E_INVALID_ARGUMENT);
  const StringSet& addresses = *VerifyPointer(params.Get<std::shared_ptr<StringSet>>());
  return std::ranges::any_of(addresses, [&](const QzString& address) {
    return IsListed(Ascii::ToLower(address), list[0], list[1]);
  });
}

}  // namespace ZazeDovo::Engine::Tests
