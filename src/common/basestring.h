#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.h"
#include "common/numeric.h"
#include "common/types.h"

namespace ZazeDovo::Engine::Common::Type {

// Orders like strcmp, except that characters compare as signed: bytes from 0x80 up come before
// ASCII. Rules see this order in every map and set, and published lists are sorted by it.
template <class charT>
constexpr int CompareSigned(std::basic_string_view<charT> a, std::basic_string_view<charT> b,
                            bool ignoreCase = false) {
  const auto rank = [ignoreCase](charT c) {
    const bool fold = ignoreCase && c >= 'A' && c <= 'Z';
    return static_cast<std::make_signed_t<charT>>(fold ? c + ('a' - 'A') : c);
  };
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Neighbours in a sorted set share long prefixes, and a block compares as fast as one character.
  constexpr std::size_t kBlock = 16;
  while (common - i >= kBlock && std::char_traits<charT>::compare(&a[i], &b[i], kBlock) == 0) {
    i += kBlock;
  }
  for (; i < common; ++i) {
    if (rank(a[i]) != rank(b[i])) return rank(a[i]) < rank(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// That order for containers. Any text can be looked up without building a key.
struct SignedLess {
  using is_transparent = void;
  constexpr bool operator()(std::string_view a, std::string_view b) const {
    return CompareSigned(a, b) < 0;
  }
};

// What every engine string can do, on top of its own View(). All of them convert to a standard
// string view, which is what functions take. The characters are not NUL-terminated.
template <class charT, class Derived>
class BasicBaseString {
 public:
  using StringView = std::basic_string_view<charT>;

  operator StringView() const { return static_cast<const Derived&>(*this).View(); }

  size_max_t GetLen() const { return Narrow<size_max_t>(StringView(*this).size()); }
  const charT* GetBuffer() const { return StringView(*this).data(); }
  void CopyTo(std::basic_string<charT>& target) const { target = StringView(*this); }

  charT GetAt(size_max_t index) const {
    if (index >= GetLen()) Raise(VORN_E_INDEX_OUT_OF_RANGE);
    return GetBuffer()[index];
  }
  charT operator[](size_max_t index) const { return GetAt(index); }

  // -1, 0 or 1. Only the letters A to Z have a case.
  int Compare(StringView other, bool ignoreCase = false) const {
    return CompareSigned<charT>(*this, other, ignoreCase);
  }
  bool Equals(StringView other, bool ignoreCase = false) const {
    return ignoreCase ? Compare(other, true) == 0 : StringView(*this) == other;
  }

  bool operator==(StringView other) const { return Equals(other); }
  std::strong_ordering operator<=>(StringView other) const { return Compare(other) <=> 0; }

  template <class Other>
  bool operator==(const BasicBaseString<charT, Other>& other) const {
    return Equals(other);
  }
  template <class Other>
  std::strong_ordering operator<=>(const BasicBaseString<charT, Other>& other) const {
    return Compare(other) <=> 0;
  }
};

// Refers to characters that someone else keeps alive.
template <class charT>
class BasicRefString : public BasicBaseString<charT, BasicRefString<charT>> {
 public:
  BasicRefString() = default;
  BasicRefString(const charT* text) : m_view(text) {}
  BasicRefString(const charT* text, std::size_t length) : m_view(text, length) {}
  explicit BasicRefString(std::basic_string_view<charT> text) : m_view(text) {}

  std::basic_string_view<charT> View() const { return m_view; }

 private:
  // Even an empty string has a buffer: searches and hashes refuse a null one.
  static constexpr charT kEmpty{};
  std::basic_string_view<charT> m_view{&kEmpty, 0};
};

// Owns its characters.
template <class charT>
class BasicMutableString : public BasicBaseString<charT, BasicMutableString<charT>> {
 public:
  BasicMutableString() = default;
  BasicMutableString(std::basic_string<charT> text) : m_text(std::move(text)) {}
  explicit BasicMutableString(std::basic_string_view<charT> text) : m_text(text) {}

  std::basic_string_view<charT> View() const { return m_text; }
  std::basic_string<charT>& GetString() { return m_text; }

 private:
  std::basic_string<charT> m_text;
};

using RefString = BasicRefString<char>;
using MutableString = BasicMutableString<char>;

}  // namespace ZazeDovo::Engine::Common::Type

namespace ZazeDovo::Engine {
using Common::Type::MutableString;
using Common::Type::RefString;
using Common::Type::SignedLess;
}  // namespace ZazeDovo::Engine
