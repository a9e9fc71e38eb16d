/*
 * Tests how preference text turns into a threshold, rule scores, address lists and a compiled
 * filter. The text is read line by line, and later lines build on or replace what earlier ones
 * set. An address list is a node whose data holds two lists, first the sorted plain addresses and
 * then the regexes made from wildcards; the helpers below take one each.
 */
#include "engineinterface/prefsset.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "decomposition/nodedata.h"
#include "lua/luastate.h"
#include "ree/ree.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

std::vector<std::string> PlainAddresses(const PrefsSet::AddrList& list) {
  std::vector<std::string> addresses;
  for (const QzString& address : list->GetData().Get<VariantList>()[0].Get<SortedStrings>())
    addresses.emplace_back(address);
  return addresses;
}

// The reference points into the list's data and mustn't outlive it.
const VariantList& Patterns(const PrefsSet::AddrList& list) {
  return list->GetData().Get<VariantList>()[1].Get<VariantList>();
}

// Search would be content with a match anywhere in the address, so the regex itself has to be
// anchored at both ends. If the wildcard were stored as a plain address, at(0) would throw.
bool WildcardMatches(const std::string& wildcard, std::string_view address) {
  const PrefsSet prefs("blacklist_to " + wildcard);
  return Ree::Search(address,
                     *Patterns(prefs.GetBlacklistTo()).at(0).Get<std::shared_ptr<Regex>>());
}

// The last valid line wins, so 5 gives way to .5. A line that doesn't fit the form, such as "5 6",
// is skipped and leaves the default of 10.
TEST(PrefsSet, ReadsTheThreshold) {
  const struct {
    std::string_view text;
    double expected;
  } cases[] = {
      {"", 10},
      {"# stop_at_threshold_value 5\n\n \nsome other words", 10},
      {"stop_at_threshold_value 5\n \tstop_at_threshold_value\t .5", 0.5},
      {"stop_at_threshold_value +3\r\n", 3},
      {"stop_at_threshold_value 5. # a note", 5},
      {"stop_at_threshold_value 5 6", 10},
      {"stop_at_threshold_value ", 10},
      {"Stop_at_threshold_value 5", 10},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(PrefsSet(text).GetThreshold(), expected) << text;
  }
}

// A backslash keeps "#" from starting a note, so "A\#1" names the rule "A#1". A space after the
// name makes an empty value, read as 0; without it, the line is no score at all.
TEST(PrefsSet, ReadsScores) {
  const struct {
    std::string_view text, rule;
    std::optional<double> expected;
  } cases[] = {
      {"score A 3\nscore A -1.5\r\nscore B 4", "A", -1.5},
      {"score A 1e1 # a note", "A", 10},
      {"score A\\#1 2#a note", "A#1", 2},
      {"score A ", "A", 0},
      {"score A", "A", std::nullopt},
      {"score a 3", "A", std::nullopt},
      {"scores A 3", "A", std::nullopt},
  };
  for (const auto& [text, rule, expected] : cases) {
    EXPECT_EQ(PrefsSet(text).GetRuleScore(rule), expected) << text;
  }
}

// Unlike the threshold, a score of "1 2" isn't skipped but refused.
TEST(PrefsSet, RefusesValuesThatAreNoNumbers) {
  for (const std::string value : {"high", "1 2", "1,5", "1e", "0x10", "1e999", "nan", "inf"}) {
    EXPECT_THROW(PrefsSet("score A " + value), boost::bad_lexical_cast) << value;
  }
  EXPECT_THROW(PrefsSet("stop_at_threshold_value infinity"), boost::bad_lexical_cast);
}

// Addresses are lower-cased, sorted and kept once. An address runs on to the first space after its
// "@", so "word a@x" stays whole, while "rest" has no "@" and is dropped. The million letters
// check that such a tail does no harm at any length.
TEST(PrefsSet, SplitsAddressesAtSpacesOnly) {
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"B@X  a@x b@x\r", {"a@x", "b@x"}},
      {"a@x,b@x c@x\td@x", {"a@x,b@x", "c@x\td@x"}},
      {"word a@x rest", {"word a@x"}},
      {"\"a b\"@x", {"\"a b\"@x"}},
      {"a@x " + std::string(1'000'000, 'b'), {"a@x"}},
      {"", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(PlainAddresses(PrefsSet("whitelist_to " + text).GetWhitelistTo()), expected);
  }
}

// Removal takes equal entries only: "*@x" doesn't remove b@x, though it would match it, and "*@Y"
// removes "*@y" but leaves "*@z". Removing c@x before it was added has no effect, and neither do
// the two removal lines for the "to" lists.
TEST(PrefsSet, AddsAndRemovesInLineOrder) {
  const PrefsSet prefs(R"(
    whitelist_from a@x b@x *@y *@z
    unwhitelist_from A@X *@x *@Y
    unblacklist_from c@x c?@x
    blacklist_from c@x d@x c?@x
    unblacklist_from d@x
    whitelist_to e@x
    unwhitelist_to e@x
    blacklist_to f@x
    unblacklist_to f@x)");
  EXPECT_THAT(PlainAddresses(prefs.GetWhitelistFrom()), ElementsAre("b@x"));
  EXPECT_THAT(PlainAddresses(prefs.GetBlacklistFrom()), ElementsAre("c@x"));
  EXPECT_THAT(PlainAddresses(prefs.GetWhitelistTo()), ElementsAre("e@x"));
  EXPECT_THAT(PlainAddresses(prefs.GetBlacklistTo()), ElementsAre("f@x"));
  EXPECT_EQ(Patterns(prefs.GetWhitelistFrom()).size(), 1);
  EXPECT_EQ(Patterns(prefs.GetBlacklistFrom()).size(), 1);
}

// Only "*" and "?" are special; braces, dots and backslashes stand for themselves. The last case
// has many stars and no "b", which would take a backtracking search without limits practically for
// ever.
TEST(PrefsSet, WildcardsMatchWholeAddresses) {
  const struct {
    std::string wildcard, address;
    bool expected;
  } cases[] = {
      {"*@Example.org", "a@example.org", true},
      {"*@example.org", "a@example-org", false},
      {"*@example.org", "a@example.org.evil", false},
      {"a?@x", "ab@x", true},
      {"a?@x", "a@x", false},
      {"a?@x", "bab@x", false},
      {"a{2}\\?@x", "a{2}\\b@x", true},
      {"a**b*b@*", "abb@", true},
      {"a*b?d*@*.x", "abbcd@y.x.x", true},
      {"a*b*b@x", "ab@x", false},
      {"*a*a*a*a*a*a*b*@x", std::string(100'000, 'a') + "@x", false},
  };
  for (const auto& [wildcard, address, expected] : cases) {
    EXPECT_EQ(WildcardMatches(wildcard, address), expected) << wildcard;
  }
}

TEST(PrefsSet, CompilesTheFilterWithoutRunningIt) {
  PrefsSet prefs;
  prefs.AssignFilter("error('run')");
  // The assignment above only compiled the script; its error appears when the result is loaded and
  // run.
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, Lua::LuaState("").Load(prefs.GetFilter(), nullptr));
  prefs.AssignFilter("");
  EXPECT_THAT(prefs.GetFilter(), IsEmpty());

  prefs.AssignFilter("x = 1");
  // A script that doesn't compile also clears the filter that was there before.
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, prefs.AssignFilter("x ="));
  EXPECT_THAT(prefs.GetFilter(), IsEmpty());
}

}  // namespace
}  // namespace ZazeDovo::Engine::EngineInterface
