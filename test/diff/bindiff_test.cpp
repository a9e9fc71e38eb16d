/*
 * Checks that BinDiff applies, refuses and creates diffs. Small helpers spell each command as a
 * text of bits, and MakeDiff packs them behind a 12-byte header, so tests can state exact
 * commands, broken ones included. Copies refer to the source through a running reference that
 * starts at 10240 and that commands move as they go. Other tests rely on Create and Apply undoing
 * each other on random and very long inputs.
 */
#include "diff/bindiff.h"

#include <algorithm>
#include <bitset>
#include <numeric>
#include <random>

#include "common/ascii.h"
#include "common/bytes.h"
#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Diff {
namespace {

// Commands are spelled here as texts of "0" and "1".
std::string Field(DWORD value, int bits) {
  // Keeps the lowest bits, highest first: Field(5, 8) is "00000101". With 0 bits the result is
  // empty.
  return std::bitset<32>(value).to_string().substr(32 - bits);
}

std::string Copy(const char* prefix, DWORD length, int lengthBits, DWORD operand, int bits) {
  // Lengths are stored less one, so 256 fits in 8 bits, and a length of 0 wraps to all ones in a
  // 32-bit field.
  return prefix + Field(length - 1, lengthBits) + Field(operand, bits);
}

std::string Add(std::string_view bytes, const char* prefix = "00", int lengthBits = 4) {
  std::string bits = prefix + Field(bytes.size() - 1, lengthBits);
  for (const BYTE byte : bytes) bits += Field(byte, 8);
  return bits;
}

// Has no operand: the copy begins at the reference itself.
std::string Sequential(DWORD length) { return Copy("11111", length, 8, 0, 0); }
std::string Absolute(DWORD position, DWORD length) {
  return Copy("1010", length, 16, position, 24);
}
std::string Base(DWORD base) { return "01111" + Field(base, 32); }
const std::string kEnd = "01110";

std::string MakeDiff(DWORD sourceSize, DWORD targetSize, std::string bits) {
  std::string diff = "\xFF\xD1\x05\0"s;
  AppendLittleEndian(diff, sourceSize);
  AppendLittleEndian(diff, targetSize);
  // Pads with zero bits to a whole byte; the first bit of each eight becomes the highest.
  bits.resize((bits.size() + 7) / 8 * 8, '0');
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    diff += static_cast<char>(std::bitset<8>(bits, i, 8).to_ulong());
  }
  return diff;
}

std::string RandomBytes(std::mt19937& random, std::size_t size, unsigned alphabet = 256) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() % alphabet);
  return bytes;
}

class BinDiffTest : public testing::Test {
 protected:
  std::string At(std::size_t position, std::size_t length) const {
    return m_source.substr(position, length);
  }

