#include "ruleset/ipv4blacklist.h"

#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

TEST(IPv4BlackList, GivesTheMaskOfTheLastRangeThatBeginsAtOrBelowTheAddress) {
  const std::string file = IPv4ListFile({{"1.0.0.0", "1.255.255.255", 1},
                                         {"1.2.0.0", "1.2.0.255", 2},
                                         {"10.0.0.0", "10.0.0.255", 3},
                                         {"10.0.0.0", "10.0.0.255", 5},
                                         {"200.0.0.0", "255.255.255.255", 0x80000000}});
  const IPv4BlackList list(file);
  const struct {
    const char* address;
    DWORD mask;
  } cases[] = {
      {"0.255.255.255", 0}, {"1.0.0.0", 1},    {"1.2.0.7", 2},   {"1.3.0.0", 0},
      {"10.0.0.0", 5},      {"10.0.0.255", 5}, {"10.0.1.0", 0},  {"255.255.255.254", 0x80000000},
      {"10.1", 5},          {"0x0a.0.0.1", 5}, {"010.0.0.1", 0},
  };
  for (const auto& [address, mask] : cases) EXPECT_EQ(list.GetMask(address), mask) << address;

  for (const char* text : {"255.255.255.255", "256.1.1.1", "008.1.1.1", "abc", ""}) {
    EXPECT_EQ(list.TryGetMask(text), std::nullopt) << text;
    EXPECT_RAISES(VORN_E_UNEXPECTED, list.GetMask(text)) << text;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
