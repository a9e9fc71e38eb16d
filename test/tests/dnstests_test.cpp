/*
 * Checks the two rule tests that ask DNS, and the codec that phishing zones use for their
 * patterns. Encode builds what the codec must decode, and Damage spoils single symbols to show
 * what the codec notices. The DNS tests get their answers from Serve, which looks names up in a
 * map and notes each query, so they can check what was asked, in which order, and where the search
 * stopped. Expected errors stand in the same tables as hits and misses.
 */
#include <cstdlib>
#include <map>

#include "common/bytes.h"
#include "tests/isphishcodec.h"
#include "tests/isphishtest.h"
#include "tests/rbltest.h"
#include "tests/ruletesting.h"

namespace ZazeDovo::Engine::Tests {
namespace {

using Records = std::vector<std::string>;
using testing::Optional;

// What the publisher of a phishing zone does.
std::string Encode(std::string text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  const std::uint32_t key = length * IsPhishCodec::kLengthMultiplier;
  // Taken before the padding, so the checksum covers only the real characters.
  const DWORD crc = Crc32(text);
  // Pads with NULs to whole blocks of four: 5 characters become 8, and 8 stay 8.
  text.resize((text.size() + 3) / 4 * 4);

  std::string symbols;
  std::uint32_t previous = key & 0xFFFFFFF;
  for (std::size_t k = 0; k < text.size() / 4; ++k) {
    std::uint32_t block = 0;
    // Four characters of 7 bits fill 28 bits, so the text must be ASCII: a higher bit would run
    // into the next character.
    for (std::size_t i = 0; i < 4; ++i) block |= text[4 * k + i] << (7 * i);
    // The first group's spare byte holds the length: blocks in the low six bits, mixed with the
    // key's top four, and the remainder above them. Length 13 gives 3 and 1, thus 3 | 1 << 6 = 67
    // before the mixing.
    std::uint64_t spare = ((length / 4 % 64) ^ (key >> 28)) | (length % 4) << 6;
    // Groups 1 to 4 carry the checksum, lowest byte first; later ones carry zero. A text of one
    // block has no checksum.
    if (k > 0) spare = k <= 4 ? static_cast<BYTE>(crc >> (8 * (k - 1))) : 0;
    // Each block is mixed with the plain block before it, the first with the key, so a wrong
    // symbol also spoils the blocks that follow.
    const std::uint64_t group = (block ^ std::exchange(previous, block)) | spare << 28;
    for (int i = 0; i < 6; ++i) symbols += IsPhishCodec::kSymbols[group >> (6 * i) & 63];
  }
  return symbols;
}

std::string Damage(std::string symbols, std::size_t position) {
  // Swaps the symbol with its neighbour in the alphabet, which flips the lowest of its six bits.
  // The symbol must be in the alphabet.
  symbols[position] = IsPhishCodec::kSymbols[IsPhishCodec::kSymbols.find(symbols[position]) ^ 1];
  return symbols;
}

TEST(IsPhishCodec, DecodesTextsOfEveryLength) {
  // This text does not come from Encode, so a mistake that Encode and the decoder share would
  // still show.
  EXPECT_THAT(IsPhishCodec::DecodeRegEx("gOEoXBCev7YreQzSR4"),
              Optional(ElementsAre("login", "\\.php$")));
  // A NUL separates patterns, so one at the end leaves an empty last pattern.
  EXPECT_THAT(IsPhishCodec::DecodeRegEx(Encode("a\0b\0"s)), Optional(ElementsAre("a", "b", "")));
  std::string text;
  for (int i = 0; i < 300; ++i) {
    // Runs from 127 down to 1 and starts again, so no NUL splits the text. From 256 characters on,
    // the block count exceeds its six bits.
    text += static_cast<char>(127 - i % 127);
    EXPECT_THAT(IsPhishCodec::DecodeRegEx(Encode(text) + "extra"), Optional(ElementsAre(text)));
  }
}

TEST(IsPhishCodec, ChecksTheCountAndAsMuchOfTheCrcAsFits) {
  // 24 characters make six groups: the length, four bytes of checksum, and one group whose spare
  // byte is zero. The last symbol holds only bits of that spare byte, so damage there goes
  // unnoticed.
  const std::string symbols = Encode("twenty-four characters..");
  for (std::size_t position = 0; position + 1 < symbols.size(); ++position) {
    EXPECT_FALSE(IsPhishCodec::DecodeRegEx(Damage(symbols, position))) << position;
  }
  EXPECT_TRUE(IsPhishCodec::DecodeRegEx(Damage(symbols, symbols.size() - 1)));
  EXPECT_FALSE(IsPhishCodec::DecodeRegEx(symbols.substr(0, 5)));

  // With one block there is no checksum, so a changed character passes. Position 5 holds bits of
  // the length, and a change there is noticed.
  EXPECT_TRUE(IsPhishCodec::DecodeRegEx(Damage(Encode("abcd"), 0)));
  EXPECT_FALSE(IsPhishCodec::DecodeRegEx(Damage(Encode("abcd"), 5)));
  const std::string rest = Encode("abcd").substr(1);
  EXPECT_EQ(IsPhishCodec::DecodeRegEx("\xFF" + rest), IsPhishCodec::DecodeRegEx("A" + rest));
}

TEST(IsPhishCodec, JoinsRecordsInTheOrderOfTheirSignedFirstBytes) {
  const std::string symbols = Encode("four records");
  // Two bytes precede each part, and only the first decides the order: as a signed char 0x80 is
  // -128 and comes before '0'. The two records with '1' keep their given order, though 'z' is
  // above 'a'.
  const Records records = {"1z" + symbols.substr(5, 4), "1a" + symbols.substr(9),
                           "0-" + symbols.substr(2, 3), "\x80-" + symbols.substr(0, 2)};
  EXPECT_THAT(IsPhishCodec::DecodeRegEx(records), Optional(ElementsAre("four records")));
  EXPECT_FALSE(IsPhishCodec::DecodeRegEx(Records()));

  const ScopedTrace trace;
  // A record with nothing after its two bytes spoils the whole answer, even beside a complete one.
  EXPECT_FALSE(IsPhishCodec::DecodeRegEx(Records{"0-" + symbols, "1-"}));
  EXPECT_THAT(trace.Read(), EndsWith("std::exception: basic_string::at\n"));
}

class DnsTests : public RuleTest {
 protected:
  template <class Record>
  Resolver<Record> Serve(const std::map<std::string, std::vector<Record>>& zone) {
    // The resolver copies the zone but keeps a pointer to the fixture, so it must not outlive the
    // test.
    return [this, zone](const std::string& name) {
      m_queries.push_back(name);
      if (name.starts_with("broken")) Raise(VORN_E_DNS_NO_DATA);
      return zone.contains(name) ? zone.at(name) : std::vector<Record>();
    };
  }