  std::mt19937 m_random{1};
  const std::string m_source = RandomBytes(m_random, 200'000);
};

TEST_F(BinDiffTest, AppliesEveryCommandForm) {
  const struct {
    std::string commands, expected;
  } cases[] = {
      {Add("a") + Add("b\xFF", "0100", 8) + Add("c", "0101", 16) + Add("d", "0110", 32),
       "ab\xFF"s + "cd"},
      {Copy("1000", 3, 8, 7, 8) + Copy("1011", 300, 16, 0, 8), At(10247, 303)},
      {Copy("1001", 3, 8, 30000, 16) + Copy("1100", 300, 16, 40, 16),
       At(30000, 3) + At(19803, 300)},
      {Copy("1101", 70000, 24, 5, 24) + Copy("1110", 2, 16, 199998, 32),
       At(5, 70000) + At(199998, 2)},
      {Sequential(4) + Add("xy") + Sequential(256), At(10240, 4) + "xy" + At(10246, 256)},
      {Absolute(20000, 9) + Sequential(5), At(20000, 9) + At(20000, 5)},
      {Absolute(10239, 9) + Copy("1001", 9, 8, 50, 16) + Sequential(5),
       At(10239, 9) + At(50, 9) + At(10240, 5)},
      {Add("x") + Base(100) + Sequential(2) + Absolute(1, 2), "x" + At(10340, 2) + At(101, 2)},
      {Base(-10u) + Absolute(15, 2), At(5, 2)},
      // Lengths of 0 move nothing but the reference, here so far that the position wraps.
      {Copy("11110", 0, 32, -1u, 32) + Add("", "0110", 32) + Add("xy") + Sequential(3) +
           Sequential(1),
       "xy" + At(1, 4)},
  };
  for (const auto& test : cases) {
    // The text after the end command must have no effect.
    const std::string diff = MakeDiff(m_source.size(), 100'000, test.commands + kEnd) + "ignored";
    EXPECT_TRUE(BinDiff::Apply(m_source, diff) == test.expected) << test.commands;
  }
}

void ExpectRefused(std::string_view source, const std::string& diff, int status) {
  const ScopedTrace trace;
  // Each refusal raises the same code, so the status that tells them apart is read from the trace.
  EXPECT_RAISES(VORN_E_FAIL, BinDiff::Apply(source, diff)) << Ascii::ToHex(diff);
  EXPECT_THAT(trace.Read(), HasSubstr("Diff apply error: " + std::to_string(status)))
      << Ascii::ToHex(diff);
}

TEST(BinDiff, RefusesBadDiffsAndTracesWhy) {
  const std::string source = "0123456789";
  const struct {
    std::string diff;
    int status;
  } cases[] = {
      {"", 1},
      {"\xFF\xD1\x05", 1},
      {MakeDiff(10, 0, kEnd).substr(0, 6), 1},
      {MakeDiff(10, 0, kEnd).substr(0, 11), 1},
      // A cut header is judged on the fields that it has.
      {MakeDiff(10, 0, kEnd).replace(3, 1, "\1").substr(0, 6), 4},
      {MakeDiff(9, 0, kEnd).substr(0, 10), 4},
      {MakeDiff(10, 9, Absolute(8, 3) + kEnd), 1},
      {MakeDiff(10, 0x7FFFFFFF, Copy("11110", -1u, 32, 2, 32) + kEnd), 1},
      {MakeDiff(10, 0x7FFFFFFF, "0110" + Field(-2u, 32) + kEnd), 1},
      {MakeDiff(10, 9, Copy("1001", 1, 8, 0, 16) + "0111"), 1},
      {MakeDiff(10, 0, kEnd).replace(3, 1, "\1"), 4},
      {MakeDiff(9, 0, kEnd), 4},
      {MakeDiff(11, 0, kEnd), 4},
      {MakeDiff(10, 2, Add("abc") + kEnd), 5},
      {MakeDiff(10, 3, Add("a") + Absolute(0, 3) + kEnd), 5},
      {MakeDiff(10, 0x80000000, kEnd), 6},
  };
  for (const auto& test : cases) ExpectRefused(source, test.diff, test.status);
}

// A copy goes in chunks of 1024 bytes, each checked against the source and then the target.
TEST(BinDiff, LongCopiesMeetTheirBoundsChunkByChunk) {
  const std::string source(1500, 'x');
  const struct {
    DWORD position, length, targetSize;
    int status;
  } cases[] = {
      {0, 2048, 500, 5},  {0, 2048, 1024, 1},  {0, 2048, 4096, 1},
      {0, 1500, 1024, 5}, {1000, 1024, 10, 1},
  };
  for (const auto& test : cases) {
    const std::string commands = Copy("11110", test.length, 32, test.position, 32) + kEnd;
    ExpectRefused(source, MakeDiff(source.size(), test.targetSize, commands), test.status);
  }
}

TEST_F(BinDiffTest, ADiffMayEndOnItsLastBitButNoEarlier) {
  const std::string commands = Add("ab") + Sequential(2) + kEnd;
  // The commands take 22, 13 and 5 bits, 40 in all, so no padding follows the end command and each
  // shorter prefix cuts into something needed.
  ASSERT_EQ(commands.size() % 8, 0u);
  const std::string diff = MakeDiff(m_source.size(), 4, commands);
  EXPECT_EQ(BinDiff::Apply(m_source, diff), "ab" + At(10242, 2));
  for (std::size_t size = 0; size < diff.size(); ++size) {
    EXPECT_RAISES(VORN_E_FAIL, BinDiff::Apply(m_source, diff.substr(0, size))) << size;
  }
}

TEST_F(BinDiffTest, NoiseNeverOutgrowsTheStatedSize) {
  for (int round = 0; round < 2000; ++round) {
    const std::string diff = MakeDiff(m_source.size(), 500, "") + RandomBytes(m_random, 40);
    // Most noise may be refused, and ResultOf takes the raise; the size is judged only when Apply
    // returns.
    ResultOf([&] { EXPECT_LE(BinDiff::Apply(m_source, diff).size(), 500u); });
  }
}

TEST(BinDiff, CreatesKnownBytes) {
  std::string counting(40, '\0');
  std::iota(counting.begin(), counting.end(), 0);
  const struct {
    std::string source, target, expected;
  } cases[] = {
      {"", "", "ffd10500000000000000000070"},
      {"", "abc", "ffd1050000000000030000000985898dc0"},
      {counting.substr(0, 16), counting.substr(0, 16), "ffd10500100000001000000090f0000700"},
      {"xyzy", "y", "ffd1050004000000010000009000001700"},
      {counting, counting.substr(20) + counting.substr(0, 20),
       "ffd1050028000000280000009130014913000070"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Ascii::ToHex(BinDiff::Create(test.source, test.target)), test.expected);
  }
}

TEST_F(BinDiffTest, CreatesTheFirstFormThatFits) {
  const std::string target = At(10240, 256) + At(10500, 20) + At(10600, 257) + At(1000, 30) +
                             At(50000, 300) + At(100, 65536) + At(130000, 65537);
  // After the third copy the reference is 10857, so 16-bit operands count from 617: 1000 gives 383
  // and, as that copy does not move the reference, 50000 gives 49383. Position 100 then lies too
  // far back and needs the absolute form. A length of 65536 still fits 16 bits, 65537 does not.
  const std::string commands = Sequential(256) + Copy("1000", 20, 8, 4, 8) +
                               Copy("1011", 257, 16, 80, 8) + Copy("1001", 30, 8, 383, 16) +
                               Copy("1100", 300, 16, 49383, 16) + Absolute(100, 65536) +
                               Copy("1101", 65537, 24, 130000, 24) + kEnd;
  EXPECT_EQ(Ascii::ToHex(BinDiff::Create(m_source, target)),
            Ascii::ToHex(MakeDiff(m_source.size(), target.size(), commands)));
}

TEST(BinDiff, RandomEditsComeBack) {
  std::mt19937 random(2);
  for (int round = 0; round < 120; ++round) {
    const unsigned alphabet = std::array{1, 2, 20, 256}[round % 4];
    // Only early rounds with the larger alphabets use long texts; one or two distinct bytes make
    // nearly every position a candidate match.
    const std::size_t limit = alphabet > 2 && round < 20 ? 100'000 : 1000;
    const std::string source = RandomBytes(random, random() % limit, alphabet);
    std::string target;
    for (int piece = random() % 12; piece > 0; --piece) {
      // May equal the source size, where substr returns an empty piece, so an empty source works
      // too.
      const std::size_t position = random() % (source.size() + 1);
      target += source.substr(position, random() % (piece % 2 ? 300 : limit));
      target += RandomBytes(random, random() % (piece % 3 ? 4 : 400), alphabet);
    }
    // Comparing inside ASSERT_TRUE keeps a failure from printing both long texts.
    ASSERT_TRUE(BinDiff::Apply(source, BinDiff::Create(source, target)) == target) << round;
  }
}

// Comparing every candidate to its end would take many minutes here, and the first copy is too
// long for a length field of 24 bits.
TEST(BinDiff, LongRunsComeBackQuickly) {
  // The length is 16,777,217; stored less one it is 2^24, which needs 25 bits.
  const std::string run((1 << 24) + 1, 'a');
  const std::string source = run + "and then some text";
  const std::string target = run + "!and then some text" + run.substr(0, 100'000);
  const std::string diff = BinDiff::Create(source, target);
  // The target exceeds 16 million bytes, so a diff this small must consist of a few long copies.
  EXPECT_LT(diff.size(), 50u);
  EXPECT_TRUE(BinDiff::Apply(source, diff) == target);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Diff
