/*
 * Looks up single parameters and raises a result code for a missing one, which the caller may
 * choose.
 */
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {

const Variant& GetParameter(const VariantMap& params, std::string_view key,
                            vorn_result whenMissing) {
  const Variant* value = FindValue(params, key);
  if (!value) Raise(whenMissing);
  return *value;
}

DWORD GetMaskParameter(const VariantMap& params) {
  const double mask = GetParameter(params, "mask").Get<double>();
  if (!FitsIn<std::int64_t>(mask)) Raise(VORN_E_UNEXPECTED);  // As 0 it would hit everything.
  // Higher bits are dropped: 4294967298, which is 2^32 + 2, gives 2.
  return LowWord(mask);
}

}  // namespace ZazeDovo::Engine::Tests
