/*
 * Builds changed copies of texts and searches them, byte by byte and without the locale.
 * ReplaceAll and Unfold work alike: they append what precedes a hit, cut it from the front of
 * their view, and append the remainder at the end.
 */
#include "common/ascii.h"

#include <cstring>

namespace ZazeDovo::Engine::Ascii {

std::string ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLower(c);
  return lower;
}

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = ToUpper(c);
  return upper;
}

std::size_t Find(std::string_view text, std::string_view word) {
  // std::string_view::find settles the trivial cases: an empty word is found at 0, and one longer
  // than the text is not found.
  if (word.size() <= 1 || word.size() > text.size()) return text.find(word);
  const void* hit = memmem(text.data(), text.size(), word.data(), word.size());
  return hit ? static_cast<const char*>(hit) - text.data() : std::string_view::npos;
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view word, std::size_t from) {
  // Without this check the unsigned subtraction below would wrap around, and the loop would read
  // past the text.
  if (word.size() > text.size()) return std::string_view::npos;
  for (; from <= text.size() - word.size(); ++from) {
    if (EqualsIgnoreCase({text.data() + from, word.size()}, word)) return from;
  }
  return std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  // The replacement is never searched again: "aaa" with "aa" replaced by "b" gives "ba". An empty
  // `from` would be found at 0 for ever.
  for (auto hit = Find(text, from); hit != std::string_view::npos; hit = Find(text, from)) {
    result.append(text.substr(0, hit)).append(to);
    text.remove_prefix(hit + from.size());
  }
  result.append(text);
  return result;
}

std::string Unfold(std::string_view text) {
  const auto isIndent = [](char c) { return IsBlank(c) || c == '\r' || c == '\v' || c == '\xA0'; };
  std::string unfolded;
  unfolded.reserve(text.size());
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    const std::string_view rest = text.substr(end + 1);
    if (rest.empty() || rest == "\n") break;
    if (line.ends_with('\r')) line.remove_suffix(1);
    unfolded.append(line) += ' ';
    // Line feeds are not among the indents, so each break gives its own space: "a\n\nb" becomes
    // "a", two spaces and "b".
    text = TrimLeft(rest, isIndent);
  }
  unfolded += text;
  return unfolded;
}

std::string ToHex(std::string_view bytes, HexCase letterCase) {
  const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  // Being unsigned, the byte 0xAF gives the indexes 10 and 15; a negative char would give an index
  // outside the digits.
  for (const unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

}  // namespace ZazeDovo::Engine::Ascii
