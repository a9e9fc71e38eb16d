/*
 * Checks the conversion of text in a named charset to UTF-8: replacement of bad bytes, unknown
 * names, long input and reuse of one converter. The quick paths for common charsets are compared
 * with iconv itself on generated bytes, so any difference between the two shows.
 */
#include "mime/charset.h"

#include <numeric>

#include "support/generatedtext.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Mime {
namespace {

std::string ConvertToUtf8(std::string_view text, std::string_view charset) {
  return CharsetConverter().ToUtf8(text, charset);
}

TEST(Charset, BadBytesBecomeQuestionMarks) {
  // Bytes are replaced one by one: the cut-off \xE2\x82 gives two question marks. A bad byte does
  // not end the shift state, so the pair after \xFF still decodes. A charset name ends at its
  // first NUL.
  const struct {
    std::string_view charset, text, utf8;
  } cases[] = {
      {"Windows-1252", "\x80\x81\0z"sv, "\u20AC?\0z"sv},
      {"utf-8", "\xC3\xA9\xFFz\xE2\x82", "\u00E9?z??"},
      {"gb2312", "\xD6\xD0\xD6", "\u4E2D?"},
      {"iso-2022-jp", "\x1B$B$\"\xFF$\"\x1B(Bz", "\u3042?\u3042z"},
      {"windows-1258", "held back", "held back"},
      {"utf-16", "\xFE\xFF\0z\0"sv, "z?"},
      {"latin1\0junk"sv, "\xE9", "\u00E9"},
  };
  for (const auto& [charset, text, utf8] : cases) {
    EXPECT_EQ(ConvertToUtf8(text, charset), utf8) << charset;
  }
}

TEST(Charset, UnknownNamesKeepOnlyAscii) {
  for (const std::string& charset : {"none"s, ""s, "!"s, "utf-8//IGNORE"s, Repeat("x", 1 << 20)}) {
    EXPECT_EQ(ConvertToUtf8("z\xC3\xA9", charset), "z??");
  }
}

TEST(Charset, LongTextsKeepTheirShiftStateAndCharacters) {
  // The escape stands only at the start, so losing the shift state anywhere in the 10,000 bytes
  // after it would garble the rest.
  EXPECT_EQ(ConvertToUtf8("\x1B$B" + Repeat("$\"", 5000), "iso-2022-jp"), Repeat("\u3042", 5000));
  EXPECT_EQ(ConvertToUtf8(Repeat("\xD6\xD0z", 5000), "gbk"), Repeat("\u4E2Dz", 5000));
}

TEST(Charset, NoStateIsCarriedFromOneTextToTheNext) {
  // The first text's mark says big-endian and the second's little-endian; a byte order kept from
  // the first would spoil the second.
  CharsetConverter converter;
  EXPECT_EQ(converter.ToUtf8("\xFE\xFF\0z"sv, "utf-16"), "z");
  EXPECT_EQ(converter.ToUtf8("\xFF\xFEz\0"sv, "utf-16"), "z");
}

// iconv overlooks the blank after a name; the shortcuts do not.
void ExpectSameAsIconv(const std::string& text, const std::string& charset) {
  // A failed ASSERT leaves only this helper, so the caller goes on with its next text.
  ASSERT_EQ(ConvertToUtf8(text, charset), ConvertToUtf8(text, charset + ' '))
      << charset << ' ' << testing::PrintToString(text);
}

TEST(Charset, ShortcutsGiveWhatIconvGives) {
  std::string bytes(256, '\0');
  std::iota(bytes.begin(), bytes.end(), 0);
  for (const char* charset :
       {"us-ascii", "iso-8859-1", "iso-8859-2", "iso-8859-15", "windows-1250", "windows-1251",
        "windows-1252", "koi8-r", "big5", "euc-kr", "gb2312", "gbk"}) {
    // The first half is pure ASCII. The full run adds the high bytes in rising order, which also
    // form pairs in the double-byte charsets.
    ExpectSameAsIconv(bytes.substr(0, 128), charset);
    ExpectSameAsIconv(bytes, charset);
  }
  for (const auto& text : GenerateTexts({""},
                                        {"ascii run", "\x80", "\x90", "\xA0", "\xBF", "\xC1",
                                         "\xC2", "\xE0", "\xED", "\xF0", "\xF4", "\x80\x80"},
                                        4, 5000)) {
    ExpectSameAsIconv(text, "utf-8");
  }
  // \xD8 and \xDC start the two halves of a surrogate pair, so lone, swapped and cut-off halves
  // can come up.
  for (const auto& text :
       GenerateTexts({""}, {"\0"sv, "z", "\xD8", "\xDC", "\xFE", "\xFF"}, 7, 1000)) {
    ExpectSameAsIconv(text, "utf-16be");
    ExpectSameAsIconv(text, "utf-16le");
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Mime
