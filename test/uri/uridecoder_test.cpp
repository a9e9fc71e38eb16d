#include "common/uridecoder.h"

#include <boost/variant/get.hpp>

#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

using Texts = std::vector<std::string>;

Texts Decode(std::string_view uri, const UriDOpts& opts = {}) {
  UriDecoder decoder;
  decoder.Decode(uri, opts);
  Texts results;
  for (const QzString& result : decoder.GetResults()) results.emplace_back(result.View());
  return results;
}

TEST(UriDecoder, ListsEveryFormOfAUri) {
  const struct {
    std::string_view uri;
    Texts forms;
  } cases[] = {
      {"", {"http://"}},
      {" \ta.xy/p", {"http://a.xy/p"}},
      {"http://a \n.xy", {"http://a\n.xy", "http://a.xy"}},
      {"http:a.xy?q ", {"http://a.xy/?q", "http:a.xy?q "}},
      {"http://a%20.xy/", {"http://a%20.xy/", "http://a.xy/"}},
      {"http://&#49;&#x36;/", {"http://&#49;&#x36;/", "http://0.0.0.16/", "http://16/"}},
      {"http://4294967296/%41", {"http://4294967296/%41", "http://4294967296/A"}},
      {"cid:%3C", {"cid:%3C", "cid:%3c", "cid:<"}},
      {"cid:\xE9", {"cid:\xE9", "cid:%e9"}},
      {"http://a/http://b/http://c",
       {"http://a/http://b/http://c", "http://b/http://c", "http://c"}},
      {"http://https://a", {"http://https://a", "https://a"}},
      // Captured text is no template.
      {"http://a$5.xy?q", {"http://a$5.xy/?q", "http://a$5.xy?q"}},
      {R"(ftp:\/a\\b$1)", {R"(ftp://a\\b$1)", R"(ftp:\/a\\b$1)"}},
      // Deobfuscation needs a variant to start from, and a decoding step to carry its result on.
      {"ftp://f%20tp:a", {"ftp://f%20tp:a"}},
      {"ftp://f tp:a", {"ftp://f tp:a", "ftp://f%20tp:a"}},
      {"ftp://f tp:%2541", {"ftp://A", "ftp://f tp:%2541", "ftp://f%20tp:%41", "ftp://f%20tp:A"}},
      // A host that names its own scheme is not decoded.
      {"WWW3.a.xy/%41", {"http://WWW3.a.xy/%41"}},
      {"ftp.a.xy/%41", {"ftp://ftp.a.xy/%41"}},
  };
  for (const auto& [uri, forms] : cases) EXPECT_EQ(Decode(uri), forms) << uri;
}

TEST(UriDecoder, EachCycleTakesOffOneLayer) {
  EXPECT_THAT(Decode("cid:%252541", {.cycles = 0}), ElementsAre("cid:%252541", "cid:%2541"));
  EXPECT_THAT(Decode("cid:%25252525252541"), Contains("cid:%41"));
  EXPECT_THAT(Decode("cid:%25252525252541"), Not(Contains("cid:A")));
}

TEST(UriDecoder, PutsAtMost2100BytesOfThePrefixBeforeRelativeUris) {
  EXPECT_THAT(Decode("/r", {.defaultPrefix = "http://h/d/"}), ElementsAre("http://h/d//r"));
  const std::string prefix = "http://" + std::string(5000, 'h');
  EXPECT_THAT(Decode("r", {.defaultPrefix = prefix}), ElementsAre(prefix.substr(0, 2100) + "r"));
}

TEST(UriDecoder, ChoosesThePrefixAsItsPatternsDo) {
  const std::pair<Pattern, std::string> prefixes[] = {
      {Pattern("(?i)^(?:https?|ftp|cid|mailto|javascript|file):"), ""},
      {Pattern(R"((?i)^www\d*\.)"), "http://"},
      {Pattern(R"((?i)^ftp\.)"), "ftp://"},
  };
  for (const auto& uri :
       GenerateTexts({"Http", "ftp", "wWw", "mailto", "javascript", "file", "cid", "tel"},
                     {"s", "1", ".", ":"}, 3, 2000)) {
    const auto row = std::ranges::find_if(prefixes, [&](auto& row) { return row.first.IsIn(uri); });
    ASSERT_THAT(Decode(uri, {.defaultPrefix = "base/"}),
                Contains((row == std::end(prefixes) ? "base/" : row->second) + uri));
  }
}

