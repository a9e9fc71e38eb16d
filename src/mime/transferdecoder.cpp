/*
 * Decodes base64 and quoted-printable text without stopping at malformed input. DecodeAll hands a
 * decoder the whole text and an output of the same length, which is enough because neither decoder
 * writes more bytes than it reads. The decoders move the positions in both buffers, and the final
 * output position gives the size of the result. DecodeTransferEncoding chooses between them by
 * type.
 */
#include "mime/transferdecoder.h"

#include <array>

#include "common/ascii.h"
#include "common/numeric.h"
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {
namespace {

constexpr std::uint8_t kOutsideAlphabet = 64;

constexpr auto kBase64Values = [] {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<std::uint8_t, 256> values{};
  // Zero is the value of the digit "A", so all other bytes need a mark of their own.
  values.fill(kOutsideAlphabet);
  for (std::uint8_t value = 0; const unsigned char digit : kAlphabet) values[digit] = value++;
  return values;
}();

// CR counts as padding, so that white space before either kind of line end is found in one scan.
bool IsPadding(char c) { return Ascii::IsBlank(c) || c == '\r'; }
// Bytes above 0x7F fail whether char is signed or not: they are either negative or above '~'.
bool IsPrintable(char c) { return c > ' ' && c <= '~'; }

template <class Decoder>
std::string DecodeAll(std::string_view text) {
  const auto length = Narrow<std::int32_t>(text.size());
  std::string decoded(text.size(), '\0');
  CharBuffer in{text.data(), 0, length};
  ByteBuffer out{decoded.data(), 0, length};
  Decoder().Decode(in, out);
  decoded.resize(out.position);
  return decoded;
}

}  // namespace

// Both decoders work on local copies: a store through `out.data` could alias any of the fields,
// which would have to be read again after every byte.
void Base64Decoder::Decode(CharBuffer& in, ByteBuffer& out) {
  auto [source, read, sourceEnd] = in;
  auto [target, written, targetEnd] = out;
  std::uint32_t bits = m_bits;
  int bitCount = m_bitCount;
  while (read < sourceEnd && written < targetEnd) {
    const std::uint8_t value = kBase64Values[static_cast<unsigned char>(source[read++])];
    // Line breaks and the "=" at the end are both outside the alphabet and are skipped alike.
    if (value == kOutsideAlphabet) continue;
    bits = bits << 6 | value;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      // "TW" has the values 19 and 22: the bits are 19 * 64 + 22 = 1238, and 1238 >> 4 is 77, "M".
      // Four bits stay for the next byte. The cast drops older bits above the low eight.
      target[written++] = static_cast<char>(bits >> bitCount);
    }
  }
  // Up to six unused bits are kept here, so a later call on the same object continues with them.
  m_bits = bits;
  m_bitCount = bitCount;
  in.position = read;
  out.position = written;
}

void QuotedPrintableDecoder::Decode(CharBuffer& in, ByteBuffer& out) {
  const std::string_view text(in.data, in.length);
  std::size_t read = in.position;
  auto [target, written, targetEnd] = out;
  while (read < text.size() && written < targetEnd) {
    char c = text[read++];
    if (c == '=') {
      if (const auto byte = Ascii::HexByteAt(text, read)) {
        c = *byte;
        read += 2;
      } else if (SkipPaddingAtLineEnd(text, read)) {
        // A soft line break: `read` is at the line feed or the end of the text, and nothing is
        // written.
        if (read < text.size()) ++read;
        continue;
      } else if (!IsPadding(text[read])) {
        // This "=" is copied as text. Reading text[read] is in range, because SkipPaddingAtLineEnd
        // returns false only when a byte follows.
        m_hasError = true;
      }
    } else if (IsPadding(c)) {
      // Drops white space at a line end, and a CR anywhere. The line feed is left for the next
      // round, so "a \r\n" becomes "a\n".
      if (SkipPaddingAtLineEnd(text, read) || c == '\r') continue;
    } else if (!IsPrintable(c) && c != '\n') {
      // The byte is still copied, so unencoded 8-bit text comes through.
      m_hasError = true;
    }
    target[written++] = c;
  }
  in.position = static_cast<std::int32_t>(read);
  out.position = written;
}

// If only white space lies between `position` and the end of its line, moves it to that end.
bool QuotedPrintableDecoder::SkipPaddingAtLineEnd(std::string_view text, std::size_t& position) {
  if (position < m_innerPaddingEnd) return false;
  const std::size_t end = Ascii::SkipWhile(text, position, IsPadding);
  if (end < text.size() && text[end] != '\n') {
    // Remembers a run that ends inside the line, so that its other blanks are not scanned again,
    // which would take quadratic time. In "a   b" the first blank finds the end 4 and stores 5;
    // the calls for the next two, at positions 3 and 4, return at once. The 1 is needed because
    // `position` is already past the blank.
    m_innerPaddingEnd = end + 1;
    return false;
  }
  position = end;
  return true;
}

std::string DecodeBase64(std::string_view text) { return DecodeAll<Base64Decoder>(text); }

std::string DecodeQuotedPrintable(std::string_view text) {
  return DecodeAll<QuotedPrintableDecoder>(text);
}

QzString DecodeTransferEncoding(std::string_view text, TransferEncodingType encoding) {
  switch (encoding) {
    case TransferEncodingType::QuotedPrintable:
      return DecodeQuotedPrintable(text);
    case TransferEncodingType::Base64:
      return DecodeBase64(text);
    default:
      // Types that need no decoding, and unknown ones, give the text as it stands.
      return QzString::Refer(text);
  }
}

}  // namespace ZazeDovo::Engine::Mime
