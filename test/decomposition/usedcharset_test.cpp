/*
 * Checks which character set names a message declares and the scanner that finds them in its text.
 * The scanner is compared with a regular expression on generated texts, then run on long inputs
 * that would punish repeated rescanning.
 */
#include <random>

#include "decomposition/charsetdeclarations.h"
#include "ree/ree.h"
#include "support/messagetree.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

TEST(UsedCharset, GathersTheNormalisedNamesOfFieldAndText) {
  const struct {
    std::string parameters, body;
    StringSet expected;
  } cases[] = {
      {"", "no declaration", {}},
      {"; charset=utf-8", "<?xml version='1.0' encoding='UTF_8'?>", {"UTF8"}},
      {"; charset=windows-1252", "<META CharSet = \"iso.8859-1\">", {"ISO88591", "WINDOWS1252"}},
      {"; charset=\"-\"", "<meta charset=utf-8> <p>", {"", "UTF8>"}},
      {"", "<meta name=a><p>charset='k\xF6i' </p>", {"K\xF6I"}},
  };
  for (const auto& [parameters, body, expected] : cases) {
    const MessageTree tree("Content-Type: text/plain" + parameters + "\n\n" + body);
    // Names lose punctuation and become upper case, so "utf-8" and "UTF_8" merge, and "-" leaves
    // an empty name that stays in the set. A value ends only at white space or a quote, hence
    // "UTF8>".
    EXPECT_EQ(tree.First({NodeType::RawBody, NodeType::Body, NodeType::UsedCharset})->GetData(),
              Variant(expected))
        << body;
  }
}

TEST(CharsetDeclarations, AgreeWithThePatternOnGeneratedTexts) {
  static const Regex& declaration = Regex::Fixed(
      R"((?s:<(?:\?xml(?=.*?version.*?(?i:encoding).*?\?>)|(?i:meta(?=.*?charset.*?>))))"
      R"(\s.*?(?i:charset|encoding)\s*=[\s'"]*([^\s'"]+)[\s'"].*?\?{0,1}>))");
  const std::string_view pieces[] = {
      "<?xml ",   "<?xml",    "<?XML ",    "<meta ",  "<MeTa\n", "<meta", "version", "VERSION",
      "encoding", "charset=", "ENCODING=", "Charset", "=",       " ",     "\t",      "'",
      "\"",       "?>",       ">",         "?",       "<",       "x",     "y "};
  // The fixed seed gives the same texts on each run.
  std::mt19937 random(1);
  std::size_t found = 0;
  for (int round = 0; round < 20'000; ++round) {
    std::string text;
    for (auto count = random() % 40; count > 0; --count)
      text += pieces[random() % std::size(pieces)];

    std::vector<std::string_view> expected;
    PcreRefMatchesImpl match;
    for (size_max_t at = 0; Ree::FindRef(text, declaration, match, true, false, at);) {
      expected.push_back(match[1]);
      // The next search starts where this match ended, so the expected declarations never overlap.
      at = match[0].GetEnd();
    }
    ASSERT_EQ(FindCharsetDeclarations(text), expected) << text;
    found += expected.size();
  }
  // Without this, texts that held no declarations would let the comparison pass while proving
  // little.
  EXPECT_GT(found, 1000u) << "The texts should hold declarations.";
}

TEST(CharsetDeclarations, AreFoundInLinearTime) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"<?xml version encoding ", 0},
      {"<meta name=a>", 0},
      {"<meta charset    ", 0},
      {"<meta charset='a'>", 200'000},
  };
  for (const auto& [piece, count] : cases) {
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += piece;
    // The first piece repeats to 4.6 million bytes, and the final "?>" closes all its unfinished
    // declarations at once. Rescanning to the end from each start would take billions of steps.
    EXPECT_EQ(FindCharsetDeclarations(text + "?>").size(), count) << piece;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
