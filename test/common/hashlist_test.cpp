/*
 * Builds hash list files in memory and checks how ImmutableHashList finds keys in them and which
 * files it refuses. `Header` writes the fixed start, and a test appends either sorted hash values
 * or table slots followed by their states. The hash functions are pinned to literal results in a
 * test of their own, because the sorted lists are filled with the same functions that later look
 * the keys up.
 */
#include <algorithm>

#include "common/hashtypes.h"
#include "common/immutablehashlist.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Common::Containers {
namespace {

constexpr DWORD kSha1 = 0, kBitJumble = 1, kLookup32 = 2, kLookup64 = 3;
constexpr DWORD kArray = 0, kTable = 1;

std::string Header(DWORD count, DWORD algorithm, DWORD layout) {
  // Two literals, because `\0` followed by `01` inside one would be read as the single octal
  // escape `\001`. The name takes 9 bytes, the version 3 and the fields 12, which makes a header
  // of 24 bytes.
  std::string header = "QzHashes\0"s + "01\0"s;
  for (const DWORD field : {count, algorithm, layout}) AppendLittleEndian(header, field);
  return header;
}

template <class Value>
std::string BytesOf(const Value& value) {
  return {reinterpret_cast<const char*>(&value), sizeof(value)};
}

template <class HashT>
void ExpectSortedArrayFindsItsKeys(DWORD algorithm) {
  std::vector<typename HashT::Value> values;
  for (int key = 1000; key < 1100; key += 2) values.push_back(HashT::Of(std::to_string(key)));
  std::sort(values.begin(), values.end());
  std::string file = Header(50, algorithm, kArray);
  for (const auto& value : values) file += BytesOf(value);

  const ImmutableHashList list(file);
  for (int key = 1000; key < 1100; ++key) {
    EXPECT_EQ(list.Exists(std::to_string(key)), key % 2 == 0) << algorithm << ' ' << key;
  }
}

TEST(HashTypes, GivePublishedValues) {
  EXPECT_EQ(BitJumbleHash::Of("abcd"), 0x2AA29195u);
  EXPECT_EQ(BitJumbleHash::Of("\xFF\0\0\0"sv), 0xF000F000u);
  EXPECT_EQ(Lookup32Hash::Of(""), 0xDEADBEEFu);
  EXPECT_EQ(Lookup32Hash::Of("Four score and seven years ago"), 0x17770551u);
  EXPECT_EQ(Lookup64Hash::Of("Four score and seven years ago"), 0xCE7226E617770551u);
  EXPECT_EQ(Sha1("abc").GetHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1({}).GetHex(Ascii::HexCase::Upper), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_RAISES(VORN_E_UNEXPECTED, BitJumbleHash::Of("abc"));
  EXPECT_RAISES(VORN_E_UNEXPECTED, Lookup32Hash::Of({}));
}

TEST(HashList, SortedArraysFindExactlyTheirKeys) {
  ExpectSortedArrayFindsItsKeys<Sha1Hash>(kSha1);
  ExpectSortedArrayFindsItsKeys<BitJumbleHash>(kBitJumble);
  ExpectSortedArrayFindsItsKeys<Lookup32Hash>(kLookup32);
  ExpectSortedArrayFindsItsKeys<Lookup64Hash>(kLookup64);
  // BitJumbleHash refuses a text that is not four bytes long, so an empty list has to answer
  // before it hashes the key.
  EXPECT_FALSE(ImmutableHashList(Header(0, kBitJumble, kArray)).Exists("not four bytes"));
}

TEST(HashList, TableProbesFromTheHomeSlotAndWraps) {
  // The digest of "abc" ends in 0x9D, so its home among four slots is slot 2.
  const std::string key(Sha1("abc").GetBytes());
  const std::string other(Sha1::kSize, 'x');
  // `states` holds two bits for each slot, with slot 0 in the lowest pair: 00 is empty and 01 is
  // in use.
  const auto exists = [](const std::string& slots, char states) {
    return ImmutableHashList(Header(4, kSha1, kTable) + slots + states).Exists("abc");
  };
  EXPECT_TRUE(exists(other + other + key + other, 0b00'01'00'00));
  // The search starts at slot 2, passes its 11 and the foreign digest in slot 3, and wraps to slot
  // 0. In the next case slot 3 is empty and ends the search before slot 0 is reached.
  EXPECT_TRUE(exists(key + other + other + other, 0b01'11'00'01));
  EXPECT_FALSE(exists(key + other + other + other, 0b00'01'00'01)) << "behind an empty slot";
  EXPECT_FALSE(exists(other + other + key + key, 0b01'10'00'00)) << "behind its removed self";
  EXPECT_RAISES(VORN_E_HASH_TABLE_FULL, exists(other + other + other + other, 0b01'01'01'01));
}

TEST(HashList, DamagedFilesAreRefused) {
  // Five slots are rounded up to eight: 8 * 4 bytes and 16 state bits make the 34 bytes of the
  // accepted first case. The count 0x40000001 times 4 would wrap to 4 in 32 bits, just the length
  // of "wrap", and 0x80000001 has no higher power of two in 32 bits.
  const struct {
    std::string file;
    vorn_result expected;
  } cases[] = {
      {Header(5, kLookup32, kTable) + std::string(34, '\0'), VORN_OK},
      {Header(5, kLookup32, kTable) + std::string(33, '\0'), VORN_E_HASH_LIST_MALFORMED},
      {Header(0, kSha1, kArray).substr(0, 23), VORN_E_UNEXPECTED},
      {Header(0, kSha1, kArray).replace(8, 1, "!"), VORN_E_HASH_LIST_MALFORMED},
      {Header(0, kSha1, kArray).replace(10, 1, "2"), VORN_E_HASH_LIST_MALFORMED},
      {Header(0, 4, kArray), VORN_E_HASH_LIST_MALFORMED},
      {Header(0, kSha1, 2), VORN_E_HASH_LIST_MALFORMED},
      {Header(0, kSha1, kTable), VORN_E_HASH_LIST_MALFORMED},
      {Header(0x40000001, kLookup32, kArray) + "wrap", VORN_E_HASH_LIST_MALFORMED},
      {Header(0x80000001, kLookup32, kTable), VORN_E_INVALID_ARGUMENT},
  };
  for (const auto& test : cases) {
    EXPECT_RAISES(test.expected, ImmutableHashList{test.file}) << Ascii::ToHex(test.file);
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common::Containers
