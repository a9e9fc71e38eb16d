#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ruleset/componentindex.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/httpserver.h"
#include "support/packagebuilder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "updater/rulesetserver.h"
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

// An updater in a process of its own, driven by messages, whose calls give their results, or
// kHung once kTestWait has passed. Make one before any thread.
class UpdaterProcess final {
 public:
  static constexpr vorn_result kHung = 0;  // No call gives it.

  explicit UpdaterProcess(const UpdateSite& site)
      : m_sockets(MakeSockets()), m_process([&] {
          close(m_sockets[0]);
          return Serve(site, m_sockets[1]);
        }) {
    close(m_sockets[1]);
  }

  ~UpdaterProcess() {
    close(m_sockets[0]);
    m_process.Wait();
  }

  UpdaterProcess(const UpdaterProcess&) = delete;
  UpdaterProcess& operator=(const UpdaterProcess&) = delete;

  vorn_result Initialize(vorn_update_mode mode, const std::string& uri) {
    return Call("i" + std::to_string(mode) + uri);
  }
  vorn_result Update() { return Call("u"); }

  // Begins an apply; Result gives what it gave.
  void BeginApply(std::string_view answer) { Send("a" + std::string(answer)); }
  vorn_result Result() const {
    pollfd ready{m_sockets[0], POLLIN, 0};
    vorn_result result = kHung;
    if (poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kTestWait).count())) != 1 ||
        recv(m_sockets[0], &result, sizeof result, 0) != sizeof result) {
      return kHung;
    }
    return result;
  }

 private:
  static std::array<int, 2> MakeSockets() {
    std::array<int, 2> sockets{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()) != 0) std::abort();
    return sockets;
  }

  static int Serve(const UpdateSite& site, int socket) {
    std::string message(1 << 20, '\0');
    for (ssize_t size; (size = recv(socket, message.data(), message.size(), 0)) > 0;) {
      const std::string_view text(message.data(), size);
      vorn_result result = VORN_E_UNEXPECTED;
      if (text[0] == 'i') {
        result = site.Initialize(static_cast<vorn_update_mode>(text[1] - '0'),
                                 std::string(text.substr(2)));
      } else if (text[0] == 'u') {
        result = vorn_updater_update(nullptr, 0, nullptr, nullptr);
      } else if (text[0] == 'a') {
        result = vorn_updater_apply(nullptr, text.data() + 1, text.size() - 1);
      }
      send(socket, &result, sizeof result, MSG_NOSIGNAL);
    }
    return vorn_updater_uninitialize(nullptr) == VORN_UPDATER_OK ? 0 : 1;
  }

  void Send(const std::string& message) const {
    send(m_sockets[0], message.data(), message.size(), MSG_NOSIGNAL);
  }

  vorn_result Call(const std::string& message) const {
    Send(message);
    return Result();
  }

  std::array<int, 2> m_sockets;
  ChildProcess m_process;
};

// What a scan by an engine that starts now reports, as in "2.2.0.9309 : core <2>", or the code of
// the step that failed.
std::string ScanOfAFreshEngine(const UpdateSite& site) {
  static std::string versions;
  const auto onResult = [](vorn_Scanner*, vorn_Policy*, const char* text, double, double, int) {
    versions = text;
    return 0;
  };
  constexpr std::string_view kMail = "Subject: hello\n\ntext\n";
  versions = "no verdict";
  vorn_Policy* policy = nullptr;
  vorn_Scanner* scanner = nullptr;
  if (const vorn_result started = vorn_sdk_init(nullptr, site.rules.GetConfigFolder().c_str());
      started != VORN_OK) {
    return "start " + FormatHex(started);
  }
  vorn_policy_new(nullptr, "policy", &policy);
  vorn_scanner_new(nullptr, policy, &scanner);
  vorn_scanner_set_scan_data(nullptr, scanner, kMail.size(), kMail.data());
  if (const vorn_result scanned = vorn_scanner_scan_data(nullptr, scanner, onResult, nullptr);
      scanned != VORN_OK) {
    versions = "scan " + FormatHex(scanned);
  }
  vorn_scanner_delete(nullptr, &scanner);
  vorn_policy_delete(nullptr, &policy);
  vorn_sdk_uninit(nullptr);
  return versions;
}

