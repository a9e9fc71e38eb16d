/*
 * Finds and decodes the encoded words in header text. FindEncodedWord tries each "=?" with
 * ReadEncodedWord until one is well formed, and Decode undoes its Q or B encoding. ParseWords
 * returns the resulting bytes as they are, while DecodeToUtf8 unfolds the text first and converts
 * them. They differ on white space: ParseWords trims it next to any encoded word, DecodeToUtf8
 * drops it only between two.
 */
#include "mime/text.h"

#include <optional>

#include "common/ascii.h"
#include "mime/headers.h"
#include "mime/syntax.h"
#include "mime/transferdecoder.h"

namespace ZazeDovo::Engine::Mime {
namespace {

constexpr std::string_view kOpening = "=?";
constexpr std::string_view kClosing = "?=";

struct EncodedWord {
  std::size_t start;
  std::size_t end;
  std::string_view charset;
  char encoding;
  std::string_view payload;
};

bool IsWordByte(char c) { return c != '?' && !Ascii::IsSpace(c); }

// "=?" charset "?" letter "?" payload "?="
std::optional<EncodedWord> ReadEncodedWord(std::string_view text, std::size_t start) {
  if (!text.substr(start).starts_with(kOpening)) return std::nullopt;
  const std::size_t charsetStart = start + kOpening.size();
  const std::size_t charsetEnd = Ascii::SkipWhile(text, charsetStart, IsWordByte);
  // Near the end of the text this is shorter than three bytes and matches neither form.
  const std::string_view letter = text.substr(charsetEnd, 3);
  const bool isKnown =
      Ascii::EqualsIgnoreCase(letter, "?Q?") || Ascii::EqualsIgnoreCase(letter, "?B?");
  if (charsetEnd == charsetStart || !isKnown) return std::nullopt;

  const std::size_t payloadStart = charsetEnd + letter.size();
  const std::size_t payloadEnd = Ascii::SkipWhile(text, payloadStart, IsWordByte);
  // The payload stops at its first "?", so one that contains a "?" makes the word malformed.
  if (!text.substr(payloadEnd).starts_with(kClosing)) return std::nullopt;
  // "=?x?q?a?=" gives the charset "x" from 2 to 3, the encoding 'Q', the payload "a" from 6 to 7,
  // and the end 9.
  return EncodedWord{start, payloadEnd + kClosing.size(), Between(text, charsetStart, charsetEnd),
                     Ascii::ToUpper(letter[1]), Between(text, payloadStart, payloadEnd)};
}

std::optional<EncodedWord> FindEncodedWord(std::string_view text, std::size_t from) {
  // After a failure the search moves on by one byte only, as a good word may start inside a bad
  // one: in "=?=?x?Q?a?=" it is found at 2.
  for (; (from = text.find(kOpening, from)) != std::string_view::npos; ++from) {
    if (const auto word = ReadEncodedWord(text, from)) return word;
  }
  return std::nullopt;
}

std::string DecodeQ(std::string_view payload) {
  std::string bytes;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // An "=" without two hex digits after it is copied as it stands. "a=3D_b" becomes "a= b".
    if (const auto byte = payload[i] == '=' ? Ascii::HexByteAt(payload, i + 1) : std::nullopt) {
      bytes += *byte;
      i += 2;
    } else {
      bytes += payload[i] == '_' ? ' ' : payload[i];
    }
  }
  return bytes;
}

std::string Decode(const EncodedWord& word) {
  // ReadEncodedWord has put the letter in upper case, so this covers "b" too.
  return word.encoding == 'B' ? DecodeBase64(word.payload) : DecodeQ(word.payload);
}

}  // namespace

std::vector<Word> ParseWords(std::string_view text) {
  std::vector<Word> words;
  const auto addPlain = [&words](std::string_view run) {
    // White space alone between two encoded words is empty after trimming and adds no word.
    if (!run.empty()) words.push_back({0, std::string(run)});
  };
  while (const auto word = FindEncodedWord(text, 0)) {
    addPlain(Ascii::TrimRight(text.substr(0, word->start)));
    words.push_back({word->encoding, Decode(*word)});
    text = Ascii::TrimLeft(text.substr(word->end));
  }
  addPlain(text);
  return words;
}

std::string DecodeToUtf8(std::string_view text, CharsetConverter& converter) {
  // The words found below are views of this string, so it must live as long as the loop.
  const std::string unfolded = Ascii::Unfold(text);
  std::string utf8;
  std::size_t from = 0;
  while (const auto word = FindEncodedWord(unfolded, from)) {
    const std::string_view plain = Between(unfolded, from, word->start);
    // `from` is 0 only ahead of the first encoded word, where even bare white space is kept. If A
    // and B stand for encoded words, "A B c" gives "AB c".
    if (from == 0 || !Ascii::TrimLeft(plain).empty()) utf8 += plain;
    utf8 += converter.ToUtf8(Decode(*word), word->charset);
    from = word->end;
  }
  utf8.append(unfolded, from);
  return utf8;
}

std::size_t EncodedWordLength(std::string_view text) {
  const auto word = ReadEncodedWord(text, 0);
  return word ? word->end : 0;
}

}  // namespace ZazeDovo::Engine::Mime
