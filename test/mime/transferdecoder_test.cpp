/*
 * Checks the Base64 and quoted-printable decoders in two ways: in one call, and with room for a
 * single output byte at a time, which forces them to carry state between calls. Each decoder is
 * then reset and used again, to show that neither leftover bits nor an error flag survive.
 */
#include "mime/transferdecoder.h"

#include "common/numeric.h"
#include "support/generatedtext.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Mime {
namespace {

// The buffer only points into text, which must outlive it.
CharBuffer InputOf(std::string_view text) {
  return {text.data(), 0, Narrow<std::int32_t>(text.size())};
}

// Stops as soon as the input is used up, which loses any output that is still pending.
template <class Decoder>
std::string DecodeByteByByte(Decoder& decoder, std::string_view text) {
  std::string decoded;
  for (CharBuffer in = InputOf(text); in.position < in.length;) {
    char byte;
    ByteBuffer out{&byte, 0, 1};
    decoder.Decode(in, out);
    decoded.append(&byte, out.position);
  }
  return decoded;
}

TEST(Base64, SkipsEverythingOutsideTheAlphabet) {
  // Padding is skipped like any foreign character, so "YQ==YQ==" reads as YQYQ, the bytes 61 06
  // 10. A single leftover character holds six bits, too few for a byte, and is dropped.
  const struct {
    std::string_view text, decoded;
  } cases[] = {
      {"", ""},
      {"YWJj+/8A", "abc\xFB\xFF\0"sv},
      {"Y\nW \xFFJ\0j-_"sv, "abc"},
      {"YWI", "ab"},
      {"YWJjZ", "abc"},
      {"YQ==YQ==", "a\x06\x10"},
  };
  for (const auto& [text, decoded] : cases) {
    Base64Decoder decoder;
    EXPECT_EQ(DecodeByteByByte(decoder, text), decoded) << text;
    EXPECT_EQ(DecodeBase64(text), decoded) << text;
    decoder.Reset();
    EXPECT_EQ(DecodeByteByByte(decoder, "YQ"), "a") << text;
  }
}

TEST(QuotedPrintable, DecodesAndFlagsDefects) {
  // Blanks at a line's end vanish, but =20 there survives. A bad escape is kept as it stands and
  // flagged, while an equals sign followed by blanks is not an error.
  const struct {
    std::string_view text, decoded;
    bool hasError;
  } cases[] = {
      {"a=3d=C3=00=0D_", "a=\xC3\0\r_"sv, false},
      {"a =\nb= \t\r\nc=", "a bc", false},
      {"a \t\r\n \n b \r c=20\nd ", "a\n\n b  c \nd", false},
      {"a= b= ", "a= b", false},
      {"=G1==41=4", "=G1=A=4", true},
      {"a\xE9z", "a\xE9z", true},
      {"a\x01z", "a\x01z", true},
      {"\x7F", "\x7F", true},
  };
  for (const auto& [text, decoded, hasError] : cases) {
    QuotedPrintableDecoder decoder;
    EXPECT_EQ(DecodeByteByByte(decoder, text), decoded) << text;
    EXPECT_EQ(decoder.HasError(), hasError) << text;
    EXPECT_EQ(DecodeQuotedPrintable(text), decoded) << text;
    decoder.Reset();
    EXPECT_EQ(DecodeByteByByte(decoder, " \n"), "\n") << text;
    EXPECT_FALSE(decoder.HasError()) << text;
  }
}

TEST(QuotedPrintable, DoesNotMeetADefectBeyondAFullOutput) {
  QuotedPrintableDecoder decoder;
  char bytes[2];
  // "ab" fills the output, so =ZZ must stay unread and unflagged until there is room.
  CharBuffer in = InputOf("a=62=ZZ");
  ByteBuffer out{bytes, 0, 2};
  decoder.Decode(in, out);
  EXPECT_EQ(std::string_view(bytes, out.position), "ab");
  EXPECT_FALSE(decoder.HasError());
}

TEST(QuotedPrintable, LooksPastARunOfBlanksOnce) {
  // Whether "=" is a soft break depends on what follows two million blanks. Looking again for each
  // blank written would take quadratic time.
  const std::string text = "=" + Repeat(" \t", 1'000'000) + "z";
  QuotedPrintableDecoder decoder;
  // EXPECT_TRUE keeps the huge text out of a failure message.
  EXPECT_TRUE(DecodeByteByByte(decoder, text) == text);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Mime
