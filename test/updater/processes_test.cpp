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
#include "support/tempfolder.h"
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

// A connected pair of sockets that keep the bounds of messages, for a child process and its test.
std::array<int, 2> MakeSockets() {
  std::array<int, 2> sockets{-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()), 0);
  return sockets;
}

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

// A process that scans for the site, one message for each Scan. Make it before any thread.
class ScannerProcess final {
 public:
  explicit ScannerProcess(const UpdateSite& site)
      : m_sockets(MakeSockets()),
        m_process([&] { return RunScanner(site.rules.GetConfigFolder(), m_sockets[1]); }) {
    close(m_sockets[1]);
  }

  // The verdict, after the versions of the set in force.
  std::string Scan() const {
    std::string verdict(200, '\0');
    send(m_sockets[0], "s", 1, MSG_NOSIGNAL);
    verdict.resize(std::max<ssize_t>(recv(m_sockets[0], verdict.data(), verdict.size(), 0), 0));
    return verdict;
  }

  // Scans until the verdict ends in `expected`, for a minute at most.
  std::string ScanUntil(std::string_view expected) const {
    std::string verdict = Scan();
    for (int tries = 0; !verdict.ends_with(expected) && tries < 60'000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      verdict = Scan();
    }
    return verdict;
  }

  // As waitpid gives it: 0 when the engine ended well.
  int End() const {
    send(m_sockets[0], "q", 1, MSG_NOSIGNAL);
    close(m_sockets[0]);
    return m_process.Wait();
  }

 private:
  const std::array<int, 2> m_sockets;
  const ChildProcess m_process;
};

std::string CoreVerdict(int version) {
  return "core <" + std::to_string(version) + (version % 2 == 1 ? "> phish" : "> ham");
}

vorn_result InitializeOn(const TempFolder& folder, const UpdateSite& site, vorn_update_mode mode,
                         const std::string& uri = "") {
  return vorn_updater_initialize(nullptr, uri.c_str(), "stable", folder.Path().c_str(), mode,
                                 nullptr, nullptr, site.rules.GetConfigFolder().c_str());
}

