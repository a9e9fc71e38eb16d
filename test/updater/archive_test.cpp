/*
 * Feeds Gunzip and TarManager sound, cut and altered input, packed partly by the support code and
 * partly by the system's tar command. Gunzip yields the tar archive as a string, and TarManager
 * finds the members in it by name. The payloads are views into that string, so it has to outlive
 * them.
 */
#include <boost/numeric/conversion/converter_policies.hpp>
#include <cstdlib>
#include <random>

#include "support/packagebuilder.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "updater/gunzip.h"
#include "updater/tarmanager.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using testing::Pair;

constexpr std::size_t kNoLimit = TarManager::kMaxArchiveSize;

// An archive of one member "c" with ten bytes, whose header has that text at that offset.
std::string Patched(std::size_t offset, std::string_view text) {
  // Overwrites in place, so that the length stays. A tar header has its size at 124, its time at
  // 136, its checksum at 148 and its magic at 257.
  return TarMember("c", "0123456789").replace(offset, text.size(), text) + kTarEnd;
}

TEST(Gunzip, ReadsWholeMembersAndNothingElse) {
  const std::string text(100'000, 'x');
  const std::string packed = Gzip(text);
  EXPECT_TRUE(Gunzip(packed + Gzip("") + Gzip("more"), kNoLimit) == text + "more");

  std::string badCrc = packed;
  // A gzip member ends in a CRC and a length of four bytes each, so this is the CRC's first byte.
  badCrc[packed.size() - 8] ^= 1;
  for (const auto& bad : {""s, "plain text"s, packed.substr(0, packed.size() - 1), badCrc,
                          packed + '\0', packed + "garbage"}) {
    EXPECT_THAT([&] { Gunzip(bad, kNoLimit); },
                testing::ThrowsMessage<std::exception>(StartsWith("gzip error")));
  }
}

TEST(Gunzip, StopsAtTheLimit) {
  const std::string packed = Gzip(std::string(100'000, 'x'));
  EXPECT_RAISES(VORN_OK, Gunzip(packed, 100'000));
  EXPECT_RAISES(VORN_E_UNEXPECTED, Gunzip(packed, 99'999));
  // The limit covers all members together: each has 100,000 bytes, but both make 200,000.
  EXPECT_RAISES(VORN_E_UNEXPECTED, Gunzip(packed + packed, 150'000));
}

TEST(TarManager, ReadsWhatTheTarCommandWrites) {
  const TempFolder folder;
  // With 191 characters it exceeds the name field of 100 bytes, so ustar splits it at the slash
  // into prefix and name.
  const std::string deepName = std::string(90, 'd') + "/" + std::string(100, 'f');
  // Looks like an end block but is payload: taken for the end, it would hide the members after it.
  const std::string block(512, '\0');
  folder.Write("empty", "");
  folder.Write("block", block);
  folder.Write("sub/text", "x");
  folder.Write(deepName, "deep");
  const auto tar = [&](const std::string& arguments) {
    EXPECT_EQ(std::system(("cd " + folder.Path() + " && tar -czf out " + arguments).c_str()), 0);
    return Gunzip(folder.Read("out"), kNoLimit);
  };

  const std::string ustar = tar("--format=ustar empty block sub " + deepName);
  EXPECT_THAT(TarManager(ustar).GetEntries(),
              ElementsAre(Pair("block", block), Pair(deepName, "deep"), Pair("empty", ""),
                          Pair("sub/", ""), Pair("sub/text", "x")));
  EXPECT_EQ(TarManager(tar("--format=v7 ./sub/text")).GetPayload("./sub/text"), "x");
  EXPECT_RAISES(VORN_E_UNSUPPORTED_FORMAT, TarManager(tar("--format=gnu empty")));
}

TEST(TarManager, TheLaterMemberWinsUpToTheFirstEndBlock) {
  const std::string archive = TarMember("a", "1") + TarMember("../a", "2") + TarMember("a", "3") +
                              std::string(512, '\0') + TarMember("a", "4");
  const TarManager members(archive);
  EXPECT_THAT(members.GetEntries(), ElementsAre(Pair("../a", "2"), Pair("a", "3")));
  EXPECT_RAISES(VORN_E_UNEXPECTED, members.GetPayload("A"));
}

TEST(TarManager, NumbersAreOctal) {
  for (const auto size : {"     12 x"sv, "0 0 12\0x"sv, "000000000012"sv}) {
    EXPECT_EQ(TarManager(Patched(124, size)).GetPayload("c"), "0123456789") << size;
  }
  // Once the magic is zeroed, the bad device number at 337 no longer matters. Octal 17777777777 is
  // 2^31 - 1, which still converts but runs past the archive's end.
  const struct {
    std::string archive;
    vorn_result expected;
  } cases[] = {
      {Patched(124, "1x"), VORN_E_UNEXPECTED},
      {Patched(124, "8"), VORN_E_UNEXPECTED},
      {Patched(124, "\x80"), VORN_E_UNEXPECTED},
      {Patched(108, "x"), VORN_E_UNEXPECTED},
      {Patched(337, "x"), VORN_E_UNEXPECTED},
      {Patched(337, "x").replace(257, 6, 6, '\0'), VORN_OK},
      {Patched(136,
               "777777777777"
               "1234567"),
       VORN_OK},
      {Patched(124, "17777777777"), VORN_E_UNEXPECTED},
  };
  for (const auto& test : cases) {
    EXPECT_RAISES(test.expected, TarManager{test.archive}) << &test - cases;
  }
  // These are 2^31, 2^32 + 10 and 2^36 - 1. Cut to 32 bits, the second would pass for the right
  // size, ten.
  for (const auto size : {"20000000000", "40000000012", "777777777777"}) {
    EXPECT_THROW(TarManager{Patched(124, size)}, boost::numeric::positive_overflow) << size;
  }
}

TEST(TarManager, CutOrDamagedArchivesNeverReachOutside) {
  const std::string archive =
      TarMember("a", std::string(513, 'a')) + TarMember("b", "b") + std::string(512, '\0');
  for (std::size_t size = 0; size < archive.size(); size += 7) {
    EXPECT_RAISES(VORN_E_UNEXPECTED, TarManager{archive.substr(0, size)}) << size;
  }
  std::mt19937 random(1);
  for (int round = 0; round < 500; ++round) {
    std::string damaged = archive;
    // Bytes 130 to 135 are the low end of the first member's size field.
    damaged[130 + random() % 6] = "01234567 x"[random() % 10];
    ResultOf([&] {
      const TarManager members(damaged);
      for (const auto& [name, payload] : members.GetEntries()) {
        EXPECT_LE(payload.data() - damaged.data() + payload.size(), damaged.size() - 512);
      }
    });
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
