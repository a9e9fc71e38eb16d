/*
 * Raises Boost's overflow exceptions for the narrowing templates and formats numbers with
 * std::to_chars, which ignores the locale.
 */
#include "common/numeric.h"

#include <array>
#include <boost/numeric/conversion/converter_policies.hpp>
#include <charconv>

namespace ZazeDovo::Engine {
namespace {

template <class... Args>
std::string ToChars(Args... args) {
  std::array<char, 400> buffer;  // The largest double has 309 digits before the point.
  // In fixed form, 309 digits, a sign and the point leave room for 89 decimals.
  char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), args...).ptr;
  return {buffer.data(), end};
}

}  // namespace

// NaN arrives here as not negative, so it raises positive_overflow.
void ThrowOverflow(bool negative) {
  if (negative) throw boost::numeric::negative_overflow();
  throw boost::numeric::positive_overflow();
}

std::string FormatGeneral(double value, int precision) {
  return ToChars(value, std::chars_format::general, precision);
}

std::string FormatFixed(double value, int decimals) {
  return ToChars(value, std::chars_format::fixed, decimals);
}

std::string FormatHex(std::uint64_t value) { return ToChars(value, 16); }

}  // namespace ZazeDovo::Engine
