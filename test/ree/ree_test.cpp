#include "ree/ree.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <boost/numeric/conversion/converter_policies.hpp>

#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

// As "[a][b]".
std::string Show(const auto& matches) {
  std::string text;
  for (const auto& match : matches) text.append("[").append(match).append("]");
  return text;
}

TEST(Regex, CompileErrorsBecomeResultCodes) {
  EXPECT_RAISES(VORN_E_REGEX_COMPILE(14), Regex("a("));
  EXPECT_RAISES(VORN_E_REGEX_COMPILE(9), Regex("*"));
  EXPECT_RAISES(VORN_E_FAIL, Regex("a", RegexOptions().SetNewlLf().SetNwlAny()));
  EXPECT_RAISES(VORN_E_REGEX_COMPILE(14), Regex::Create("a(", {}, true));
  EXPECT_EQ(Regex::Create("a(", {}, false), nullptr);
}

TEST(Regex, OptionsChangeWhatMatches) {
  const struct {
    const char* pattern;
    RegexOptions options;
    std::string_view subject;
  } cases[] = {
      {"a", RegexOptions().SetNoCase(), "A"},
      {"a.b", RegexOptions().SetDotAll(), "a\nb"},
      {"a b", RegexOptions().SetExMode(), "ab"},
      {"^b", RegexOptions().SetMltLne(), "a\nb"},
      {"a$", RegexOptions().SetNewlCr(), "a\r"},
      {"a$", RegexOptions().SetNewlCr().SetNewlLf(), "a\r\n"},
      {"a$", RegexOptions().SetNwlAny(), "a\f"},
  };
  for (const auto& [pattern, options, subject] : cases) {
    EXPECT_TRUE(Ree::Search(subject, Regex(pattern, options))) << subject;
    EXPECT_FALSE(Ree::Search(subject, Regex(pattern))) << subject;
    EXPECT_FALSE(Ree::Search(subject, Regex())) << subject;
    EXPECT_NE(Regex(pattern, options), Regex(pattern));
  }
}

TEST(Ree, SearchesFromAStartOverTheWholeLength) {
  const Regex b("b");
  EXPECT_TRUE(Ree::Search("a\0b"sv, b, 2));
  EXPECT_FALSE(Ree::Search("abc", b, 2));
  EXPECT_TRUE(Ree::Search("abc", Regex(""), 3));
  EXPECT_FALSE(Ree::Search("abc", Regex(""), 4));
  EXPECT_THROW(Ree::Search("", b, 1u << 31), boost::numeric::positive_overflow);
  EXPECT_RAISES(VORN_E_POINTER, Ree::Search({}, b));
}

TEST(Ree, FindListsGroupsUpToTheHighestThatTookPart) {
  const Regex regex("(x)?(b)(y)?");
  PcreMatchesImpl list;
  EXPECT_TRUE(Ree::Find("abc"s, regex, list));
  EXPECT_TRUE(Ree::Find("abc"s, regex, list, false, true));
  EXPECT_EQ(Show(list), "[b][b][b][][b]");
  EXPECT_EQ(list[4].GetStart(), 1u);
  EXPECT_EQ(list[3].GetEnd(), 0u);
  EXPECT_FALSE(Ree::Find("c", regex, list));
  EXPECT_THAT(list, IsEmpty());
}

TEST(Ree, AnEmptyMatchAheadIsCountedTwice) {
  EXPECT_EQ(Ree::Count("aaa", Regex("a")), 3u);
  EXPECT_EQ(Ree::Count("ab", Regex("")), 3u);
  EXPECT_EQ(Ree::Count("ab", Regex("(?=b)")), 2u);
  EXPECT_EQ(Ree::Count("ab", Regex(""), 1u << 31), 0u);
}

TEST(Ree, SplitListsPiecesAndGroups) {
  constexpr size_max_t kKeep = Ree::kKeepTrailing;
  const struct {
    const char *subject, *pattern;
    size_max_t limit, start;
    std::string_view expected;
  } cases[] = {
      {"a,b,c,d", ",", 2, 0, "[a][b][c,d]"},
      {",a,b,,", ",", 0, 0, "[][a][b]"},
      {"a,b,,", ",", kKeep, 0, "[a][b][][]"},
      {"a,b", ",", kKeep - 1, 1, "[][b]"},
      {"abc", "", 0, 0, "[a][b][c]"},
      {"abc", "x*", 0, 0, "[][a][b][c]"},
      {"abc", "[()]*", 0, 0, "[a][b][c]"},
      {"abc", "(?i-x:)", 0, 0, "[a][b][c]"},
      {"abc", "()", 0, 0, "[a][][b][][c]"},
      {"ab", "(x)?(b)", 0, 0, "[a][][b]"},
      {"abc", "$", kKeep, 0, "[abc][][]"},
      {"a,b", ",", 0, 5, ""},
      {"a,b", ",", 7, 5, "[]"},
  };
  for (const auto& [subject, pattern, limit, start, expected] : cases) {
    PcreRefMatchesImpl pieces;
    const size_max_t count = Ree::SplitRef(subject, Regex(pattern), pieces, limit, start);
    EXPECT_EQ(Show(pieces), expected) << subject << " at " << pattern;
    EXPECT_EQ(count, pieces.size());
  }
}

