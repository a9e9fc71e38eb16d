#pragma once

#include <array>
#include <string_view>

namespace ZazeDovo::Engine {

// A character class as a table that the compiler fills, for the loops that see every byte of a
// message: constexpr ByteSet kLabel([](char c) { return Ascii::IsAlnum(c) || c == '-'; });
class ByteSet final {
 public:
  template <class CharClass>
  constexpr explicit ByteSet(CharClass inClass) {
    for (std::size_t i = 0; i < m_members.size(); ++i) m_members[i] = inClass(static_cast<char>(i));
  }

  constexpr bool Has(char c) const { return m_members[static_cast<unsigned char>(c)]; }

  // The first position from `from` on whose byte is not in the set, or the text's size.
  constexpr std::size_t Skip(std::string_view text, std::size_t from) const {
    while (from < text.size() && Has(text[from])) ++from;
    return from;
  }

  // The start of the run of members that ends before position `end`.
  constexpr std::size_t SkipBack(std::string_view text, std::size_t end) const {
    while (end > 0 && Has(text[end - 1])) --end;
    return end;
  }

 private:
  std::array<bool, 256> m_members{};
};

constexpr bool IsOneOf(char c, std::string_view bytes) { return bytes.find(c) != bytes.npos; }

}  // namespace ZazeDovo::Engine
