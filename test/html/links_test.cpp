#include "html/links.h"

#include "html/parser.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Html {
namespace {

TEST(HtmlLinks, AreListedAndWrittenIntoTheText) {
  ParseResult result;
  Parser::Parse(result,
                "<b>Click<A HREF='a&amp;b c'>here<a href=x href=y><img src=i alt=Pic>"
                "<a href='' src=no><a href><img href=no><a<a href=no></a href=no>");
  EXPECT_THAT(result.GetUris(), ElementsAre("a&b c", "y", "x", "i"));
  EXPECT_EQ(result.GetText(), "ClickURI:a&b c hereURI:y URI:x Pic URI:i ");
}

TEST(HtmlLinks, TheLastAbsoluteBaseWins) {
  ParseResult result;
  Parser::Parse(result, "<base href=ftp://f/><basefont href=HTTP://h/d/p.html><base href=/r/>");
  EXPECT_EQ(result.GetBaseUri(), "HTTP://h/d/");
  EXPECT_THAT(result.GetUris(), ElementsAre("ftp://f/", "HTTP://h/d/p.html", "/r/"));
}

TEST(HtmlLinks, AreCutButTheBaseIsNot) {
  const std::string link = "http://" + std::string(3000, 'h');
  ParseResult result;
  Parser::Parse(result, "<base href=" + link + ">");
  EXPECT_THAT(result.GetUris(), ElementsAre(link.substr(0, 2100)));
  EXPECT_EQ(result.GetText(), "URI:" + link.substr(0, 2100) + " ");
  EXPECT_EQ(result.GetBaseUri(), link);
}

TEST(HtmlLinks, TagNamesAgreeWithTheirPatterns) {
  const std::pair<Pattern, std::string_view> classes[] = {
      {Pattern("(?i)^(?:a|area|link)$"), "href"},
      {Pattern("(?i)^(?:img|frame|iframe|embed|script)$"), "src"},
      {Pattern("(?i)^(?:body|table|tr|td)$"), "background"},
      {Pattern("(?i)form"), "action"},
      {Pattern("(?i)base"), "href"},
  };
  const TextPieces names = {"A",    "area",  "link", "i",  "mg", "frame", "embed", "Script",
                            "body", "table", "tr",   "TD", "th", "Form",  "bAse"};
  for (const auto& name : GenerateTexts(names, names, 1, 4000)) {
    const auto row = std::ranges::find_if(classes, [&](auto& row) { return row.first.IsIn(name); });
    ASSERT_EQ(GetLinkAttr(name).name, row == std::end(classes) ? "" : row->second) << name;
    ASSERT_EQ(GetLinkAttr(name).isBase, row == &classes[4]) << name;
  }
}

TEST(HtmlLinks, BaseAgreesWithItsPatterns) {
  const Pattern absolute("(?i)^(?:ftp|https?)://");
  const Pattern file(R"((?i)^([a-z]+://[^/]+/.*?)[^/\.]+\.[^/\.]{2,4}$)");
  for (const auto& text : GenerateTexts({"http://", "HTTPS://h/", "ftp://h/", "file://h/"},
                                        {"/", ".", "a", "bc", ".htm", "\n", "?*"}, 8)) {
    std::optional<std::string> expected;
    if (absolute.IsIn(text)) {
      const auto match = file.Find(text);
      expected =
          match.empty() ? text : std::string(match[1]) + (match[1].ends_with('/') ? "" : "/");
    }
    ASSERT_EQ(MakeBaseUri(text), expected) << text;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html
