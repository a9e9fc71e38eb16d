/*
 * Checks the text helpers: conversion between Unicode encodings, unfolding of lines, the choice of
 * a language from the environment, and the parsing of dates. Most tests run a table of inputs
 * through one function, with the refused inputs next to the accepted ones. Wide strings serve as
 * UTF-32, which relies on a four-byte wchar_t.
 */
#include <array>
#include <cstdlib>

#include "common/ascii.h"
#include "common/auxiliary.h"
#include "common/localeconfig.h"
#include "common/unicodetransform.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

using enum QzUnicodeEncodingType;

TEST(Unicode, ConvertsLenientlyBetweenUtf8AndUtf32) {
  // Lenient means that a lone surrogate and values above 0x10FFFF pass in both directions. F7 BF
  // BF BF carries 3 + 6 + 6 + 6 set bits, which gives 0x1FFFFF.
  const struct {
    std::string utf8;
    std::wstring utf32;
  } cases[] = {{"", L""},
               {"a\xC3\xA9\xE2\x82\xAC", L"a\xE9\x20AC"},
               {"\xF0\x9F\x98\x80", L"\x1F600"},
               {"\xED\xA0\x80", L"\xD800"},
               {"\xF7\xBF\xBF\xBF", L"\x1FFFFF"}};
  for (const auto& [utf8, utf32] : cases) {
    EXPECT_EQ(UnicodeTransform::Utf8ToUtf32(utf8.c_str()), utf32);
    EXPECT_EQ(UnicodeTransform::Utf32ToUtf8(utf32.c_str()), utf8);
  }
  // The overlong pair C0 80 decodes to zero, which ends the text before the `y`.
  EXPECT_EQ(UnicodeTransform::Utf8ToUtf32("x\xC0\x80y"), L"x");
}

TEST(Unicode, MalformedTextIsRefused) {
  // In order: a sequence cut short, a continuation byte without a lead, a byte that cannot lead,
  // and a lead followed by a plain letter. The prefix conversion keeps what came before the fault.
  for (const char* text : {"x\xE2\x82", "x\x80", "x\xF8y", "x\xC3y"}) {
    EXPECT_RAISES(VORN_E_MALFORMED_UTF8, UnicodeTransform::Utf8ToUtf32(text));
    EXPECT_EQ(UnicodeTransform::Utf8PrefixToUtf32(text), L"x");
  }
  EXPECT_RAISES(VORN_E_CODE_POINT_RANGE,
                UnicodeTransform::Utf32ToUtf8(std::wstring(1, -1).c_str()));
  // A null buffer only asks for the size, yet the input is checked just the same.
  size_max_t size = 0;
  EXPECT_RAISES(VORN_E_MALFORMED_UTF16,
                UnicodeTransform(u"\xD800", UTF16).Encode(UTF8, nullptr, size));
  EXPECT_RAISES(VORN_E_CODE_POINT_RANGE,
                UnicodeTransform(L"\x110000", UTF32).Encode(UTF16, nullptr, size));
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, UnicodeTransform("", QzUnicodeEncodingType{3}));
}

TEST(Unicode, Utf16PairsSurrogatesAndPassesALoneLowOne) {
  const UnicodeTransform transform(u"\xD83D\xDE00\xDC00", UTF16);
  size_max_t size = 0;
  transform.Encode(UTF32, nullptr, size);
  EXPECT_EQ(size, 2u);
  // The 2 in `size` comes from the UTF-32 call and does not limit this one: three units and a
  // closing zero are written, so the caller must provide the room. The ones show that the zero was
  // really written.
  std::array<char16_t, 4> units{1, 1, 1, 1};
  transform.Encode(UTF16, units.data(), size);
  EXPECT_THAT(units, ElementsAre(0xD83D, 0xDE00, 0xDC00, 0));
}

TEST(Ascii, UnfoldingMatchesItsPattern) {
  // The form feed is missing from the set in brackets, so it ends the run of swallowed blanks,
  // whereas 0xA0, octal 240, belongs to it.
  const Pattern lineEnd(R"(\r?\n(?!$)[\r\t \x0b\240]*)");
  for (const auto& text :
       GenerateTexts({""}, {"\n", "\n", "\r", " ", "\t", "\v", "\f", "\xA0", "a", "?*"}, 8)) {
    ASSERT_EQ(Ascii::Unfold(text), lineEnd.Replace(text, " ")) << testing::PrintToString(text);
  }
}

TEST(Language, ComesFromTheEnvironmentWhenItIsSupported) {
  // The encoding after a dot and the modifier after `@` are dropped, and `de_DE` falls back to
  // `de`. `zh_HK` does not become `zh_TW`, and case matters, so `DE_de` ends at the default, `en`.
  const struct {
    const char* variable;
    std::string_view language;
  } cases[] = {{"de_DE.UTF-8", "de"},
               {"zh_HK.UTF-8", "en"},
               {"zh_TW.Big5", "zh_TW"},
               {"", "en"},
               {"fr@euro", "fr"},
               {"DE_de", "en"},
               {"ja", "ja"},
               {"C.UTF-8", "en"}};
  for (const auto& [variable, language] : cases) {
    setenv("LANG", variable, 1);
    Config::LocaleConfig::Init();
    EXPECT_EQ(Config::LocaleConfig::CurrentLanguage(), language) << variable;
  }
}

TEST(Dates, AreUtcSecondsWithinSigned32Bits) {
  EXPECT_EQ(Auxiliary::ConvertStringToDateTime("2011-11-10 12:56:41.750"), 1320929801);
  EXPECT_EQ(Auxiliary::ConvertStringToDateTime("1970-01-01 00:00:00"), 0);
  // These are -1 and 2^31, the nearest seconds outside the range on either side. The fraction .750
  // above is dropped, not rounded up.
  for (const char* text : {"1969-12-31 23:59:59", "2038-01-19 03:14:08"}) {
    EXPECT_RAISES(VORN_E_UNEXPECTED, Auxiliary::ConvertStringToDateTime(text));
  }
  EXPECT_THROW(Auxiliary::ConvertStringToDateTime("2011-13-10 12:56:41"), std::out_of_range);
  EXPECT_THROW(Auxiliary::ConvertStringToDateTime(""), std::exception);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Util
