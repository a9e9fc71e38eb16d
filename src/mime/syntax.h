#pragma once

#include <string_view>

#include "common/ascii.h"

// The lexical pieces that the parsers of the MIME layer share.
namespace ZazeDovo::Engine::Mime {

constexpr std::string_view Between(std::string_view text, std::size_t start, std::size_t end) {
  return text.substr(start, end - start);
}

// The text from `start` through the next line feed, or to its end.
constexpr std::string_view LineAt(std::string_view text, std::size_t start) {
  const std::size_t lineFeed = text.find('\n', start);
  return Between(text, start, lineFeed == std::string_view::npos ? text.size() : lineFeed + 1);
}

// Without one LF or CR LF at the end.
constexpr std::string_view WithoutLineBreak(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
  return text;
}

template <class Value>
struct Keyword {
  std::string_view word;
  Value value;
};

// Ignores letter case.
template <class Value, std::size_t Count>
constexpr Value LookUp(const Keyword<Value> (&keywords)[Count], std::string_view word,
                       Value otherwise) {
  for (const Keyword<Value>& keyword : keywords) {
    if (Ascii::EqualsIgnoreCase(keyword.word, word)) return keyword.value;
  }
  return otherwise;
}

// A quoted string or a comment. One that is never closed takes the rest of the text.
struct Enclosure {
  std::string_view content;
  std::size_t end;
  bool isClosed;
};

// `start` is at a double quote or an opening parenthesis. Comments nest; a backslash protects the
// next byte and stays in the content.
Enclosure ReadEnclosure(std::string_view text, std::size_t start);

// The first position from `from` on that is neither white space nor in a comment.
std::size_t SkipSpaceAndComments(std::string_view text, std::size_t from);

}  // namespace ZazeDovo::Engine::Mime
