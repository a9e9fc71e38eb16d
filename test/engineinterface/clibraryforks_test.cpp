#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "common/clibrary.h"
#include "common/numeric.h"
#include "common/sanitizers.h"
#include "engineinterface/clibraryinterposer.h"
#include "engineinterface/host.h"
#include "http/useragent.h"
#include "support/httpserver.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "vorncore/updater.h"

namespace ZazeDovo::Engine {
namespace {

using namespace std::chrono_literals;

// A zone whose offset is no whole hour, before anything reads the zone.
constexpr long kZoneOffset = 5 * 3600 + 45 * 60;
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

// The offset from UTC of the last trace line in the file, against `now`, to the minute. It reads
// the stamp without the C library's zone functions, which may wait for good in a child.
std::optional<long> OffsetOfLastLine(const std::string& lines, std::time_t now) {
  const std::size_t start = lines.rfind('\n', lines.size() - 2) + 1;
  unsigned day, month, year, hours, minutes, seconds;
  if (std::sscanf(lines.c_str() + start, "%2u/%2u/%2u %2u:%2u:%2u", &day, &month, &year, &hours,
                  &minutes, &seconds) != 6) {
    return std::nullopt;
  }
  using namespace std::chrono;
  const sys_seconds stamp = sys_days(std::chrono::year(2000 + year) / month / day) + hours * 1h +
                            minutes * 1min + seconds * 1s;
  return std::lround((stamp.time_since_epoch().count() - now) / 60.0) * 60;
}

// The library's updater connects to a port whose handshakes hang, so that the library's trace and
// fork handlers are those under test. The HTTP library's TLS would read the zone on that thread,
// outside the engine's lock. A child forked meanwhile on another thread may find the zone's lock
// held for good: it keeps the offset that its trace last read, and its trace lines wait neither for
// the zone nor for the engine's lock, which a thread of its own may hold while it waits for the
// zone in os.date.
class ForkWhileTheUpdaterConnects : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zoneSet);
    m_folder.AddComponent("core", 1, ClockAndDiceRules(), "date = '2001-09-09 01:46:40'");
    m_folder.WriteIndex();
    m_engine.emplace(m_folder, "trace = 1, sockConnTimeout = " + std::to_string(kTestWait.count()) +
                                   ", tracePath = [[" + m_traces.Path() + "]], " +
                                   ConfigPath(m_folder));
    m_listener.Hold();
    ASSERT_EQ(vorn_updater_initialize(nullptr, m_listener.GetUri("/zo").c_str(), "stable",
                                      m_folder.GetRoot().c_str(), VORN_UPDATE_MODE_PERIODIC_SERVICE,
                                      nullptr, nullptr, m_folder.GetConfigFolder().c_str()),
              VORN_UPDATER_OK);
    ASSERT_EQ(vorn_updater_start_server(nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              VORN_UPDATER_OK);
    ASSERT_TRUE(m_listener.HasAHeldHandshake());
  }

  void TearDown() override {
    EXPECT_EQ(vorn_updater_stop_server(nullptr), VORN_UPDATER_OK);
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), VORN_UPDATER_OK);
  }

  // Writes a trace line on the calling thread, and gives the offset of its stamp.
  std::optional<long> TraceAndReadTheOffset() const {
    EXPECT_EQ(vorn_prefs_get_rules_version(nullptr, nullptr), VORN_E_POINTER);
    const std::string mine = "_" + FormatHex(getpid()) + "_" + FormatHex(pthread_self()) + "_";
    for (const std::string& file : m_traces.List()) {
      if (file.find(mine) != std::string::npos) {
        return OffsetOfLastLine(m_traces.Read(file), std::time(nullptr));
      }
    }
    return std::nullopt;
  }

  const TempFolder m_traces;
  RuleSetFolder m_folder;
  std::optional<ScopedEngine> m_engine;
  LoopbackListener m_listener;
};

TEST_F(ForkWhileTheUpdaterConnects, AChildKeepsTheZoneOffsetOfItsTrace) {
  ASSERT_EQ(TraceAndReadTheOffset(), kZoneOffset);
  EXPECT_EQ(RunInChild([&] {
              SetClockAhead(15 * 60);
              setenv("TZ", "UTC0", 1);
              return TraceAndReadTheOffset() == kZoneOffset;
            }),
            ChildEnd::Succeeded);
}

TEST_F(ForkWhileTheUpdaterConnects, AChildTracesWhileItsOwnDateWaitsForTheZone) {
  EXPECT_EQ(RunInChild([&] {
              HoldTheZoneLockForGood();
              StartUnjoinedThread([] { ScopedScanner().Scan(kMessage); });
              return WaitUntil([] { return ThreadsWaitingForTheCLibrary() > 0; }, kTestWait) &&
                     TraceAndReadTheOffset() == kZoneOffset;
            }),
            ChildEnd::Succeeded);
}

// A server that asks for a renegotiation after each request would have the transfer check the
// certificates' times again, inside the zone's lock, once its connection is made and no longer
// marked. The transfer refuses, so that a child forked on another thread while it waits for its
// answer reads the zone as any child does. The agent and the zone are the test's own, not the
// library's.
TEST(CLibraryForks, ChildrenForkedWhileARenegotiatingServerHoldsTheAnswerFinish) {
  ASSERT_TRUE(zoneSet);
  ASSERT_EQ(Http::UserAgent::GlobalInit(), CURLE_OK);
  {
    RenegotiatingServer server(RenegotiatingServer::OnRefusal::Answer);
    constexpr std::size_t kRequests = 3;
    const std::string answer = "HTTP/1.1 200 OK\r\n\r\nbody";
    std::jthread transfers([&] {
      Http::UserAgent agent;
      agent.SetTimeout(kTestWait.count());
      for (std::size_t request = 0; request < kRequests; ++request) {
        Http::Response response;
        EXPECT_RAISES(VORN_OK, agent.Request(server.GetUri(), response));
        EXPECT_EQ(response, answer);
      }
    });
    const std::time_t tomorrow = std::time(nullptr) + 86'400;
    for (std::size_t request = 0; request < kRequests; ++request) {
      server.GetRequests(request + 1);
      WaitUntil(
          [&] {
            return ThreadsInsideTheCLibrary() > 0 || server.GetRenegotiations().size() > request;
          },
          kTestWait);
      EXPECT_EQ(
          RunInChild([&] { return Common::GetZoneOffset(tomorrow) == kZoneOffset; }, kTestWait),
          ChildEnd::Succeeded)
          << "request " << request;
      server.Answer(answer);
    }
  }
  Http::UserAgent::GlobalCleanup();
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