// A scan that finds a newer published revision starts its load beside the scans, which go on with
// the set in force until the new set is current.
TEST(UpdaterProcesses, ARunningScannerTakesEachNewVersionOnceItHasLoaded) {
  Host host;
  UpdateSite site;
  site.Configure("configpath = '" + site.rules.GetRoot() + "'");
  const ScannerProcess scanner(site);
  EXPECT_THAT(scanner.Scan(), EndsWith("core <1> phish"));

  HttpServer server;
  EXPECT_EQ(site.Initialize(VORN_UPDATE_MODE_SERVICE, server.GetUri()), VORN_UPDATER_OK);
  EXPECT_EQ(host.Start(), VORN_UPDATER_OK);
  server.Answer(site.CoreAnswer(2));
  server.GetRequests(2);
  EXPECT_THAT(scanner.ScanUntil("core <2> ham"), EndsWith("core <2> ham"));

  // The new index is on disk by then, but the counter has not been raised.
  host.onEvent = [&](const std::string& event) {
    if (event != "reloading") return;
    EXPECT_THAT(scanner.Scan(), EndsWith("core <2> ham"));
  };
  const std::string diff = PackageBuilder("core", 3)
                               .Manifest({{"script", "main.lua"}, {"script", "phish.lua", true}})
                               .Diff("phish.lua", PhishScript(2), PhishScript(3))
                               .Build();
  server.Answer(AnswerBuilder(site.keys).Package("core", diff).Build());
  server.GetRequests(3);
  EXPECT_THAT(scanner.ScanUntil("core <3> phish"), EndsWith("core <3> phish"));

  EXPECT_EQ(vorn_updater_uninitialize(nullptr), VORN_UPDATER_OK);
  EXPECT_THAT(scanner.Scan(), EndsWith("core <3> phish"));
  EXPECT_EQ(scanner.End(), 0);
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

// The child's updater raises the counter that it shares with the parent, whose scanners find no
// index of that revision and keep their set, and leaves it to the parent, which goes on publishing.
TEST(UpdaterProcesses, AChildsOwnUpdaterLeavesTheCounterToItsParent) {
  Host host;
  UpdateSite site;
  site.Configure("configpath = '" + site.rules.GetRoot() + "'");
  const ScannerProcess scanner(site);
  const TempFolder childRules;
  HttpServer server;
  ASSERT_EQ(site.Initialize(VORN_UPDATE_MODE_SINGLE, server.GetUri()), VORN_UPDATER_OK);
  server.Answer(site.CoreAnswer(2));
  EXPECT_EQ(host.Update(), VORN_UPDATER_OK);
  EXPECT_THAT(scanner.ScanUntil(CoreVerdict(2)), EndsWith(CoreVerdict(2)));

  server.Answer(site.CoreAnswer(7));
  EXPECT_EQ(RunInChild(
                [&] {
                  Host child;
                  return vorn_updater_uninitialize(nullptr) == VORN_UPDATER_OK &&
                         InitializeOn(childRules, site, VORN_UPDATE_MODE_SINGLE, server.GetUri()) ==
                             VORN_UPDATER_OK &&
                         child.Update() == VORN_UPDATER_OK &&
                         vorn_updater_uninitialize(nullptr) == VORN_UPDATER_OK;
                },
                kTestWait),
            ChildEnd::Succeeded);
  EXPECT_THAT(childRules.List("core"), ElementsAre("7"));
  EXPECT_THAT(scanner.Scan(), EndsWith(CoreVerdict(2)));

  for (const int version : {3, 4}) {
    server.Answer(site.CoreAnswer(version));
    EXPECT_EQ(host.Update(), VORN_UPDATER_OK) << version;
    EXPECT_THAT(scanner.ScanUntil(CoreVerdict(version)), EndsWith(CoreVerdict(version)));
  }
  EXPECT_EQ(scanner.End(), 0);
}

// Whichever of them made the counter, the service's next publish names its new index on it.
TEST(UpdaterProcesses, AOneShotThatEndsBesideAServiceLeavesItPublishing) {
  const struct {
    std::string_view name;
    bool oneShotFirst;
    bool exits;  // Without an uninitialize.
  } cases[] = {
      {"the service made it, the one-shot uninitializes", false, false},
      {"the service made it, the one-shot exits", false, true},
      {"the one-shot made it and uninitializes", true, false},
      {"the one-shot made it and exits", true, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    UpdateSite site;
    const TempFolder oneShotRules;
    const std::string answer = site.CoreAnswer(5);
    std::array<int, 2> sockets;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()), 0);
    // Tells each step by a byte: the parent's "go" and "end", the one-shot's "applied".
    const auto tell = [](int socket) { return send(socket, "x", 1, MSG_NOSIGNAL) == 1; };
    const auto hear = [](int socket) {
      char byte;
      return read(socket, &byte, 1) == 1;
    };
    const ChildProcess oneShot([&] {
      close(sockets[0]);
      const bool applied =
          hear(sockets[1]) &&
          InitializeOn(oneShotRules, site, VORN_UPDATE_MODE_SINGLE_RELAYED) == VORN_UPDATER_OK &&
          vorn_updater_apply(nullptr, answer.data(), answer.size()) == VORN_UPDATER_OK &&
          tell(sockets[1]) && hear(sockets[1]);
      if (test.exits) return applied ? 0 : 1;
      return applied && vorn_updater_uninitialize(nullptr) == VORN_UPDATER_OK ? 0 : 1;
    });
    close(sockets[1]);
    const auto runOneShot = [&] { EXPECT_TRUE(tell(sockets[0]) && hear(sockets[0])); };

    if (test.oneShotFirst) runOneShot();
    HttpServer server;
    Host host;
    ASSERT_EQ(site.Initialize(VORN_UPDATE_MODE_SERVICE, server.GetUri()), VORN_UPDATER_OK);
    server.Answer(site.CoreAnswer(2));
    ASSERT_EQ(host.Start(), VORN_UPDATER_OK);
    EXPECT_THAT(host.Take(6), ElementsAre("checking", "receiving", "applying", "reloading",
                                          "core:2", "checking"));
    if (!test.oneShotFirst) runOneShot();
    EXPECT_TRUE(tell(sockets[0]));
    EXPECT_EQ(oneShot.Wait(), 0);
    close(sockets[0]);
    EXPECT_THAT(oneShotRules.List("core"), ElementsAre("5"));

    const DWORD before = RuleSet::ComponentIndex::GetLatestRevision(site.rules.GetRoot());
    server.Answer(site.CoreAnswer(3));
    EXPECT_THAT(host.Take(5),
                ElementsAre("receiving", "applying", "reloading", "core:3", "checking"));
    const DWORD after = RuleSet::ComponentIndex::GetLatestRevision(site.rules.GetRoot());
    SharedCounterObserver counter(site.rules.GetCounterKey());
    EXPECT_TRUE(counter.SetSemId() && counter.GetValue() == after && after != before)
        << before << " " << after;
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), VORN_UPDATER_OK);
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
