/*
 * Checks AddressList against a regular expression that serves as the reference on generated texts,
 * and against fixed answers on very long ones. Add turns a compiled list into a Found, the form in
 * which both tests compare.
 */
#include "engineinterface/addresslist.h"

#include <set>

#include "common/ascii.h"
#include "decomposition/nodedata.h"
#include "support/generatedtext.h"
#include "support/patterns.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

struct Found {
  std::set<std::string> plain;
  std::size_t wildcards = 0;
  bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << testing::PrintToString(found.plain) << " and " << found.wildcards << " wildcards";
}

Found Add(std::string_view text) {
  AddressList list;
  list.Add(text);
  const auto compiled = std::move(list).Compile();
  Found found;
  // Item 0 of the compiled data holds the plain addresses and item 1 those with wildcards, of
  // which only the number is compared.
  for (const QzString& address : compiled->GetData().Get<VariantList>()[0].Get<SortedStrings>())
    found.plain.emplace(address);
  found.wildcards = compiled->GetData().Get<VariantList>()[1].Get<VariantList>().size();
  return found;
}

TEST(AddressList, FindsWhatItsPatternFinds) {
  const Pattern address(R"([ ]*("?[^"]+?"?@[^ ]+))");
  for (const auto& text : GenerateTexts(
           {"", " ", "\"", "@", "a"},
           {" ", " ", "  ", "\"", "\"", "@", "@", "\"@", " @", "a", "B", "*", "?*"}, 12)) {
    Found expected;
    std::set<std::string> wildcards;
    address.ReplaceEach(text, [&](const Pattern::Groups& match) {
      // Lower case comes before the sets, so that a@B and a@b count once; a@?* has a wildcard and
      // goes to the other set, which drops repeats too.
      std::string found = Ascii::ToLower(match[1]);
      if (found.find_first_of("?*") == found.npos) {
        expected.plain.insert(std::move(found));
      } else {
        wildcards.insert(std::move(found));
      }
      return "";
    });
    expected.wildcards = wildcards.size();
    ASSERT_EQ(Add(text), expected) << testing::PrintToString(text);
  }
}

// Each would take hours if every start were scanned up to the end again.
TEST(AddressList, SplitsLongTextsInLinearTime) {
  const struct {
    std::string text;
    std::set<std::string> expected;
  } cases[] = {
      {std::string(1'000'000, 'a') + "@", {}},
      {Repeat("a@ ", 300'000), {}},
      {Repeat("\"a@ ", 300'000), {}},
      {Repeat(" ", 1'000'000) + "@", {}},
      {Repeat("a", 1'000'000) + "@x", {Repeat("a", 1'000'000) + "@x"}},
  };
  for (const auto& [text, expected] : cases) {
    // Found{expected} leaves wildcards at 0. In the first four cases no @ has anything but a space
    // or the end after it, so nothing is found.
    EXPECT_EQ(Add(text), Found{expected}) << text.substr(0, 8);
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::EngineInterface
