#include "html/entities.h"

#include "html/entitymap.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Html {
namespace {

std::string Resolve(std::string_view text) {
  std::string output;
  ResolveHTMLEntities(text, output);
  return output;
}

TEST(HtmlEntities, GiveTheirBytes) {
  const struct {
    std::string_view text, expected;
  } cases[] = {
      {"&quot;&amp;&lt;&gt;&apos;", "\"&<>'"},
      {"&nbsp;&shy;&iexcl;&times;&eacute;&yuml;", " {\xA1\xD7\xE9\xFF"},
      {"&Yuml;&#x152;&#710;", "\xC5\xB8\xC5\x92\xCB\x86"},
      {"&euro;&#8364;&#x20AC;", "€€€"},
      {"&#65;&#x4a;&#160;&#256;&#999;", "AJ\xA0\0\xE7"sv},
      {"&amp;lt;", "&lt;"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Resolve(text), expected) << text;
  EXPECT_EQ(GetEntityMap().size(), 185u);
}

TEST(HtmlEntities, UnknownOnesStayAndHideWhatIsInside) {
  for (const auto* text :
       {"&AMP;", "&amp", "&hellip;", "&#X41;", "&#0065;", "&#x20ac;", "a&b&lt;"}) {
    EXPECT_EQ(Resolve(text), text);
  }
}

TEST(HtmlEntities, ScanAgreesWithItsPatterns) {
  const Pattern reference(R"(&([^; \t\n\f\r]{1,10});)");
  const Pattern decimal(R"(^#(\d{1,3})$)"), hexadecimal("^#x([A-Fa-f0-9]{1,2})$");
  const auto resolve = [&](const Pattern::Groups& match) {
    if (GetEntityMap().contains(match[1])) return GetEntityMap().find(match[1])->second;
    for (const auto& [pattern, base] : {std::pair(&decimal, 10), std::pair(&hexadecimal, 16)}) {
      if (const auto number = pattern->Find(match[1]); !number.empty()) {
        return std::string(1, static_cast<char>(std::stoi(std::string(number[1]), nullptr, base)));
      }
    }
    return std::string(match[0]);
  };
  for (const auto& text : GenerateTexts(
           {"&", "&#", "&#x"},
           {"&", "&#", ";", ";", "&lt;", "amp", "x", "0", "33", "8", "F", "-", " ", "\v", "?*"},
           9)) {
    ASSERT_EQ(Resolve(text), reference.ReplaceEach(text, resolve)) << text;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html
