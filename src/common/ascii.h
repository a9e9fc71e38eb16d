#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

// Character classes and case folding that ignore the process locale, which belongs to the host.
namespace ZazeDovo::Engine::Ascii {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAlpha(char c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
constexpr bool IsWord(char c) { return IsAlnum(c) || c == '_'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// White space as the engine's fixed patterns know it: without the vertical tab.
constexpr bool IsSpace(char c) { return IsBlank(c) || c == '\n' || c == '\f' || c == '\r'; }
constexpr bool IsSpaceOrVerticalTab(char c) { return IsSpace(c) || c == '\v'; }

constexpr char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char ToUpper(char c) { return IsLower(c) ? static_cast<char>(c - ('a' - 'A')) : c; }

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char lower = ToLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}
constexpr bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// The byte that two hexadecimal digits at `start` stand for.
constexpr std::optional<char> HexByteAt(std::string_view text, std::size_t start) {
  if (start + 2 > text.size()) return std::nullopt;
  const int high = HexValue(text[start]);
  const int low = HexValue(text[start + 1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<char>(high << 4 | low);
}

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ToLower(x) == ToLower(y);
         });
}

constexpr bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// Tells whether the prefix was there.
constexpr bool RemovePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Like std::string_view::find, but in linear time also for a long word.
std::size_t Find(std::string_view text, std::string_view word);

// Like std::string_view::find.
std::size_t FindIgnoreCase(std::string_view text, std::string_view word, std::size_t from = 0);

// The first position from `from` on whose character is not in the class, or the text's size.
template <class CharClass>
constexpr std::size_t SkipWhile(std::string_view text, std::size_t from, CharClass inClass) {
  while (from < text.size() && inClass(text[from])) ++from;
  return from;
}

// Removes the run of that class from the front of `text`, and gives it.
template <class CharClass>
constexpr std::string_view TakeWhile(std::string_view& text, CharClass inClass) {
  const std::string_view run = text.substr(0, SkipWhile(text, 0, inClass));
  text.remove_prefix(run.size());
  return run;
}

template <class CharClass = decltype(&IsSpace)>
constexpr std::string_view TrimLeft(std::string_view text, CharClass inClass = IsSpace) {
  return text.substr(SkipWhile(text, 0, inClass));
}

template <class CharClass = decltype(&IsSpace)>
constexpr std::string_view TrimRight(std::string_view text, CharClass inClass = IsSpace) {
  while (!text.empty() && inClass(text.back())) text.remove_suffix(1);
  return text;
}

template <class CharClass = decltype(&IsSpace)>
constexpr std::string_view Trim(std::string_view text, CharClass inClass = IsSpace) {
  return TrimRight(TrimLeft(text, inClass), inClass);
}

// What a C string would hold of the text.
constexpr std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// Replaces every occurrence of the non-empty text `from`, left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Turns each line break, with the blanks, tabs, CRs, vertical tabs and 0xA0 bytes after it, into
// one space. A break stays if nothing or only one line feed follows it.
std::string Unfold(std::string_view text);

enum class HexCase { Lower, Upper };

// Two hexadecimal digits for each byte.
std::string ToHex(std::string_view bytes, HexCase letterCase = HexCase::Lower);

}  // namespace ZazeDovo::Engine::Ascii