  std::vector<std::string> m_queries;
};

TEST_F(DnsTests, RblNeedsOneAnswerWithEveryBitOfTheMask) {
  const RblTest test(Serve<std::uint32_t>({{"a.z", {2, 4}}, {"b.z", {6}}}));
  const auto mask = [](const std::string& number) {
    return FromLua("{rbl = 'z', mask = " + number + "}");
  };
  // No single answer for a.z has both bits, as 2 and 4 do not add up; b.z has them in 6. The
  // search ends there, so c is not asked, and the name with a NUL is passed over without a query.
  Expect(test, {{mask("6"), StringSet{"c", "b", "a", "1.2.3.4", "a.example\0"s}, kHit}});
  EXPECT_THAT(m_queries, ElementsAre("1.2.3.4.z", "a.z", "b.z"));

  // A fraction is cut off, so 4.9 asks for 4. Mask 0 accepts any answer, but there must be one: c
  // has none.
  Expect(test, {{mask("4.9"), StringSet{"a"}, kHit},
                {mask("6"), StringSet{"a"}, kMiss},
                {mask("0"), StringSet{"a"}, kHit},
                {mask("0"), StringSet{"c"}, kMiss},
                {mask("1"), StringSet{"a", "broken"}, VORN_E_DNS_NO_DATA},
                {mask("0/0"), StringSet{"a"}, VORN_E_UNEXPECTED},
                {FromLua("{mask = 2}"), StringSet(), VORN_E_UNEXPECTED},
                {mask("2"), FromLua("{'a'}"), kBadGet},
                {"z", StringSet(), kBadGet}});
}

TEST_F(DnsTests, PhishSearchesEachDomainsUrisForItsOwnPatterns) {
  const IsPhishTest test(Serve<std::string>({{"a.z", {"0-" + Encode("login\0pay"s)}},
                                             {"all.z", {"0-" + Encode("never\0"s)}},
                                             {"bad.z", {"0-" + Encode("login\0("s)}},
                                             {"noise.z", {"0-v=spf1"}}}));
  const Variant params = FromLua("{rbl = 'z'}");
  // The domains are taken in order, and a hit on a ends the search before b is asked.
  Expect(test, {{params, FromLua("{b = {'login'}, a = {'/home', '/pay/now'}}"), kHit}});
  EXPECT_THAT(m_queries, ElementsAre("a.z"));

  // The pattern "login" belongs to a alone, so b's URI misses. Patterns are compiled as they are
  // reached: '/login' hits before "(" is compiled, while '/home' gets as far as "(" and raises.
  // Without decodable patterns the URIs are not read, so 5 merely misses.
  Expect(test, {{params, FromLua("{a = {'/home'}, b = {'/login'}}"), kMiss},
                {params, FromLua("{all = {'/home'}}"), kHit},
                {params, VariantMap{{"a", Lines({"/home", "/pay/now"})}}, kHit},
                {params, FromLua("{bad = {'/login'}}"), kHit},
                {params, FromLua("{bad = {'/home', '/login'}}"), VORN_E_REGEX_COMPILE(14)},
                {params, FromLua("{noise = 5}"), kMiss},
                {params, FromLua("{a = 5}"), kBadGet}});
}

TEST_F(DnsTests, PhishWithoutTextRecordsOnlyChecksItsInputAndLeavesRandAlone) {
  std::srand(7);
  const int next = std::rand();
  // Seeding again restarts the sequence, so a single call of rand by the test would make the last
  // comparison fail.
  std::srand(7);
  const Variant params = FromLua("{rbl = 'z'}");
  Expect(IsPhishTest(), {{params, FromLua("{a = {'/login'}}"), kMiss},
                         {params, StringSet{"a"}, kBadGet},
                         {FromLua("{}"), 5, VORN_E_UNEXPECTED}});
  EXPECT_EQ(std::rand(), next);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Tests
