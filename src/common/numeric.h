#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

// Conversions between number types that are defined for every input.
namespace ZazeDovo::Engine {

// Throws boost::numeric::negative_overflow or positive_overflow.
[[noreturn]] void ThrowOverflow(bool negative);

// Whether `value`, truncated toward zero, is a T. False for NaN.
template <std::integral T>
bool FitsIn(double value) {
  using Limits = std::numeric_limits<T>;
  return std::trunc(value) >= static_cast<double>(Limits::min()) &&
         value < std::ldexp(1.0, Limits::digits);
}

// Throws as ThrowOverflow does when the value is no T.
template <std::integral T, std::integral From>
T Narrow(From value) {
  if (!std::in_range<T>(value)) ThrowOverflow(std::cmp_less(value, 0));
  return static_cast<T>(value);
}

template <std::integral T>
T Narrow(double value) {
  if (!FitsIn<T>(value)) ThrowOverflow(value < 0);
  return static_cast<T>(value);
}

// Truncates toward zero and stops at the limits of T; NaN gives 0.
template <std::integral T>
T Saturate(double value) {
  if (FitsIn<T>(value)) return static_cast<T>(value);
  if (std::isnan(value)) return 0;
  return value < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// The low 32 bits of the value as a signed 64-bit integer; 0 when it is none.
inline std::uint32_t LowWord(double value) {
  return FitsIn<std::int64_t>(value) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(value))
                                     : 0;
}

// As "%.*g" and "%.*f" print in the C locale.
std::string FormatGeneral(double value, int precision);
std::string FormatFixed(double value, int decimals);

// Lower case, without prefix or leading zeros.
std::string FormatHex(std::uint64_t value);

}  // namespace ZazeDovo::Engine
