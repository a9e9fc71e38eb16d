#include <array>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "common/clibrary.h"
#include "common/sanitizers.h"
#include "engineinterface/clibraryinterposer.h"
#include "engineinterface/host.h"
#include "support/tempfolder.h"
#include "support/threads.h"

namespace ZazeDovo::Engine {
namespace {

using namespace std::chrono_literals;

// A zone whose offset is no whole hour, before anything reads the zone.
const bool zoneSet = [] {
  setenv("TZ", "<+0545>-05:45", 1);
  tzset();
  return true;
}();

constexpr std::string_view kMessage = "Subject: hello\r\n\r\nhello\r\n";

// Every scan calls what a rule set may call of Lua's libraries that reaches the C library.
std::vector<RuleSetFolder::File> ClockAndDiceRules() {
  return {{"rules", "rules.lua", R"(Rule{name = "SANE", group = "custom", score = 1})"},
          {"script", "filter.lua", "-- Empty."},
          {"script", "main.lua", R"(
            function main(context)
              math.randomseed(os.time())
              local draw = math.random(1, 6) + math.random(3) + math.random()
              local date = os.date("%Y-%m-%d %H:%M:%S %Z") .. os.date("!%c")
              local noon = os.time(os.date("*t", os.time{year = 2020, month = 2, day = 29}))
              os.setlocale()
              if draw >= 2 and draw < 10 and #date > 20 and noon then context:Fire("SANE") end
            end)"},
          {"script", "phish.lua", "function isphishex(context) return false end"}};
}

std::string ScanAndAskTheRulesVersion() {
  vorn_version_info_t version{};
  const vorn_result result = vorn_prefs_get_rules_version(nullptr, &version);
  return ScopedScanner().Scan(kMessage) + (result == VORN_OK ? "" : Failure(result));
}

// Children forked while other threads are inside the C library find its locks free, with the
// trace on and a rule set that draws numbers and reads the clock.
TEST(CLibraryForks, ChildrenForkedWhileScansCallTheCLibraryFinish) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "The sanitizer's allocator keeps locks that a fork does not reset, and four "
                    "threads that scan hold them often.";
  }
  const TempFolder traces;
  RuleSetFolder folder;
  folder.AddComponent("core", 1, ClockAndDiceRules(), "date = '2001-09-09 01:46:40'");
  folder.WriteIndex();
  const ScopedEngine engine(
      folder, "trace = 1, tracePath = [[" + traces.Path() + "]], " + ConfigPath(folder));
  const std::string expected = ScanAndAskTheRulesVersion();
  ASSERT_EQ(expected, "SANE 1, total 1");

  std::atomic<bool> stop = false;
  std::vector<std::jthread> scanners;
  for (int thread = 0; thread < 4; ++thread) {
    scanners.emplace_back([&] {
      while (!stop) EXPECT_EQ(ScanAndAskTheRulesVersion(), expected);
    });
  }
  constexpr int kForks = 8;
  const int forksInsideBefore = ForksWhileAThreadWasInsideTheCLibrary();
  for (int fork = 0; fork < kForks; ++fork) {
    // The thread may have left by the time of the fork, whose child must finish all the same.
    WaitUntil([] { return ThreadsInsideTheCLibrary() > 0; }, 200ms);
    EXPECT_EQ(RunInChild([&] { return ScanAndAskTheRulesVersion() == expected; }, 10s),
              ChildEnd::Succeeded)
        << "fork " << fork;
  }
  stop = true;
  EXPECT_GT(ForksWhileAThreadWasInsideTheCLibrary() - forksInsideBefore, 0)
      << "None of the " << kForks << " forks came while a thread was inside the C library.";
}

// The HTTP library's TLS reads the zone outside the engine's lock, on a thread marked for it. A
// child forked meanwhile keeps the offset that it last read, rather than wait for good for the
// zone's lock in its trace.
TEST(CLibraryForks, AChildForkedWhileAThreadReadsTheZoneOutsideTheLockKeepsItsOffset) {
  ASSERT_TRUE(zoneSet);
  constexpr long kOffset = 5 * 3600 + 45 * 60;
  const std::time_t now = std::time(nullptr);
  ASSERT_EQ(Common::GetZoneOffset(now), kOffset);
  std::atomic<bool> stop = false;
  const std::jthread reader([&] {
    const Common::ZoneReadsOutsideTheMutex marked;
    std::tm local{};
    while (!stop) localtime_r(&now, &local);  // The C library's gmtime_r takes the same lock.
  });
  const int forksInsideBefore = ForksWhileAThreadWasInsideTheCLibrary();
  for (int round = 1; round <= 4; ++round) {
    WaitUntil([] { return ThreadsInsideTheCLibrary() > 0; }, 1s);
    const std::time_t later = now + round * 15 * 60;
    EXPECT_EQ(RunInChild([&] { return Common::GetZoneOffset(later) == kOffset; }, 10s),
              ChildEnd::Succeeded)
        << "round " << round;
  }
  stop = true;
  EXPECT_GT(ForksWhileAThreadWasInsideTheCLibrary() - forksInsideBefore, 0);
}

// Formatted without the C library's zone functions, and the same as they give.
TEST(CLibraryForks, TraceLinesBeginWithTheLocalTime) {
  ASSERT_TRUE(zoneSet);
  const TempFolder traces;
  RuleSetFolder folder(SampleRules());
  const auto format = [](std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    std::array<char, 32> text{};
    return std::string(text.data(),
                       std::strftime(text.data(), text.size(), "%d/%m/%y %H:%M:%S ", &local));
  };
  const std::time_t before = std::time(nullptr);
  {
    const ScopedEngine engine(
        folder, "trace = 1, tracePath = [[" + traces.Path() + "]], " + ConfigPath(folder));
  }
  const std::time_t after = std::time(nullptr);
  const auto files = traces.List();
  ASSERT_THAT(files, Not(IsEmpty()));
  const std::string lines = traces.Read(files.front());
  const std::string first = lines.substr(0, lines.find(' ', lines.find(' ') + 1) + 1);
  EXPECT_THAT(first, testing::AnyOf(format(before), format(after)));
}

}  // namespace
}  // namespace ZazeDovo::Engine
