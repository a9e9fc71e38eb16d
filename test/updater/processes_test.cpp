#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "sharedcounter/sharedcounter_posix.h"
#include "support/httpserver.h"
#include "support/packagebuilder.h"
#include "support/testing.h"
#include "updatesite.h"
#include "vorncore/vorncore.h"

namespace ZazeDovo::Engine::Updater {
namespace {

// Runs `body` in a child process, which exits with what it returns. Make one before any thread.
class ChildProcess final {
 public:
  explicit ChildProcess(const std::function<int()>& body) {
    std::fflush(nullptr);
    m_id = fork();
    if (m_id != 0) return;
    alarm(120);
    std::exit(body());
  }

  // As waitpid gives it: 0 for an exit with 0.
  int Wait() const {
    int status = -1;
    waitpid(m_id, &status, 0);
    return status;
  }

 private:
  pid_t m_id;
};

// Scans one message for each "s" that it reads, and answers with the verdict.
int RunScanner(const std::string& configFolder, int socket) {
  static std::string verdict;
  const auto onResult = [](vorn_Scanner*, vorn_Policy*, const char* versions, double, double,
                           int isPhish) {
    verdict = versions + (isPhish ? " phish"s : " ham"s);
    return 0;
  };
  constexpr std::string_view kMail = "Subject: hello\n\ntext\n";
  vorn_Policy* policy = nullptr;
  vorn_Scanner* scanner = nullptr;
  vorn_sdk_init(nullptr, configFolder.c_str());
  vorn_policy_new(nullptr, "policy", &policy);
  vorn_scanner_new(nullptr, policy, &scanner);
  for (char command; read(socket, &command, 1) == 1 && command == 's';) {
    verdict = "no verdict";
    vorn_scanner_set_scan_data(nullptr, scanner, kMail.size(), kMail.data());
    vorn_scanner_scan_data(nullptr, scanner, onResult, nullptr);
    send(socket, verdict.data(), verdict.size(), 0);
  }
  vorn_scanner_delete(nullptr, &scanner);
  vorn_policy_delete(nullptr, &policy);
  return vorn_sdk_uninit(nullptr) == VORN_OK ? 0 : 1;
}

// A scan that finds a newer published revision starts its load beside the scans, which go on with
// the set in force until the new set is current.
TEST(UpdaterProcesses, ARunningScannerTakesEachNewVersionOnceItHasLoaded) {
  Host host;
  UpdateSite site;
  site.Configure("configpath = '" + site.rules.GetRoot() + "'");
  std::array<int, 2> sockets;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()), 0);
  const ChildProcess scanner([&] { return RunScanner(site.rules.GetConfigFolder(), sockets[1]); });
  close(sockets[1]);
  const auto scan = [&] {
    std::string verdict(200, '\0');
    send(sockets[0], "s", 1, MSG_NOSIGNAL);
    verdict.resize(std::max<ssize_t>(recv(sockets[0], verdict.data(), verdict.size(), 0), 0));
    return verdict;
  };
  const auto scanUntil = [&](std::string_view expected) {
    std::string verdict = scan();
    for (int tries = 0; !verdict.ends_with(expected) && tries < 60'000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      verdict = scan();
    }
    return verdict;
  };
  EXPECT_THAT(scan(), EndsWith("core <1> phish"));

  HttpServer server;
  EXPECT_EQ(site.Initialize(VORN_UPDATE_MODE_SERVICE, server.GetUri()), VORN_UPDATER_OK);
  EXPECT_EQ(host.Start(), VORN_UPDATER_OK);
  server.Answer(site.CoreAnswer(2));
  server.GetRequests(2);
  EXPECT_THAT(scanUntil("core <2> ham"), EndsWith("core <2> ham"));

  // The new index is on disk by then, but the counter has not been raised.
  host.onEvent = [&](const std::string& event) {
    if (event != "reloading") return;
    EXPECT_THAT(scan(), EndsWith("core <2> ham"));
  };
  const std::string diff = PackageBuilder("core", 3)
                               .Manifest({{"script", "main.lua"}, {"script", "phish.lua", true}})
                               .Diff("phish.lua", PhishScript(2), PhishScript(3))
                               .Build();
  server.Answer(AnswerBuilder(site.keys).Package("core", diff).Build());
  server.GetRequests(3);
  EXPECT_THAT(scanUntil("core <3> phish"), EndsWith("core <3> phish"));

  EXPECT_EQ(vorn_updater_uninitialize(nullptr), VORN_UPDATER_OK);
  EXPECT_THAT(scan(), EndsWith("core <3> phish"));
  send(sockets[0], "q", 1, MSG_NOSIGNAL);
  close(sockets[0]);
  EXPECT_EQ(scanner.Wait(), 0);
}

TEST(UpdaterProcesses, AProcessMayExitWhileItsServiceRuns) {
  UpdateSite site;
  const std::string update = site.CoreAnswer(2);
  const struct {
    std::string_view moment;
    std::string answer;
    std::size_t events;
  } cases[] = {
      {"installing", update, 3},
      {"backing off", "HTTP/1.1 503 Busy\r\n\r\n", 3},
      {"waiting for an answer", kNotModified, 5},
  };
  for (const auto& test : cases) {
    const ChildProcess process([&]() -> int {
      HttpServer server;
      Host host;
      server.Answer(test.answer);
      site.Initialize(VORN_UPDATE_MODE_SERVICE, server.GetUri());
      host.Start();
      std::exit(host.Take(test.events).size() >= test.events ? 0 : 1);
    });
    EXPECT_EQ(process.Wait(), 0) << test.moment;
    EXPECT_FALSE(SharedCounterObserver(site.rules.GetCounterKey()).SetSemId()) << test.moment;
    EXPECT_EQ(site.GetInstalled(), "core:2") << test.moment;
  }
}

TEST(UpdaterProcesses, AProcessMayExitFromACallback) {
  UpdateSite site;
  const ChildProcess process([&] {
    Host host;
    host.onEvent = [](const std::string& event) {
      if (event != "checking") std::exit(0);
    };
    site.Initialize(VORN_UPDATE_MODE_SERVICE, "unknown://host");
    host.Start();
    std::this_thread::sleep_for(1min);
    return 1;
  });
  EXPECT_EQ(process.Wait(), 0);
}

TEST(UpdaterProcesses, AForkedChildLeavesItsParentsCounterAlone) {
  UpdateSite site;
  ASSERT_EQ(site.Initialize(VORN_UPDATE_MODE_SINGLE, "unknown://host"), VORN_UPDATER_OK);
  EXPECT_EQ(ChildProcess([] { return 0; }).Wait(), 0);
  EXPECT_TRUE(SharedCounterObserver(site.rules.GetCounterKey()).SetSemId());
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
