/*
 * Finds where quoted strings and comments end, in a forward scan that SkipSpaceAndComments repeats
 * for each comment in a row.
 */
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {

Enclosure ReadEnclosure(std::string_view text, std::size_t start) {
  const char opening = text[start];
  const char closing = opening == '(' ? ')' : opening;
  std::size_t depth = 1;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // The protected byte is passed over unseen; a backslash at the very end leaves the enclosure
      // unclosed.
      ++i;
    } else if (text[i] == closing) {
      // `closing` is tested before `opening` because they are the same byte in a quoted string,
      // where the other order would nest instead of ending.
      if (--depth == 0) return {Between(text, start + 1, i), i + 1, true};
    } else if (text[i] == opening) {
      ++depth;
    }
  }
  return {text.substr(start + 1), text.size(), false};
}

std::size_t SkipSpaceAndComments(std::string_view text, std::size_t from) {
  for (;;) {
    from = Ascii::SkipWhile(text, from, Ascii::IsSpace);
    if (from == text.size() || text[from] != '(') return from;
    from = ReadEnclosure(text, from).end;
  }
}

}  // namespace ZazeDovo::Engine::Mime
