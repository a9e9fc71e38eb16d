#include "html/parser.h"

#include "support/generatedtext.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Html {
namespace {

using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

void ExpectOutput(std::string_view (ParseResult::*output)() const, Cases cases) {
  for (const auto& [document, expected] : cases) {
    ParseResult result;
    Parser::Parse(result, document);
    EXPECT_TRUE(result.IsParsed());
    EXPECT_EQ((result.*output)(), expected) << document;
  }
}

TEST(HtmlParser, CollectsTheVisibleText) {
  ExpectOutput(&ParseResult::GetText,
               {
                   {"", ""},
                   {"no markup", ""},
                   {"x<P>Hi <B>you &amp; me</B></P>", "\n\nHi you & me\n\n"},
                   {"x<!---->y", "y"},
                   {"<td>a</td><LI><hr><br/>b", " a  \n\nb"},
                   {"<img ALT='A &amp; B' alt=''><a alt=no>", "A & B "},
                   {"<script>var x;</script>ok", "ok"},
                   {"<script>a<b>c</script>", "c"},
                   {"<STYLE><wbr><!---->a</wbr>b<style>c</>d<style>e<a<b>f", "bdf"},
               });
}

TEST(HtmlParser, EveryRunAfterABrLosesItsFirstLineFeed) {
  ExpectOutput(&ParseResult::GetText,
               {
                   {"<br>A\nB\nC", "\nAB\nC"},
                   {"</BR><!---->\nA<wbr>&#10;B<a<b>\nC< \nD<i>\nE", "\nABC< D\nE"},
               });
}

TEST(HtmlParser, ALongRunArrivesWhole) {
  ParseResult result;
  Parser::Parse(result, "<br>" + FillWith("&amp;a\n", 7 * 5000));
  EXPECT_TRUE(result.GetText() == "\n&a" + FillWith("&a\n", 3 * 4999));
}

TEST(HtmlParser, WritesTheTagHistory) {
  ExpectOutput(&ParseResult::GetTagHistory, {
                                                {"\n<P a=b><B></B></P>", "P B /B /P"},
                                                {"<a>x\ny&#10;</a><br\n>\n", "a\n/a br\n"},
                                                {"<script>\n</script><!--\n-->", "script /script"},
                                                {"<WBR></WBR></><a<b>", "/WBR"},
                                            });
}

TEST(HtmlParser, WritesAttributesInTheOrderOfTheirNames) {
  ExpectOutput(&ParseResult::GetAttrHistory,
               {
                   {"<A z=1 Z=2 b \xE9=3 ALT=''>\n</A>", "A,\xE9=\"3\",alt,z=\"2\",b,z=\"1\"\n/A"},
                   {"<p b=1 a=2 b=3>", R"(p,a="2",b="3",b="1")"},
                   {"<i t='say \"hi\"&nbsp;&amp;\t\r\n\f\v'>", "i,t=\"say__hi__&____\v\""},
               });

  std::string document = "<p", history;
  for (int i = 0; i < 40; ++i) {
    document += " a=" + std::to_string(i);
    history.insert(0, ",a=\"" + std::to_string(i) + '"');
  }
  ExpectOutput(&ParseResult::GetAttrHistory, {{document + ">", "p" + history}});
}

TEST(HtmlParser, CollectsTheComments) {
  ExpectOutput(
      &ParseResult::GetComments,
      {
          {"<!DOCTYPE x><!--a--><!----><!--b\v--><!--c--><!-- d-->", "<!DOCTYPE x> a b\vc d"},
          {"<!--a-->x\ny<!--b-->", "a\nb"},
      });
}

TEST(HtmlParser, DropsWhatAFailedParseLeft) {
  ParseResult result;
  result.AppendComment("old");
  constexpr std::string_view kBase = "base href=http://old/";
  result.AppendTag({Tag::Kind::Start, kBase.substr(0, 4), {{5, 4, 10, 11}}});
  EXPECT_RAISES(VORN_E_POINTER, Parser::Parse(result, {}));
  EXPECT_FALSE(result.IsParsed());

  Parser::Parse(result, "dropped<b>new");
  EXPECT_EQ(result.GetText(), "new");
  EXPECT_EQ(std::string(result.GetTagHistory()) + std::string(result.GetAttrHistory()), "bb");
  EXPECT_EQ(result.GetComments(), "");
  EXPECT_EQ(result.GetBaseUri(), "");
  EXPECT_THAT(result.GetUris(), IsEmpty());
}

// A small result keeps its texts in one block, which takes the next document as the buffers of a
// large result do.
TEST(HtmlParser, AParsedResultTakesTheNextDocument) {
  const std::string large = "<i t=1>\n<!--c-->" + FillWith("a&amp;", 6 * 1000);
  const std::pair<std::string, std::string> documents[] = {
      {"<b>x<!--c-->", "<i>y\n"}, {"<b>x", large}, {large, "<b>\nx"}, {"", "<b>x"}};
  for (const auto& [first, second] : documents) {
    ParseResult parts;
    Parser::Parse(parts, first);
    Parser::Parse(parts, second);
    ParseResult whole;
    Parser::Parse(whole, first + second);
    for (const auto output : {&ParseResult::GetText, &ParseResult::GetTagHistory,
                              &ParseResult::GetAttrHistory, &ParseResult::GetComments}) {
      EXPECT_EQ((parts.*output)(), (whole.*output)()) << first.size() << " " << second.size();
    }
  }
}

TEST(HtmlParser, LowerCaseModeSurvivesClear) {
  ParseResult result;
  result.Reset(true);
  result.Clear();
  Parser::Parse(result, "<A HREF=X></A>");
  EXPECT_EQ(result.GetTagHistory(), "a /a");
  EXPECT_EQ(result.GetAttrHistory(), "a,href=\"X\" /a");
}

// Quadratic code would take minutes for each.
TEST(HtmlParser, TakesHostileShapesInLinearTimeAndLittleStack) {
  constexpr std::size_t kSize = 1 << 20;
  const std::string longName = "<" + FillWith("n", kSize / 2);
  const std::pair<std::string_view, std::string_view> shapes[] = {
      {"", "<"},
      {"", "a"},
      {"", " "},
      {"", "%20"},
      {"", "&#38;"},
      {"", "&"},
      {"", "<!--"},
      {"", "<!-- <a b='"},
      {"<!--", "-"},
      {"<!--", "-- "},
      {"", "<a "},
      {"", "</a"},
      {"<br>", "<\n"},
      {longName, " href=1"},
      {"<base href=http://h/", "a."},
  };
  RunOnSmallStack([&] {
    for (const auto& [start, piece] : shapes) {
      ParseResult result;
      Parser::Parse(result, "<i>" + std::string(start) + FillWith(piece, kSize) + "--><p>");
      EXPECT_THAT(result.GetTagHistory().substr(result.GetTagHistory().size() - 1), "p") << piece;
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html
