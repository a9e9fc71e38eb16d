#include "updater/updaterequest.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

TEST(UpdateRequest, ListsVersionsAndFailures) {
  EXPECT_EQ(BuildQuery("a&b c", {}, {}, {}), "?c=a&b c&v=2.2.0.9309");
  EXPECT_EQ(BuildQuery("stable", {{"core", 12}, {"alpha", -7}},
                       {{"alpha", VORN_E_UPDATE_APPLY}, {"beta", VORN_E_HASH_TABLE_FULL}},
                       {.keepAlive = false}),
            "?c=stable&alpha=-7&core=12&v=2.2.0.9309&uf=alpha,80052158,beta,8004221&ka=0");
  EXPECT_EQ(BuildQuery("stable", {{"core", 12}}, {}, {.full = true}),
            "?c=stable&core=0&v=2.2.0.9309");
}

TEST(UpdateRequest, NoComponentNameCanSpoilTheQuery) {
  const ComponentFailures failures = {{"a&b#,\n\xFF", 1}, {std::string(100'000, 'l'), 2}, {"z", 3}};
  EXPECT_EQ(BuildQuery("", {{"A-z.0_~ =%", 1}}, failures, {}),
            "?c=&A-z.0_~%20%3D%25=1&v=2.2.0.9309&uf=a%26b%23%2C%0A%FF,1,z,3");
}

TEST(UpdateRequest, PasswordsAreHidden) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://host:8/path", "https://host:8/path"},
      {"https://user:secret@host/path", "https://***@host/path"},
      {"socks5://user:s@e/c?r#et@host", "socks5://***@host"},
      {"user:secret@host:3128", "***@host:3128"},
      {"user:se://cret@host", "***@host"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(HideUserInfo(address), shown);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
