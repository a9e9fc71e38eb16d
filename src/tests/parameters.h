#pragma once

#include <string_view>

#include "common/variant.h"

// Reads the parameters of tests. A value of another kind throws boost::bad_get.
namespace ZazeDovo::Engine::Tests {

const Variant& GetParameter(const VariantMap& params, std::string_view key,
                            vorn_result whenMissing = VORN_E_UNEXPECTED);

// The low 32 bits of the number "mask". Raises VORN_E_UNEXPECTED unless it is a 64-bit integer
// once truncated.
DWORD GetMaskParameter(const VariantMap& params);

constexpr bool HasAllBits(DWORD value, DWORD mask) { return (value & mask) == mask; }

// The pattern in a value; raises VORN_E_POINTER for an empty one.
inline const Regex& GetPattern(const Variant& value) {
  return *VerifyPointer(value.Get<std::shared_ptr<Regex>>());
}

}  // namespace ZazeDovo::Engine::Tests
