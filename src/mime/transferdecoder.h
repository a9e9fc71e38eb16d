#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/qzstring.h"
#include "mime/mediatype.h"

// A decoder's Decode reads from `in` and writes to `out`, advancing both, until the input is used
// up or the output is full; the next call goes on from there. The input is the whole encoded text.
// No output is pending once it is used up, and the output is never longer than the input.
namespace ZazeDovo::Engine::Mime {

template <class Byte>
struct Buffer {
  Byte* data;
  std::int32_t position;  // Of the next byte.
  std::int32_t length;    // One past the last usable byte.
};

using CharBuffer = Buffer<const char>;
using ByteBuffer = Buffer<char>;

// Skips every byte outside the alphabet, "=" included, so it never fails.
class Base64Decoder final {
 public:
  void Decode(CharBuffer& in, ByteBuffer& out);
  void Reset() { *this = {}; }

 private:
  std::uint32_t m_bits = 0;
  int m_bitCount = 0;
};

// Drops soft line breaks, white space at a line's end and every literal CR.
class QuotedPrintableDecoder final {
 public:
  void Decode(CharBuffer& in, ByteBuffer& out);
  void Reset() { *this = {}; }

  // Whether it has met a control byte, a byte above 127 or a bad "=". It copies them and goes on.
  bool HasError() const { return m_hasError; }

 private:
  bool SkipPaddingAtLineEnd(std::string_view text, std::size_t& position);

  std::size_t m_innerPaddingEnd = 0;  // White space ahead of this input position ends no line.
  bool m_hasError = false;
};

// Both ignore errors. A text of 2^31 bytes or more throws boost::numeric::positive_overflow.
std::string DecodeBase64(std::string_view text);
std::string DecodeQuotedPrintable(std::string_view text);

// The text decoded as that encoding says; for any encoding but those two, the text itself.
QzString DecodeTransferEncoding(std::string_view text, TransferEncodingType encoding);

}  // namespace ZazeDovo::Engine::Mime