TEST(UriDecoder, ListsRedirectTargetsWithoutDecodingThem) {
  const VariantList redirectors = {std::make_shared<Regex>("to=(?:(never)|(.*))"),
                                   std::make_shared<Regex>("to="),
                                   std::make_shared<Regex>(R"(^www\.(b\.xy))")};
  const UriDOpts opts = {.redirectors = &redirectors};
  EXPECT_THAT(Decode("cid:to=b/x", opts), ElementsAre("cid:to=b/x", "http://b/x"));
  EXPECT_THAT(Decode("cid:to=a_1:x", opts), ElementsAre("a_1:x", "cid:to=a_1:x"));
  EXPECT_THAT(Decode("cid:to%3D16/", opts),
              ElementsAre("cid:to%3D16/", "cid:to=16/", "http://16/"));
  EXPECT_THAT(Decode("www.b.xy", opts), ElementsAre("http://b.xy", "http://www.b.xy"));
  EXPECT_THAT(Decode("ftp.a/to=b", opts), ElementsAre("ftp://ftp.a/to=b"));
}

TEST(UriDecoder, RefusesARedirectorThatIsNoPattern) {
  const VariantList text = {"to=(.*)"}, null = {std::shared_ptr<Regex>()};
  EXPECT_THROW(Decode("a", {.redirectors = &text}), boost::bad_get);
  EXPECT_RAISES(VORN_E_POINTER, Decode("a", {.redirectors = &null}));
}

TEST(UriDecoder, DecodesAKnownUriOnlyAfterClear) {
  UriDecoder decoder;
  decoder.GetResults().emplace("cid:%41");
  decoder.Decode(Texts{"cid:%41", "cid:%42"});
  EXPECT_THAT(decoder.GetResults(), ElementsAre("cid:%41", "cid:%42", "cid:B"));
  decoder.Clear();
  decoder.Decode("cid:%41");
  EXPECT_THAT(decoder.GetResults(), ElementsAre("cid:%41", "cid:A"));
}

TEST(UriDecoder, AFloodOfVariantsEndsTheCyclesButNotTheFirstPass) {
  const std::string layers =
      R"(http://\http:/%5c1/%25http://http://\%5chttp:20?%26%23http://http://\http:20?http:0x7f0)"
      R"(00001//%2e 1/%2525252e1/ %252525252ettp: http://http:// http:25?1/%2ehttp://http://%3c)"
      R"(%2520%20 ttp:0x7f000001/?%20)";
  ASSERT_GT(Decode(layers).size(), 128u);

  UriDecoder decoder;
  decoder.Decode(layers + std::string(1 << 20, 'a'));
  EXPECT_LT(decoder.GetResults().size(), 80u);
  decoder.GetResults().clear();
  decoder.Decode("cid:%2541");
  EXPECT_THAT(decoder.GetResults(), ElementsAre("cid:%2541", "cid:%41"));
  decoder.Clear();
  decoder.Decode("cid:%2541");
  EXPECT_THAT(decoder.GetResults(), Contains("cid:A"));
}

// Quadratic code would take minutes for each.
TEST(UriDecoder, TakesHostileShapesInLinearTimeAndLittleStack) {
  const struct {
    std::string_view start, piece, end;
  } shapes[] = {
      {"http://%41", "<", "/"}, {"http://", "a", ""},     {"http://", "%20", "http://%41"},
      {"http://a", " ", "b"},   {"http://", "&#38;", ""}, {"http://&", "#x26;", ""},
      {"http://&#", "0", ""},   {"http://", "http:", ""}, {"http://", "0x00", ".0x00.0x00.1/"},
  };
  RunOnSmallStack([&] {
    for (const auto& [start, piece, end] : shapes) {
      const std::string uri = std::string(start).append(FillWith(piece, 1 << 20)).append(end);
      UriDecoder decoder;
      decoder.Decode(uri);
      EXPECT_TRUE(decoder.GetResults().contains(std::string_view(uri))) << piece;
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Util
