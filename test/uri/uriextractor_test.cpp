#include "common/uriextractor.h"

#include "support/generatedtext.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

struct Case {
  std::string_view text;
  std::vector<std::string_view> results;
};

void ExpectResults(std::initializer_list<Case> cases) {
  for (const auto& [text, results] : cases) {
    UriDecoder decoder;
    UriExtractor::Process(text, decoder);
    EXPECT_THAT(decoder.GetResults(), ElementsAreArray(results)) << text;
  }
}

TEST(UriExtractor, FindsAndCleansUris) {
  ExpectResults({
      {{}, {}},
      {"no hint in http://localhost/ or a@b", {}},
      {"(see http://h.xy/a) or www.h.xy/b).", {"http://h.xy/a", "http://www.h.xy/b)."}},
      {"[http://h.xy/a\tb#]\t", {"http://h.xy/ab#"}},
      {"'http://h.xy/a' ('http://h.xy/b')", {"http://h.xy/a"}},
      {"\x1B(Bhttp://h.xy/%41", {"http://h.xy/%41", "http://h.xy/A"}},
      {"http://h.<b></b>xy/", {"http://h.xy/"}},
      {"http://h.<b>xy/<a href=x>y h.xy", {"http://h.", "http://h.xy/"}},
  });
}

TEST(UriExtractor, AddsAddressesAndRemovesTheirDomains) {
  ExpectResults({
      {"mailto:a@h.xy or b @ h.xy", {"mailto:a@h.xy", "mailto:b @ h.xy"}},
      {"a@www.h.xy http://h.xy b@h.xy", {"mailto:a@www.h.xy", "mailto:b@h.xy"}},
      {"http://h.xy/?to=a@b", {"http://h.xy/?to=a@b", "mailto://h.xy/?to=a@b"}},
  });
}

TEST(UriExtractor, LooksForAddressesOutsideDataUris) {
  ExpectResults({
      {"\"data:x;base64,\nno@h.xy\" a\n @h.xy", {"mailto:a @h.xy"}},
      // With no lines to join or no closing quote, the search goes on all the same.
      {"\"data:x;base64, no@h.xy\" a@h.xy", {"mailto:a@h.xy"}},
      {"data:x;base64,\n a@h.xy www<b>.h.xy", {"http://www.h.xy", "mailto:a@h.xy"}},
  });
}

TEST(UriExtractor, RemovesEarlierEntriesThatEndInAnApostrophe) {
  UriDecoder decoder;
  decoder.Decode(std::vector<std::string>{"cid:a'", "cid:b'\n", "cid:c"});
  UriExtractor::Process("h.xy", decoder);
  EXPECT_THAT(decoder.GetResults(), ElementsAre("cid:c"));
}

TEST(UriExtractor, AFailureIsTracedAndKeepsWhatWasFound) {
  const ScopedTrace trace;
  const VariantList redirectors = {std::shared_ptr<Regex>()};
  UriDecoder decoder;
  UriExtractor::Process("http://a.xy http://b.xy", decoder, {.redirectors = &redirectors});
  EXPECT_THAT(decoder.GetResults(), ElementsAre("http://a.xy"));
  EXPECT_THAT(trace.Read(), HasSubstr("UriExtractor could not extract URL - VornResultException: " +
                                      FormatHex(VORN_E_POINTER)));
}

// Quadratic code would take minutes for each.
TEST(UriExtractor, TakesHostileShapesInLinearTimeAndLittleStack) {
  const std::pair<std::string_view, std::string_view> shapes[] = {
      {"", "<"},
      {"", "a"},
      {"a", " "},
      {"http://", "%20"},
      {"http://", "&#38;"},
      {"", "@"},
      {"", "a."},
      {"a@[", "a"},
      {"", "a@[\\"},
      {"a@", "a."},
      {"", "\"a\"."},
      {"", "\\\""},
      {"", "\\\"a@b "},
      {"", "\\\n"},
      {"", "<a href="},
      {"<", " ="},
      {"", "data:xbase64"},
  };
  RunOnSmallStack([&] {
    for (const auto& [start, piece] : shapes) {
      UriDecoder decoder;
      UriExtractor::Process(std::string(start) + FillWith(piece, 1 << 20) + ",@> www.h.xy",
                            decoder);
      EXPECT_TRUE(decoder.GetResults().contains("http://www.h.xy"sv)) << piece;
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Util
