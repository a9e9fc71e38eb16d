/*
 * Checks how an address field is split into mailboxes by flattening the parsed list into one
 * string. Text that ends inside an open quote, comment or angle bracket still gives a mailbox, but
 * an invalid one, while missing halves of an address alone do not make it invalid.
 */
#include "mime/address.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::Mime {
namespace {

// "[name|address]" for each mailbox, with "!" after an invalid one.
std::string Outline(std::string_view text, std::string_view fieldName = "To") {
  // Stays empty when no mailbox is reported, unlike "[|@]", which is a mailbox with neither name
  // nor address.
  std::string outline;
  AddressList({fieldName, text}).ForEachMailbox([&](const Mailbox& mailbox) {
    outline += '[' + std::string(mailbox.displayName) + '|' + mailbox.GetAddress() + ']';
    if (!mailbox.isValid) outline += '!';
  });
  return outline;
}

TEST(AddressList, ReadsMailboxes) {
  const struct {
    std::string_view text, outline;
  } cases[] = {
      {" ,, (only a comment), ", ""},
      {"A@B.c,  Jo  Q. Doe <j@d> ", "[|A@B.c][Jo  Q. Doe|j@d]"},
      {R"("Doe, \"J\"" <j@d>, "a" "b" <c@d>)", R"([Doe, \"J\"|j@d]["a" "b"|c@d])"},
      {"Jo\n\t Doe\n <j@d>", "[Jo Doe|j@d]"},
      {"j@d (Jo, (nested) <x@y>), (a) Jo (b) < j (c) . k @ d > e", "[|j@d][Jo|j.k@d]"},
      {"<@r1,@r2:j@d>, <a,b@c>", "[|j@d][|a,b@c]"},
      {R"("a@b"@c, a@b@c, "a@b")", R"([|"a@b"@c][|a@b@c][|"a@b"@])"},
      {"<>, no address, @d", "[|@][|no address@][|@d]"},
      {"=?utf-8?Q?Doe,_J?= <j@d>", "[=?utf-8?Q?Doe,_J?=|j@d]"},
      {"j@[IPv6:::1]", "[|j@[IPv6:::1]]"},
      {"a@b, \"open <c@d>, e@f", "[|a@b][|\"open <c@d>, e@f@]!"},
      {"a@b (open, c@d", "[|a@b]!"},
      {"Jo <a@b", "[Jo|a@b]!"},
  };
  for (const auto& [text, outline] : cases) EXPECT_EQ(Outline(text), outline) << text;
}

TEST(AddressList, GroupsGiveTheirMembers) {
  // Group names vanish, and an empty group adds nothing. Inside a group a further colon belongs to
  // the display name, as in "C: D".
  EXPECT_EQ(Outline("Team: a@b, C: D <c@d>;, none:; Next: e@f"), "[|a@b][C: D|c@d][|e@f]");
  // A From field has no groups here, so the colon and semicolon stay in the name.
  EXPECT_EQ(Outline("Re: you; me <a@b>", "From"), "[Re: you; me|a@b]");
}

}  // namespace
}  // namespace ZazeDovo::Engine::Mime
