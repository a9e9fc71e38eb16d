/*
 * Asks the zone about one item after another and stops at the first hit. Mask and zone are read
 * first, so malformed parameters raise before any lookup.
 */
#include "tests/rbltest.h"

#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {

bool RblTest::Execute(const Variant& params,
                      const std::shared_ptr<DecompositionTree::NodeData>& data,
                      const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  VerifyPointer(data);
  const auto& fields = params.Get<VariantMap>();
  const DWORD mask = GetMaskParameter(fields);
  const auto& zone = GetParameter(fields, "rbl").Get<QzString>();
  for (const QzString& item : data->GetData().Get<SortedStrings>()) {
    for (const DWORD address : LookUpInZone(m_resolver, item, zone)) {
      // One address must have all the bits: answers 1 and 2 together do not satisfy mask 3.
      if (HasAllBits(address, mask)) return true;
    }
  }
  return false;
}

}  // namespace ZazeDovo::Engine::Tests
