#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mime/charset.h"

// Texts that may hold the encoded words of RFC 2047: subjects and display names. An encoded word
// counts wherever it stands, also in quotes or touching other text. A malformed one is plain text.
namespace ZazeDovo::Engine::Mime {

struct Word {
  char encoding;     // 'Q', 'B', or 0 for plain text.
  std::string text;  // Decoded, but still in the word's own character set.
};

// A plain word is the whole run between encoded words, less the white space next to them.
std::vector<Word> ParseWords(std::string_view text);

// Unfolds the text, converts each encoded word and drops the white space between two of them.
// Plain bytes are copied.
std::string DecodeToUtf8(std::string_view text, CharsetConverter& converter);

// The length of the encoded word with which `text` begins, or 0.
std::size_t EncodedWordLength(std::string_view text);

}  // namespace ZazeDovo::Engine::Mime