std::string Core(int version) { return "2.2.0.9309 : core <" + std::to_string(version) + ">"; }

// Whether every file of each component that the index lists holds what its manifest says.
bool HoldsWholeVersions(const UpdateSite& site) {
  using RuleSet::ComponentIndex;
  const ComponentIndex index(site.rules.GetRoot(), ComponentIndex::FileExist::MustExist);
  bool whole = index.IsWhole();
  RuleSetServer::Check(index, [&](vorn_result, const char*, const std::string&) { whole = false; });
  return whole;
}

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

// A run holds the folder from the index to the clean-up, so that a second updater waits, and gives
// up with VORN_E_UPDATER_RUNNING; one that finds the folder changed asks again for what it holds
// then. At each event of an update, a second process updates the same folder.
TEST(UpdaterProcesses, TwoUpdatersOnOneFolderLeaveItWholeAtEveryStep) {
  UpdateSite site;
  site.Configure("configpath = '" + site.rules.GetRoot() + "'");
  UpdaterProcess other(site);
  HttpServer server;
  Host host;
  ASSERT_EQ(site.Initialize(VORN_UPDATE_MODE_SINGLE, server.GetUri()), VORN_UPDATER_OK);
  ASSERT_EQ(other.Initialize(VORN_UPDATE_MODE_SINGLE, server.GetUri()), VORN_UPDATER_OK);

  const struct {
    std::string_view event;  // "core" stands for the version that the update installs.
    vorn_result other;
    int answers;  // Both ask; one asks again, unless the other has waited for the folder in vain.
  } cases[] = {
      {"checking", VORN_UPDATER_OK, 3},
      {"receiving", VORN_UPDATER_OK, 3},
      {"applying", VORN_E_UPDATER_RUNNING, 2},
      {"reloading", VORN_E_UPDATER_RUNNING, 2},
      {"core", VORN_UPDATER_OK, 3},
  };
  int version = 1;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.event);
    const int next = version + 1;
    const std::string installs = "core:" + std::to_string(next);
    for (int answer = 1; answer < test.answers; ++answer) server.Answer(site.CoreAnswer(next));
    server.Answer(kNotModified);
    vorn_result otherResult = UpdaterProcess::kHung;
    host.onEvent = [&](const std::string& event) {
      if (event == (test.event == "core" ? installs : test.event) &&
          otherResult == UpdaterProcess::kHung) {
        otherResult = other.Update();
      }
    };
    EXPECT_EQ(host.Update(), VORN_UPDATER_OK);
    EXPECT_EQ(otherResult, test.other);
    EXPECT_EQ(site.GetInstalled(), installs);
    EXPECT_TRUE(HoldsWholeVersions(site));
    EXPECT_EQ(ScanOfAFreshEngine(site), Core(next));
    host.Take();
    version = next;
  }
  EXPECT_EQ(server.GetRequests().size(), 13u);
}

// Each applies an answer of its own at the same moment, in round after round.
TEST(UpdaterProcesses, TwoUpdatersThatApplyAtOnceInstallWholeVersions) {
  UpdateSite site;
  site.Configure("configpath = '" + site.rules.GetRoot() + "'");
  std::array<UpdaterProcess, 2> updaters{UpdaterProcess(site), UpdaterProcess(site)};
  for (UpdaterProcess& updater : updaters) {
    ASSERT_EQ(updater.Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED, "unknown://host"),
              VORN_UPDATER_OK);
  }
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const std::array versions = {2 * round + 2, 2 * round + 3};
    for (std::size_t index = 0; index < updaters.size(); ++index) {
      updaters[index].BeginApply(site.CoreAnswer(versions[index]));
    }
    for (UpdaterProcess& updater : updaters) {
      EXPECT_THAT(updater.Result(), testing::AnyOf(VORN_UPDATER_OK, VORN_E_UPDATER_RUNNING));
    }
    const std::string installed = site.GetInstalled();
    EXPECT_THAT(installed, testing::AnyOf("core:" + std::to_string(versions[0]),
                                          "core:" + std::to_string(versions[1])));
    ASSERT_TRUE(HoldsWholeVersions(site)) << installed;
  }
  EXPECT_THAT(ScanOfAFreshEngine(site), StartsWith("2.2.0.9309 : core <"));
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