TEST(Ree, ReplaceExpandsItsTemplateOnce) {
  const struct {
    const char *subject, *pattern, *replacement, *expected;
    size_max_t count;
  } cases[] = {
      {"abcabc", "b", "[$0]", "a[b]ca[b]c", 2},
      {"abc", "x*", "-", "-a-b-c-", 4},
      {"abc", "x*", "", "abc", 3},
      {"abc", "$", "-", "abc--", 2},
      {"abc", "(b)", R"(\$1\$0)", "a$1$0c", 1},
      {"abc", "(b)", R"(\\$1)", R"(a\bc)", 1},
      {"abc", "(b)", R"(\\\$1)", R"(a\bc)", 1},
      {"abc", "(b)", R"(\\ \ $ \)", R"(a\ \ $ \c)", 1},
      {"abc", "(b)", "$01", "a$01c", 1},
      {"abc", "(x)?(b)", "<$1>", "a<b>c", 1},
      {"a$1c", R"((\$1))", "<$1>", "a<$1>c", 1},
      {R"(a\\c)", R"((\\\\))", "[$1]", R"(a[\\]c)", 1},
      {"$0", ".+", "$0", "$0", 1},
      {"abc", "x", "$9 $99999999999", "abc", 0},
  };
  for (const auto& [subject, pattern, replacement, expected, count] : cases) {
    std::string text = subject;
    EXPECT_EQ(Ree::Replace(text, replacement, Regex(pattern), text), count) << replacement;
    EXPECT_EQ(text, expected);
  }
}

TEST(Ree, ReplaceHonoursLimitStartAndLiteral) {
  std::string out;
  EXPECT_EQ(Ree::Replace("ababab", "X", Regex("a"), out, 1, 1), 1u);
  EXPECT_EQ(out, "abXbab");
  EXPECT_EQ(Ree::Replace("abc", "$1", Regex("$"), out, 0, 0, true), 1u);
  EXPECT_EQ(out, "abc$1$1");
  EXPECT_RAISES(VORN_E_REGEX_OFFSETS, Ree::Replace("abc", "", Regex("b"), out, 0, 4));
  EXPECT_RAISES(VORN_E_REGEX_OFFSETS, Ree::Replace("abc", "$2", Regex("(b)"), out));
  EXPECT_THROW(Ree::Replace("abc", "$4294967296", Regex("b"), out), boost::bad_lexical_cast);
}

TEST(Ree, MatchesThatRunBackwardsAreRefused) {
  std::string out;
  EXPECT_RAISES(VORN_E_REGEX_OFFSETS, Ree::Count("ab", Regex(R"((?=ab\K))")));
  EXPECT_RAISES(VORN_E_REGEX_OFFSETS, Ree::Replace("aaa", "", Regex(R"((?<=\Ka)a)"), out));
}

TEST(Ree, AnEscapedTextMatchesItself) {
  std::string text = "a{2}\0"s + "12";
  for (int byte = 0; byte < 256; ++byte) text += static_cast<char>(byte);
  std::string pattern = text;
  Ree::Escape(pattern);
  EXPECT_THAT(pattern, StartsWith("a\\{2}\\00012\\0\x01"));
  EXPECT_TRUE(Ree::Search(text, Regex('^' + pattern + '$')));
}

TEST(Ree, NoSubjectOverflowsTheStack) {
  const Regex regex("^(a|b)*$");
  RunOnSmallStack([&] {
    EXPECT_TRUE(Ree::Search(std::string(50'000, 'a'), regex));
    EXPECT_RAISES(VORN_E_REGEX_TOO_DEEP, Ree::Search(std::string(5'000'000, 'a'), regex));
  });
  EXPECT_RAISES(VORN_E_REGEX_MATCH_LIMIT,
                Ree::Search(std::string(40, 'a') + 'b', Regex("^(a+)+$")));
}

}  // namespace
}  // namespace ZazeDovo::Engine::RegexEngine
