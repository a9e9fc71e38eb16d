#include "vorncore/updater.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/fileutils.h"
#include "common/sanitizers.h"
#include "common/sha1.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/answerbuilder.h"
#include "support/httpserver.h"
#include "support/packagebuilder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "updater/updatemanager.h"
#include "updatesite.h"
#include "vorncore/vorncore.h"

#ifdef __SANITIZE_ADDRESS__
static const pid_t s_testProcess = getpid();

// A child forked on the service's thread ends as that thread does, through the exit handlers,
// where the sanitizer would take what the parent's other threads held for leaks. Visible, since its
// run time looks for it among the program's dynamic symbols.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() {
  return getpid() != s_testProcess;
}
#endif

namespace ZazeDovo::Engine::Updater {
namespace {

using testing::Each;

static_assert(sizeof(vorn_update_mode) == 4 && sizeof(vorn_update_progress) == 4);
static_assert(sizeof(vorn_update_info) == 3 * sizeof(void*));

constexpr vorn_result kOk = VORN_UPDATER_OK;
constexpr vorn_result kHung = 0;  // No call gives it.
constexpr std::string_view kHourly = "X-ZO3-Status: 0\r\nX-ZO3-Update-Period: 3600\r\n";

// Gives what `call` gives on a thread of its own, or kHung when it has not returned within
// kTestWait; the thread is then left to itself.
vorn_result OnAnotherThread(std::function<vorn_result()> call) {
  std::packaged_task<vorn_result()> task(std::move(call));
  std::future<vorn_result> result = task.get_future();
  std::thread(std::move(task)).detach();
  return result.wait_for(kTestWait) == std::future_status::ready ? result.get() : kHung;
}

namespace fs = std::filesystem;

// Adds or removes those rights on `path` and on everything in it.
void ChangeRights(const fs::path& path, fs::perms rights, fs::perm_options how) {
  fs::permissions(path, rights, how);
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    fs::permissions(entry.path(), rights, how);
  }
}

// Lets every user through the test's folders above `path`, up to the system's folder for temporary
// files, and read all that is in it.
void OpenToEveryone(const fs::path& path) {
  const fs::path temporary = fs::temp_directory_path();
  for (fs::path above = path.parent_path(); above.string().starts_with(temporary.string()) &&
                                            above != temporary && above != above.root_path();
       above = above.parent_path()) {
    fs::permissions(above, fs::perms::others_exec, fs::perm_options::add);
  }
  ChangeRights(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
}

// Whether this process could become the unprivileged user "nobody": whole, or only in its
// effective user and group, as a server that keeps its real user to take back its rights later.
bool BecomeNobody(bool effectiveOnly = false) {
  constexpr uid_t kNobody = 65534;
  const uid_t real = effectiveOnly ? getuid() : kNobody;
  const gid_t realGroup = effectiveOnly ? getgid() : kNobody;
  return setgroups(0, nullptr) == 0 && setresgid(realGroup, kNobody, realGroup) == 0 &&
         setresuid(real, kNobody, real) == 0;
}

class UpdaterTest : public testing::Test {
 protected:
  void Initialize(vorn_update_mode mode) {
    ASSERT_EQ(m_site.Initialize(mode, m_server.GetUri("/zo")), kOk);
  }

  static vorn_result Apply(std::string_view answer) {
    return vorn_updater_apply(nullptr, answer.data(), answer.size());
  }

  static vorn_result Stop() { return vorn_updater_stop_server(nullptr); }

  // What the requests ask, without the channel and the engine's version.
  std::vector<std::string> Queries(std::size_t atLeast = 0) const {
    std::vector<std::string> queries;
    for (const HttpRequest& request : m_server.GetRequests(atLeast)) {
      queries.push_back(Ascii::ReplaceAll(Ascii::ReplaceAll(request.target, "/zo?c=stable", ""),
                                          "&v=2.2.0.9309", ""));
    }
    return queries;
  }

  std::optional<DWORD> Counter() const {
    SharedCounterObserver observer(m_site.rules.GetCounterKey());
    return observer.SetSemId() ? std::optional(observer.GetValue()) : std::nullopt;
  }

  // The digest of every file in the rules folder.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
      files[entry.path()] = Sha1(FileUtils::ReadFile(entry.path()).value_or("")).GetHex();
    }
    return files;
  }

  std::string Root() const { return m_site.rules.GetRoot(); }

  // A manager of the site's folder, made directly, whose service backs off for microseconds.
  std::unique_ptr<UpdateManager> MakeQuickManager(vorn_update_mode mode) const {
    const std::string uri = m_server.GetUri("/zo");
    return std::make_unique<UpdateManager>(
        UpdateManager::Settings{.baseUri = uri.c_str(),
                                .namedChannel = "stable",
                                .rulesFolderPath = Root().c_str(),
                                .mode = mode,
                                .backOffSecond = 10us});
  }

  // In the first callback of m_host, makes each call of the updater on another thread, one after
  // the other, and expects it refused. A child forked on that thread has only that thread, and so
  // no call in progress: it ends and makes the updater anew.
  void TryCallsOfAnotherThreadInTheFirstCallback() {
    m_host.onEvent = [this](const std::string&) {
      if (m_triedOnAnotherThread.exchange(true)) return;
      const struct {
        std::string_view name;
        std::function<vorn_result()> call;
        vorn_result code;
      } calls[] = {
          {"initialize", [&] { return m_site.Initialize(VORN_UPDATE_MODE_SINGLE, ""); },
           VORN_E_UPDATER_ALREADY_INITIALIZED},
          {"apply", [] { return Apply(kNotModified); }, VORN_E_UPDATER_RUNNING},
          {"update", [&] { return m_other.Update(); }, VORN_E_UPDATER_RUNNING},
          {"stop", [] { return Stop(); }, VORN_E_UPDATER_RUNNING},
          {"start", [&] { return m_other.Start(); }, VORN_E_UPDATER_RUNNING},
          {"uninitialize", [] { return vorn_updater_uninitialize(nullptr); },
           VORN_E_UPDATER_RUNNING},
      };
      for (const auto& [name, call, code] : calls) EXPECT_EQ(OnAnotherThread(call), code) << name;
      // The sanitizer faults in a child whose one thread, not the main one, ends.
      if (kThreadSanitizer) return;
      const auto renew = [&] {
        return vorn_updater_uninitialize(nullptr) == kOk &&
               m_site.Initialize(VORN_UPDATE_MODE_SINGLE, "") == kOk;
      };
      const auto inChild = [&] {
        return RunInChild(renew) == ChildEnd::Succeeded ? kOk : VORN_E_FAIL;
      };
      EXPECT_EQ(OnAnotherThread(inChild), kOk) << "a child";
    };
  }

  HttpServer m_server;
  Host m_host;
  Host m_other;  // The other thread's.
  UpdateSite m_site;
  std::atomic<bool> m_triedOnAnotherThread = false;
};

TEST_F(UpdaterTest, ThereIsOneUpdaterBetweenInitializeAndUninitialize) {
  vorn_result_info info;
  EXPECT_EQ(vorn_updater_stop_server(&info), VORN_E_UPDATER_NOT_INITIALIZED);
  EXPECT_THAT(info.file, HasSubstr("src/updater/updaterwrapper"));
  EXPECT_THAT(info.function, HasSubstr("vorn_updater_stop_server"));
  EXPECT_EQ(vorn_updater_initialize(nullptr, "uri", "stable", nullptr, VORN_UPDATE_MODE_SINGLE,
                                    nullptr, nullptr, m_site.rules.GetConfigFolder().c_str()),
            VORN_E_POINTER);

  // This one fails after its client has been made.
  m_site.Configure("sharedcounterkey = '/no/such/path'");
  EXPECT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE, "uri"), VORN_E_FAIL);
  EXPECT_THAT(
      (std::array{m_host.Update(), m_host.Start(), Apply(""), vorn_updater_uninitialize(nullptr)}),
      Each(VORN_E_UPDATER_NOT_INITIALIZED));

  m_site.Configure("");
  for (int round = 0; round < 2; ++round) {
    Initialize(VORN_UPDATE_MODE_SINGLE);
    EXPECT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE, ""), VORN_E_UPDATER_ALREADY_INITIALIZED);
    EXPECT_RAISES(VORN_E_UNEXPECTED,
                  UpdateManager({"uri", "stable", Root().c_str(), VORN_UPDATE_MODE_SINGLE}));
    EXPECT_EQ(vorn_updater_uninitialize(&info), kOk);
    EXPECT_TRUE(info.code == kOk && !info.file && info.line == 0 && !info.function);
    EXPECT_EQ(Counter(), std::nullopt);
  }
}

TEST_F(UpdaterTest, EachModeTakesItsOwnCalls) {
  const struct {
    int mode;
    bool service, applies, publishes;
  } modes[] = {{0, true, false, true},   {1, false, false, true},  {2, true, false, true},
               {3, false, true, true},   {4, false, false, false}, {5, true, false, false},
               {7, false, false, false}, {-1, false, false, false}};
  for (const auto& [mode, service, applies, publishes] : modes) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(m_site.Initialize(static_cast<vorn_update_mode>(mode), "unknown://host"), kOk);
    EXPECT_EQ(Counter().has_value(), publishes);
    EXPECT_EQ(m_host.Update(), service ? VORN_E_UNEXPECTED : VORN_E_FAIL);
    EXPECT_EQ(Stop(), service ? VORN_E_UPDATER_NOT_STARTED : VORN_E_UNEXPECTED);
    EXPECT_EQ(m_host.Start(), service ? kOk : VORN_E_UNEXPECTED);
    EXPECT_THAT(m_host.Take(2), ElementsAre("checking", Host::Failed(VORN_E_HTTP(1))));
    EXPECT_EQ(vorn_updater_apply(nullptr, nullptr, 0), VORN_E_POINTER);
    EXPECT_EQ(Apply(kNotModified), applies ? kOk : VORN_E_UNEXPECTED);
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
  }
}

TEST_F(UpdaterTest, ASingleUpdateInstallsAndPublishes) {
  Initialize(VORN_UPDATE_MODE_SINGLE);
  // The engine may start and end beside it: the updater needs none of its parts.
  ASSERT_EQ(vorn_sdk_init(nullptr, m_site.rules.GetConfigFolder().c_str()), VORN_OK);
  ASSERT_EQ(vorn_sdk_uninit(nullptr), VORN_OK);
  m_server.Answer(m_site.CoreAnswer(2));
  EXPECT_EQ(m_host.Update(3), kOk);
  EXPECT_THAT(m_host.Take(),
              ElementsAre("checking", "receiving", "applying", "reloading", "core:2"));
  EXPECT_EQ(Counter(), 2u);
  EXPECT_THAT(m_site.rules.GetFolder().List(), ElementsAre(".updater.lock", "core", "vor_ui_2"));
  EXPECT_THAT(m_site.rules.GetFolder().List("core"), ElementsAre("2"));

  m_server.Answer("HTTP/1.1 500 Oops\r\n\r\n");
  m_server.Answer(kNotModified);
  EXPECT_EQ(vorn_updater_update(nullptr, 2, nullptr, nullptr), VORN_E_SERVER_ANSWER);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(m_host.Take(), ElementsAre("checking", "receiving", "applying", "core:2"));
  EXPECT_EQ(Counter(), 2u);
  EXPECT_THAT(Queries(), ElementsAre("&core=0&ka=0", "&core=2&ka=0", "&core=2&ka=0"));
}

TEST_F(UpdaterTest, AnEmptyFolderIsFilled) {
  std::filesystem::remove_all(Root() + "/core");
  std::filesystem::remove(Root() + "/vor_ui_1");
  Initialize(VORN_UPDATE_MODE_SERVICE);
  m_server.Answer(m_site.CoreAnswer(2));
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_THAT(Queries(2), ElementsAre("", "&core=2"));
}

TEST_F(UpdaterTest, FailedComponentsAreReportedWhileTheOthersAreInstalled) {
  m_site.rules.AddComponent("broken", 4, {{"script", "a.lua", "a = 1"}});
  m_site.rules.AddComponent("forged #", 6, {{"script", "b.lua", "b = 1"}});
  m_site.rules.WriteIndex();
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  const std::string answer = AnswerBuilder(m_site.keys)
                                 .Attachment("forged #", "")
                                 .Package("broken", "no gzip")
                                 .Package("core", CorePackage(2))
                                 .Build();
  EXPECT_EQ(Apply(answer), VORN_E_UPDATE_APPLY);
  EXPECT_EQ(m_site.GetInstalled(), "core:2:forged #:6");

  m_server.Answer(answer);
  EXPECT_EQ(m_host.Update(), VORN_E_UPDATE_APPLY);
  EXPECT_THAT(m_host.Take(), ElementsAre("checking", "receiving", "applying", "reloading",
                                         Host::Failed(VORN_E_UPDATE_APPLY), "core:2:forged #:6"));
  EXPECT_EQ(Apply(kNotModified), kOk);
  m_server.Answer(kNotModified);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(Queries(),
              ElementsAre("&core=2&forged%20%23=6&uf=broken,80052158,forged%20%23,80052307&ka=0",
                          "&core=2&forged%20%23=6&ka=0"));
}

TEST_F(UpdaterTest, AForgedPackageRunsNothingAndWritesNothing) {
  const std::string marker = Root() + "/marker";
  const std::string package =
      Gzip(TarMember("inventory", "io.open('" + marker + "', 'w'):close()") + kTarEnd);
  const std::string hidden = m_site.keys.Hide(package);
  const std::string goodSignature = m_site.keys.Sign("other").substr(5);
  const std::pair<std::string, vorn_result> forgeries[] = {
      {hidden + std::string(128, '\0'), VORN_E_DECRYPT},
      {hidden, VORN_E_DECRYPT},
      {TestKeys().Sign(hidden), VORN_E_DECRYPT},
      {hidden + goodSignature, VORN_E_SIGNATURE_MISMATCH},
  };
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  const auto before = Snapshot();
  for (const auto& [body, code] : forgeries) {
    for (const char* mark : {"", "X-Encrypted: yes\r\n"}) {
      const std::string answer = AnswerBuilder(m_site.keys).Attachment("core", body, mark).Build();
      m_server.Answer(answer);
      EXPECT_EQ(m_host.Update(), code);
      EXPECT_EQ(Apply(answer), code);
      EXPECT_EQ(Apply(kNotModified), kOk);
    }
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Counter(), 1u);

  // With a true signature it runs, and its name still leads nowhere.
  EXPECT_EQ(Apply(AnswerBuilder(m_site.keys).Package("../core", package).Build()),
            VORN_E_UPDATE_APPLY);
  EXPECT_THAT(m_site.rules.GetFolder().List(),
              ElementsAre(".updater.lock", "core", "marker", "vor_ui_1"));
}

// The count of the runs that wrote the folder is the first thing that an install writes. Here the
// process may make no file longer than a byte, so that of "10" only the "1" can replace "9". The
// failure is the install's, the folder keeps its count and all else, and the next install works.
TEST_F(UpdaterTest, AnUpdateWhoseCountCannotBeWrittenFailsAsAnInstallAndChangesNothing) {
  m_site.rules.GetFolder().Write(std::string(FolderLock::kFileName), "9");
  Initialize(VORN_UPDATE_MODE_SINGLE);
  m_server.Answer(m_site.CoreAnswer(2));
  m_server.Answer(m_site.CoreAnswer(2));
  const auto before = Snapshot();
  const auto failsThenInstalls = [&] {
    rlimit fileSize{};
    getrlimit(RLIMIT_FSIZE, &fileSize);
    const rlim_t unlimited = std::exchange(fileSize.rlim_cur, 1);
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const vorn_result failed = m_host.Update();
    fileSize.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &fileSize);

    EXPECT_EQ(failed, VORN_E_UPDATE_APPLY);
    EXPECT_THAT(m_host.Take(), ElementsAre("checking", "receiving", "applying",
                                           Host::Failed(VORN_E_UPDATE_APPLY)));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(m_site.GetInstalled(), "core:1");
    EXPECT_EQ(m_host.Update(), kOk);
    EXPECT_EQ(m_site.GetInstalled(), "core:2");
    EXPECT_EQ(m_site.rules.GetFolder().Read(std::string(FolderLock::kFileName)), "10");
    return !HasFailure();
  };
  EXPECT_EQ(RunInChild(failsThenInstalls), ChildEnd::Succeeded);
}

// Such a folder is updated as it was before it had a lock: what needs no writing is done, and an
// install fails as one. As root, the test becomes another user to lose the right to write it, or
// only that user's rights while it stays root in name.
TEST_F(UpdaterTest, AFolderThatTheProcessMayNotWriteIsUpdatedWithoutTheLock) {
  const auto before = Snapshot();
  // Answers for one run below, queued by this process, where the server runs.
  const auto answer = [&] {
    m_server.Answer(kNotModified);
    m_server.Answer(m_site.CoreAnswer(2));
  };
  const auto updateWithoutWriting = [&] {
    EXPECT_NE(faccessat(AT_FDCWD, Root().c_str(), W_OK, AT_EACCESS), 0);
    EXPECT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE, m_server.GetUri("/zo")), kOk);
    EXPECT_EQ(m_host.Update(), kOk);
    EXPECT_EQ(m_host.Update(), VORN_E_UPDATE_APPLY);
    EXPECT_THAT(m_host.Take(),
                ElementsAre("checking", "receiving", "applying", "core:1", "checking", "receiving",
                            "applying", Host::Failed(VORN_E_UPDATE_APPLY), ""));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
    return !HasFailure();
  };
  if (geteuid() != 0) {
    ChangeRights(Root(), fs::perms::owner_write, fs::perm_options::remove);
    answer();
    updateWithoutWriting();
    ChangeRights(Root(), fs::perms::owner_write, fs::perm_options::add);
    return;
  }
  for (const std::string& path :
       {Root(), m_site.rules.GetConfigFolder(), m_site.keys.GetFolder().Path(),
        fs::path(m_site.rules.GetCounterKey()).parent_path().string()}) {
    OpenToEveryone(path);
  }
  if (RunInChild([] { return BecomeNobody(); }) != ChildEnd::Succeeded) {
    GTEST_SKIP() << "This process may neither become another user nor lose the right to write.";
  }
  for (const bool effectiveOnly : {false, true}) {
    SCOPED_TRACE(effectiveOnly ? "effective user only" : "whole user");
    answer();
    EXPECT_EQ(RunInChild([&] { return BecomeNobody(effectiveOnly) && updateWithoutWriting(); }),
              ChildEnd::Succeeded);
  }
}

TEST_F(UpdaterTest, AnAnswerPastThePartsBoundIsRefusedWhole) {
  const auto answer = [&](int partsBefore, int partsAfter) {
    AnswerBuilder builder(m_site.keys);
    for (int part = 0; part < partsBefore; ++part) builder.Part("", "");
    builder.Package("core", CorePackage(2));
    for (int part = 0; part < partsAfter; ++part) builder.Part("", "");
    return builder.Build();
  };
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  const ScopedTrace trace;
  const auto before = Snapshot();
  for (const auto& [partsBefore, partsAfter] : {std::pair{1'000, 0}, {0, 1'000}}) {
    EXPECT_EQ(Apply(answer(partsBefore, partsAfter)), VORN_E_UPDATE_APPLY) << partsBefore;
    m_server.Answer(answer(partsBefore, partsAfter));
    EXPECT_EQ(m_host.Update(), VORN_E_UPDATE_APPLY) << partsBefore;
    EXPECT_THAT(m_host.Take(),
                ElementsAre("checking", "receiving", Host::Failed(VORN_E_UPDATE_APPLY)));
  }
  EXPECT_EQ(Snapshot(), before);
  EXPECT_THAT(trace.Read(), HasSubstr("The update answer has more than 1000 parts: it is refused"));

  EXPECT_EQ(Apply(answer(999, 0)), kOk);
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
}

TEST_F(UpdaterTest, PeriodicUpdatesNameTheClientOnceAndKeepToThePeriod) {
  m_site.PrependToIndex("cguid = 'client-7'");
  Initialize(VORN_UPDATE_MODE_PERIODIC_SINGLE);
  m_server.Answer(kNotModified);
  m_server.Answer(m_site.CoreAnswer(2, kHourly));
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
  EXPECT_THAT(m_site.rules.GetFolder().List(), ElementsAre(".updater.lock", "core", "vor_ui_1"));

  m_host.Take();
  EXPECT_EQ(m_host.Update(VORN_UPDATE_FULL), kOk);
  EXPECT_THAT(m_host.Take(), IsEmpty());
  const auto requests = m_server.GetRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0].headers, Contains("X-ZO3-Client-UID: client-7"));
  EXPECT_THAT(requests[1].headers, Not(Contains(StartsWith("X-ZO3"))));
}

TEST_F(UpdaterTest, AClientIdentifierCannotAddHeaders) {
  m_site.PrependToIndex("cguid = 'client\\r\\nX-Injected: yes'");
  Initialize(VORN_UPDATE_MODE_PERIODIC_SINGLE);
  m_server.Answer(kNotModified);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(m_server.GetRequests().at(0).headers, Not(Contains(StartsWith("X-"))));
}

TEST_F(UpdaterTest, ADamagedComponentIsDroppedWithoutPuttingOffTheUpdate) {
  m_site.rules.AddComponent("spam", 3, {{"script", "a.lua", "a = 1"}});
  m_site.rules.WriteIndex();
  m_site.rules.GetFolder().Write("spam/3/a.lua", "damaged");
  m_site.PrependToIndex("cguid = 'client' updatetime = 1000 updateperiod = 3600");
  Initialize(VORN_UPDATE_MODE_PERIODIC_SINGLE);
  m_server.Answer(kNotModified);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(Queries(), ElementsAre("&core=1&uf=spam,80040d08&ka=0"));
  EXPECT_EQ(m_site.GetInstalled(), "core:1");
}

TEST_F(UpdaterTest, RequestsGoThroughTheProxyAndNoPasswordIsTraced) {
  const ScopedTrace trace;
  const std::string proxy = "u:proxy-secret@" + m_server.GetAddress();
  for (const auto& [address, credentials] :
       {std::pair{m_server.GetAddress(), "u:proxy-secret"}, {proxy, nullptr}}) {
    ASSERT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SINGLE, "http://me:uri-secret@updates.invalid/zo",
                                address.c_str(), credentials),
              kOk);
    m_server.Answer(m_site.CoreAnswer(2));
    EXPECT_EQ(m_host.Update(), kOk);
    const HttpRequest request = m_server.GetRequests().back();
    EXPECT_THAT(request.target, StartsWith("http://updates.invalid/zo?c=stable&core="));
    EXPECT_THAT(request.headers, Contains("Proxy-Authorization: Basic dTpwcm94eS1zZWNyZXQ="));
    EXPECT_THAT(request.headers, Contains("Authorization: Basic bWU6dXJpLXNlY3JldA=="));
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
  }
  EXPECT_THAT(trace.Read(), testing::AllOf(HasSubstr("BaseUri=http://***@updates.invalid/zo\n"),
                                           HasSubstr("Built uri: http://***@updates.invalid/zo?c="),
                                           HasSubstr("Proxy=***@127"), Not(HasSubstr("secret"))));
}

TEST_F(UpdaterTest, AnyTimeoutSettingIsUsable) {
  for (const std::string setting : {"-1", "0/0", "1e30", "'text'", "1.9"}) {
    vorn_updater_uninitialize(nullptr);
    m_site.Configure("sockConnTimeout = " + setting);
    Initialize(VORN_UPDATE_MODE_SINGLE);
  }
  EXPECT_EQ(m_host.Update(), VORN_E_HTTP(28));
}

TEST_F(UpdaterTest, TheServiceAsksAgainUntilItIsStopped) {
  Initialize(VORN_UPDATE_MODE_SERVICE);
  m_server.Answer(m_site.CoreAnswer(2));
  ASSERT_EQ(m_host.Start(VORN_UPDATE_FULL), kOk);
  EXPECT_THAT(Queries(2), ElementsAre("&core=0", "&core=2"));
  EXPECT_THAT(m_host.Take(),
              ElementsAre("checking", "receiving", "applying", "reloading", "core:2", "checking"));

  Host other;
  EXPECT_EQ(other.Start(), VORN_E_UPDATER_RUNNING);
  EXPECT_EQ(other.Update(), VORN_E_UNEXPECTED);
  m_server.AnswerAndStall(m_site.CoreAnswer(3).substr(0, 400));
  EXPECT_THAT(m_host.Take(1), ElementsAre("receiving"));
  EXPECT_EQ(Stop(), kOk);
  EXPECT_EQ(Stop(), VORN_E_UPDATER_NOT_STARTED);
  EXPECT_THAT(m_host.Take(), IsEmpty());

  m_server.Answer(m_site.CoreAnswer(3));
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_THAT(Queries(4), ElementsAre("&core=0", "&core=2", "&core=2", "&core=3"));
  EXPECT_THAT(m_host.Take(), ElementsAre("core:2", "checking", "receiving", "applying", "reloading",
                                         "core:3", "checking"));
}

TEST_F(UpdaterTest, ARelayedAnswerCanBeAppliedElsewhere) {
  Initialize(VORN_UPDATE_MODE_SERVICE_RELAY);
  const std::string answer = m_site.CoreAnswer(2);
  m_server.Answer(answer);
  ASSERT_EQ(m_host.Start(), kOk);
  const auto events = m_host.Take(7);
  ASSERT_THAT(events, ElementsAre("checking", "receiving", "applying", "reloading", "core:2",
                                  answer, "checking"));
  EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);

  UpdateSite elsewhere;
  elsewhere.Configure(m_site.keys.GetConfig());
  ASSERT_EQ(elsewhere.Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED, ""), kOk);
  EXPECT_EQ(Apply(events[5]), kOk);
  EXPECT_EQ(elsewhere.GetInstalled(), "core:2");
}

TEST_F(UpdaterTest, ThePeriodicServiceAsksOnceForEachStartThatIsDue) {
  m_site.PrependToIndex("cguid = 'client'");
  Initialize(VORN_UPDATE_MODE_PERIODIC_SERVICE);
  m_server.Answer("HTTP/1.1 503 Busy\r\n\r\n");
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_THAT(m_host.Take(3),
              ElementsAre("checking", "receiving", Host::Failed(VORN_E_SERVER_ANSWER)));

  m_server.Answer(m_site.CoreAnswer(2, kHourly));
  vorn_result started = VORN_E_UPDATER_RUNNING;
  EXPECT_TRUE(
      WaitUntil([&] { return (started = m_host.Start()) != VORN_E_UPDATER_RUNNING; }, kTestWait));
  ASSERT_EQ(started, kOk);
  EXPECT_THAT(m_host.Take(6),
              ElementsAre("core:1", "checking", "receiving", "applying", "reloading", "core:2"));
  EXPECT_EQ(Stop(), kOk);

  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_EQ(Stop(), kOk);
  EXPECT_THAT(m_host.Take(), ElementsAre("core:2"));
  EXPECT_THAT(Queries(), ElementsAre("&core=1&ka=0", "&core=1&ka=0"));
}

// A damaged "core" leaves the index, so that the server is asked for all of it.
TEST_F(UpdaterTest, ARuleSetWithoutCoreIsReportedWithTheCoreVersion0) {
  m_site.rules.GetFolder().Write("core/1/main.lua", "damaged");
  m_site.PrependToIndex("cguid = 'client'");
  Initialize(VORN_UPDATE_MODE_PERIODIC_SERVICE);
  m_server.Answer(kNotModified);
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_THAT(m_host.Take(4), ElementsAre("checking", "receiving", "applying", ""));
  EXPECT_EQ(Stop(), kOk);
  EXPECT_THAT(Queries(), ElementsAre("&uf=core,80040d08&ka=0"));
}

TEST_F(UpdaterTest, AServiceThatGaveUpCanBeStoppedAndStartedAgain) {
  ASSERT_EQ(m_site.Initialize(VORN_UPDATE_MODE_SERVICE, "http://malformed uri"), kOk);
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(m_host.Start(), kOk);
    // Every other stop races with the thread's end.
    if (round % 2 == 0) {
      ASSERT_THAT(m_host.Take(round == 0 ? 2 : 3), Contains(Host::Failed(VORN_E_HTTP(3))));
    }
    ASSERT_EQ(Stop(), kOk);
    m_host.Take();
  }
}

TEST_F(UpdaterTest, AStopCutsTheBackOffShortButNotTheNextOne) {
  Initialize(VORN_UPDATE_MODE_SERVICE);
  for (std::size_t round = 1; round <= 3; ++round) {
    m_server.Answer("HTTP/1.1 503 Busy\r\n\r\n");
    ASSERT_EQ(m_host.Start(), kOk);
    EXPECT_EQ(m_host.Take(round == 1 ? 3 : 4).back(), Host::Failed(VORN_E_SERVER_ANSWER));
    std::this_thread::sleep_for(20ms);
    EXPECT_THAT(m_host.Take(), IsEmpty());
    EXPECT_EQ(Stop(), kOk);
    EXPECT_THAT(m_host.Take(), ElementsAre("checking"));
    EXPECT_EQ(Queries().size(), round);
  }
}

TEST_F(UpdaterTest, AfterTheBackOffTheServiceAsksForWhatItLacks) {
  const std::string badDiff = PackageBuilder("core", 3)
                                  .Manifest({{"script", "phish.lua"}})
                                  .Diff("phish.lua", std::string(99, 'x'), std::string(99, 'x'))
                                  .Build();
  m_server.Answer("HTTP/1.1 503 Busy\r\n\r\n");
  m_server.Answer(m_site.CoreAnswer(2));
  m_server.Answer(AnswerBuilder(m_site.keys).Package("core", badDiff).Build());
  m_server.Answer(m_site.CoreAnswer(3));

  const auto manager = MakeQuickManager(VORN_UPDATE_MODE_SERVICE_RELAY);
  const auto refuseData = [](const char*, std::size_t, void*) { throw std::runtime_error("no"); };
  manager->Start(VORN_UPDATE_FULL, refuseData, nullptr, Host::OnProgress, &m_host);
  EXPECT_THAT(Queries(5),
              ElementsAre("&core=0", "&core=0", "&core=2", "&uf=core,80052158", "&core=3"));
  // After the bad diff no version of "core" is left to report.
  const auto events = m_host.Take();
  EXPECT_THAT(events, testing::IsSupersetOf({Host::Failed(VORN_E_SERVER_ANSWER),
                                             Host::Failed(VORN_E_UPDATE_CALLBACK),
                                             Host::Failed(VORN_E_UPDATE_APPLY), ""s}));
  EXPECT_THAT(events, Not(Contains(Host::Failed(VORN_E_UNEXPECTED))));
}

// Another updater changes the folder as each answer arrives, so that what it brings was made for
// what the folder held before. A run installs none of it, asks again for the folder as it is, and
// gives up at the third such answer in a row; a service then backs off and asks as often again.
TEST_F(UpdaterTest, AnUpdaterGivesUpOnTheThirdAnswerThatAnotherUpdaterMadeStale) {
  std::atomic<int> changes = 0;  // The answers still to come that meet another updater's change.
  m_host.onEvent = [&](const std::string& event) {
    if (event == "receiving" && changes > 0) {
      --changes;
      FolderLock(Root(), 0ms).RaiseGeneration();
    }
  };
  const auto outsideTheLock = [&] {
    auto files = Snapshot();
    std::erase_if(files,
                  [](const auto& file) { return file.first.ends_with(FolderLock::kFileName); });
    return files;
  };
  const std::string runningFailed = Host::Failed(VORN_E_UPDATER_RUNNING);

  Initialize(VORN_UPDATE_MODE_SINGLE);
  const auto before = outsideTheLock();
  changes = 3;
  for (int answer = 0; answer < 3; ++answer) m_server.Answer(m_site.CoreAnswer(2));
  EXPECT_EQ(m_host.Update(VORN_UPDATE_FULL), VORN_E_UPDATER_RUNNING);
  EXPECT_THAT(m_host.Take(), ElementsAre("checking", "receiving", "checking", "receiving",
                                         "checking", "receiving", runningFailed));
  // Each time the same question: the whole rule set, in the update's one call.
  EXPECT_THAT(Queries(), ElementsAre("&core=0&ka=0", "&core=0&ka=0", "&core=0&ka=0"));
  EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
  EXPECT_EQ(m_site.GetInstalled(), "core:1");
  EXPECT_EQ(outsideTheLock(), before);
  EXPECT_EQ(FolderLock(Root(), 0ms).GetGeneration(), 3u);

  changes = 6;
  for (int answer = 0; answer < 7; ++answer) m_server.Answer(m_site.CoreAnswer(2));
  const auto manager = MakeQuickManager(VORN_UPDATE_MODE_SERVICE);
  manager->Start(0, nullptr, nullptr, Host::OnProgress, &m_host);
  // After the single update's three: six for stale answers, one for the answer that it installs,
  // and one that waits for what comes next.
  std::vector<std::string> queries(3, "&core=0&ka=0");
  queries.insert(queries.end(), 7, "&core=1");
  queries.push_back("&core=2");
  EXPECT_EQ(Queries(queries.size()), queries);
  std::vector<std::string> events = {"checking"};
  for (int giveUp = 0; giveUp < 2; ++giveUp) {
    events.insert(events.end(), {"receiving", "checking", "receiving", "checking", "receiving",
                                 runningFailed, "checking"});
  }
  events.insert(events.end(), {"receiving", "applying", "reloading", "core:2", "checking"});
  EXPECT_EQ(m_host.Take(), events);
  manager->Stop();
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
  EXPECT_EQ(FolderLock(Root(), 0ms).GetGeneration(), 10u);
}

TEST_F(UpdaterTest, AFailedReloadEndsTheService) {
  Initialize(VORN_UPDATE_MODE_SERVICE);
  m_host.onEvent = [&](const std::string& event) {
    if (event == "reloading") std::filesystem::remove(Root() + "/vor_ui_2");
  };
  m_server.Answer(m_site.CoreAnswer(2));
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_EQ(m_host.Take(5).back(), Host::Failed(VORN_E_UPDATE_RELOAD));
  EXPECT_EQ(Stop(), kOk);
  EXPECT_THAT(m_host.Take(), IsEmpty());
  EXPECT_EQ(Counter(), 1u);
  EXPECT_THAT(m_site.rules.GetFolder().List("core"), Contains("1"));
}

TEST_F(UpdaterTest, CallsFromACallbackAreRefused) {
  m_host.onEvent = [&](const std::string&) {
    EXPECT_THAT(
        (std::array{m_host.Update(), Stop(), Apply(kNotModified),
                    vorn_updater_apply(nullptr, nullptr, 0), vorn_updater_uninitialize(nullptr)}),
        Each(VORN_E_UNEXPECTED));
    EXPECT_NE(m_host.Start(), kOk);
  };
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  m_server.Answer(m_site.CoreAnswer(2));
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_EQ(m_host.Take().back(), "core:2");
  EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);

  // The last callback comes while the host waits for the thread.
  Initialize(VORN_UPDATE_MODE_SERVICE_RELAY);
  m_server.Answer(kNotModified);
  m_server.Answer("HTTP/1.1 503 Busy\r\n\r\n");
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_EQ(m_host.Take(8).back(), Host::Failed(VORN_E_SERVER_ANSWER));
  EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
  EXPECT_THAT(m_host.Take(), ElementsAre("checking"));
}

// The first callback comes before the request, on the host's thread.
TEST_F(UpdaterTest, AnUpdateTakesNoCallOfAnotherThread) {
  TryCallsOfAnotherThreadInTheFirstCallback();
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  m_server.Answer(m_site.CoreAnswer(2));
  m_server.Answer(kNotModified);
  ASSERT_EQ(OnAnotherThread([&] { return m_host.Update(); }), kOk);
  EXPECT_TRUE(m_triedOnAnotherThread);
  EXPECT_THAT(m_host.Take(),
              ElementsAre("checking", "receiving", "applying", "reloading", "core:2"));
  EXPECT_THAT(m_other.Take(), IsEmpty());
  EXPECT_EQ(m_server.GetRequests().size(), 1u);

  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(m_host.Take(), ElementsAre("checking", "receiving", "applying", "core:2"));
  EXPECT_EQ(m_server.GetRequests().size(), 2u);
}

// The first callbacks come before the service's thread starts, on the host's thread. A stop then
// would find no thread to stop.
TEST_F(UpdaterTest, AStartTakesNoCallOfAnotherThread) {
  TryCallsOfAnotherThreadInTheFirstCallback();
  Initialize(VORN_UPDATE_MODE_SERVICE);
  m_server.Answer(m_site.CoreAnswer(2));
  ASSERT_EQ(OnAnotherThread([&] { return m_host.Start(); }), kOk);
  EXPECT_TRUE(m_triedOnAnotherThread);
  EXPECT_THAT(m_host.Take(6),
              ElementsAre("checking", "receiving", "applying", "reloading", "core:2", "checking"));
  EXPECT_THAT(m_other.Take(), IsEmpty());
  EXPECT_EQ(m_server.GetRequests(2).size(), 2u);

  EXPECT_EQ(Stop(), kOk);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(m_server.GetRequests().size(), 2u);
  EXPECT_THAT(m_host.Take(), IsEmpty());
  ASSERT_EQ(m_host.Start(), kOk);
  EXPECT_THAT(m_host.Take(2), ElementsAre("core:2", "checking"));
  EXPECT_EQ(m_server.GetRequests(3).size(), 3u);
  EXPECT_EQ(Stop(), kOk);
}

// The thread may be inside the manager at any fork, changing what the child inherits. A child
// forgets that manager rather than destroy it half changed.
TEST_F(UpdaterTest, AChildDropsTheUpdaterThatAnotherThreadWasUsing) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "The sanitizer's allocator keeps locks that a fork does not reset, and the "
                    "thread that updates holds them often: a child may wait in it for good.";
  }
  Initialize(VORN_UPDATE_MODE_SINGLE);
  std::atomic<bool> stop = false;
  std::atomic<int> updates = 0;
  // Each reload maps a new version of several components of many files, and unmaps the old one.
  const auto answer = [&](int version) {
    AnswerBuilder builder(m_site.keys);
    builder.Package("core", CorePackage(version));
    for (int component = 0; component < 5; ++component) {
      const std::string name = "c" + std::to_string(component);
      std::vector<PackageBuilder::ListedFile> modules;
      for (int module = 0; module < 40; ++module) {
        modules.push_back({"module", "m" + std::to_string(module) + ".lua"});
      }
      PackageBuilder package(name, version);
      package.Manifest(modules);
      for (const auto& module : modules)
        package.Full(module.path, "return " + std::to_string(version));
      builder.Package(name, package.Build());
    }
    return builder.Build();
  };
  std::thread updating([&] {
    for (int version = 2; !stop; ++version) {
      m_server.Answer(answer(version));
      if (m_host.Update() == kOk) ++updates;
      m_host.Take();
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return updates > 0; }, kTestWait));
  std::map<std::string, int> ends;
  for (int child = 0; child < 2000; ++child) {
    std::fflush(nullptr);
    const pid_t forked = fork();
    if (forked == 0) {
      _exit(vorn_updater_uninitialize(nullptr) == kOk ? 0 : 1);
    }
    const std::optional<int> status = WaitForChild(forked, kTestWait);
    ++ends[!status                ? "hung"
           : WIFSIGNALED(*status) ? strsignal(WTERMSIG(*status))
                                  : "exit " + std::to_string(WEXITSTATUS(*status))];
  }
  stop = true;
  updating.join();
  EXPECT_THAT(ends, ElementsAre(testing::Pair("exit 0", 2000)));
  EXPECT_GT(updates, 1);
}

// Forked while another thread installs, a child has that thread's change half made for good: it
// runs nothing on that updater, even once the parent's install has let the folder go.
TEST_F(UpdaterTest, AChildRunsNoUpdaterThatAnotherThreadWasChanging) {
  std::promise<void> held;
  std::promise<void> letGo;
  const std::shared_future<void> go = letGo.get_future();
  m_host.onEvent = [&](const std::string& event) {
    if (event != "applying") return;
    held.set_value();
    go.wait_for(kTestWait);
  };
  Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED);
  m_server.Answer(m_site.CoreAnswer(2));
  m_server.Answer(kNotModified);  // For a request of the child's, which it must not make.
  std::thread updating([&] { EXPECT_EQ(m_host.Update(), kOk); });
  ASSERT_EQ(held.get_future().wait_for(kTestWait), std::future_status::ready);

  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const FolderLock parentsRunEnded(Root(), kTestWait);
    const std::array inherited = {m_other.Update(), Apply(kNotModified)};
    const bool renewed = vorn_updater_uninitialize(nullptr) == kOk &&
                         m_site.Initialize(VORN_UPDATE_MODE_SINGLE_RELAYED, "") == kOk &&
                         Apply(kNotModified) == kOk && vorn_updater_uninitialize(nullptr) == kOk;
    for (const vorn_result code : inherited) std::fprintf(stderr, "inherited: %x\n", code);
    _exit(std::ranges::all_of(inherited,
                              [](vorn_result code) { return code == VORN_E_UPDATER_RUNNING; }) &&
                  renewed
              ? 0
              : 1);
  }
  letGo.set_value();
  updating.join();
  const std::optional<int> status = WaitForChild(child, kTestWait);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_THAT(Queries(), ElementsAre("&core=1&ka=0"));
  EXPECT_THAT(m_site.rules.GetFolder().List("core"), Contains("2"));
}

// The parent's thread waits in a callback inside its transfer, which it never leaves in the child.
TEST_F(UpdaterTest, AForkedChildStopsAndStartsTheServiceThatRunsInItsParent) {
  // Its record of the parent's threads stays in the child, where a new thread takes the stack, and
  // so the number, of one of them.
  if (kThreadSanitizer) GTEST_SKIP() << "The sanitizer ends a child whose thread reuses a number.";
  std::promise<void> held;
  std::promise<void> letGo;
  const std::shared_future<void> go = letGo.get_future();
  bool first = true;
  m_host.onEvent = [&](const std::string& event) {
    if (event != "receiving" || !std::exchange(first, false)) return;
    held.set_value();
    go.wait_for(kTestWait);
  };
  Initialize(VORN_UPDATE_MODE_SERVICE);
  m_server.Answer(m_site.CoreAnswer(2));
  ASSERT_EQ(m_host.Start(), kOk);
  ASSERT_EQ(held.get_future().wait_for(kTestWait), std::future_status::ready);
  m_server.Answer(kNotModified);
  EXPECT_EQ(RunInChild([&] {
              Host child;
              const std::vector<std::string> asked = {"core:1",   "checking", "receiving",
                                                      "applying", "core:1",   "checking"};
              const bool restarted = Stop() == kOk && child.Start() == kOk &&
                                     child.Take(asked.size()) == asked && Stop() == kOk;
              return restarted && vorn_updater_uninitialize(nullptr) == kOk &&
                     m_site.Initialize(VORN_UPDATE_MODE_PERIODIC_SINGLE, "") == kOk &&
                     vorn_updater_uninitialize(nullptr) == kOk;
            }),
            ChildEnd::Succeeded);
  letGo.set_value();
  EXPECT_THAT(m_host.Take(6),
              ElementsAre("checking", "receiving", "applying", "reloading", "core:2", "checking"));
  EXPECT_EQ(Stop(), kOk);
  EXPECT_EQ(Counter(), 2u);
}

// The change to blame is withdrawn and asked for again, and the rest of the answer is installed.
TEST_F(UpdaterTest, OfAnAnswerOnlyWhatEnginesCanLoadIsInstalled) {
  const auto custom = [](int version, std::string_view script) {
    return PackageBuilder("custom", version).Manifest({{"script", "c.lua"}}).Full("c.lua", script);
  };
  const std::string brokenCore = PackageBuilder("core", 3)
                                     .Manifest({{"script", "main.lua"}})
                                     .Full("main.lua", "function main(ctx) ctx:Fire(")
                                     .Build();
  const struct {
    std::string core, custom;
    vorn_result code;
    std::string_view installed, folders;
  } cases[] = {
      {CorePackage(2), custom(1, "c = {").Build(), VORN_E_LUA_SYNTAX, "core:2", "core"},
      {brokenCore, custom(1, "c = 1").Build(), VORN_E_LUA_SYNTAX, "core:2:custom:1", "core custom"},
      {PackageBuilder::Delete("core"), custom(2, "c = 2").Build(), VORN_E_UNEXPECTED,
       "core:2:custom:2", "core custom"},
  };
  Initialize(VORN_UPDATE_MODE_SINGLE);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.installed);
    m_server.Answer(AnswerBuilder(m_site.keys)
                        .Package("core", test.core)
                        .Package("custom", test.custom)
                        .Build());
    EXPECT_EQ(m_host.Update(), test.code);
    EXPECT_EQ(m_site.GetInstalled(), test.installed);
    std::string folders;
    for (const std::string& name : m_site.rules.GetFolder().List()) {
      if (!name.starts_with("vor_ui_") && name != FolderLock::kFileName) {
        folders += (folders.empty() ? "" : " ") + name;
      }
    }
    EXPECT_EQ(folders, test.folders);
    EXPECT_THAT(m_site.rules.GetFolder().List("core"), ElementsAre("2"));
  }
  m_server.Answer(kNotModified);
  EXPECT_EQ(m_host.Update(), kOk);
  EXPECT_THAT(Queries(), ElementsAre("&core=1&ka=0", "&core=2&uf=custom,80040502&ka=0",
                                     "&core=2&custom=1&uf=core,80040502&ka=0",
                                     "&core=2&custom=2&uf=core,80040210&ka=0"));
}

// The host forks in its progress callback while the answer arrives, and the child returns from it.
// The child's update fails at once, and the parent receives the whole answer over the connection.
TEST_F(UpdaterTest, AChildForkedWhileTheAnswerArrivesLeavesTheTransferToTheParent) {
  Initialize(VORN_UPDATE_MODE_SINGLE);
  // Large, and of bytes that do not compress, so that most of it is still to come at the fork.
  std::string padding(std::size_t{4} << 20, '\0');
  std::uint32_t seed = 1;
  for (char& byte : padding) byte = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  m_server.Answer(AnswerBuilder(m_site.keys)
                      .Package("core", PackageBuilder("core", 2)
                                           .Manifest({{"script", "main.lua"},
                                                      {"script", "phish.lua", true},
                                                      {"data", "padding"}})
                                           .Full("main.lua", "function main() end")
                                           .Full("phish.lua", PhishScript(2))
                                           .Full("padding", padding)
                                           .Build())
                      .Build());
  pid_t child = -1;
  std::optional<int> status;
  m_host.onEvent = [&](const std::string& event) {
    if (event != "receiving" || child >= 0) return;
    std::fflush(nullptr);
    if ((child = fork()) == 0) return;
    status = WaitForChild(child, kTestWait);
  };
  const vorn_result result = m_host.Update();
  if (child == 0) {
    const bool alone = m_host.Take() == std::vector<std::string>{"checking", "receiving"};
    _exit(result == VORN_E_FAIL && alone ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  EXPECT_EQ(status, std::optional(0));
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(m_site.GetInstalled(), "core:2");
}

// Forks once, in the host's callback of that event, and hears from the child what it did after the
// fork: the event of each callback, with ";", and "=" with the code of its call if that returned.
class ForkInCallback final {
 public:
  ForkInCallback(Host& host, std::string event) : m_host(host), m_event(std::move(event)) {
    if (pipe2(m_report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    m_host.onEvent = [this](const std::string& seen) {
      if (getpid() != m_parent) {
        Tell(seen.substr(0, 40) + ";");
      } else if (seen == m_event && m_child < 0) {
        std::fflush(nullptr);
        m_child = fork();
      }
    };
  }

  ~ForkInCallback() {
    m_host.onEvent = nullptr;
    close(m_report[0]);
    if (m_report[1] >= 0) close(m_report[1]);
  }

  ForkInCallback(const ForkInCallback&) = delete;
  ForkInCallback& operator=(const ForkInCallback&) = delete;

  // Gives the result of the call in the parent. In the child, tells it and that of `next`, a call
  // of the child's own, and ends.
  vorn_result Returned(vorn_result result, const std::function<vorn_result()>& next = nullptr) {
    if (getpid() == m_parent) return result;
    Tell("=" + FormatHex(result));
    if (next) Tell("=" + FormatHex(next()));
    _exit(0);
  }

  // Once the parent's run is over: waits for the child, and gives what it told, with the status of
  // an end other than an exit with 0.
  std::string Said() {
    if (m_child <= 0) return "no child";
    const std::optional<int> status = WaitForChild(m_child, kTestWait);
    close(std::exchange(m_report[1], -1));
    std::string said(256, '\0');
    said.resize(std::max<ssize_t>(read(m_report[0], said.data(), said.size()), 0));
    if (!status) return said + " hung";
    return *status == 0 ? said : said + " status " + std::to_string(*status);
  }

 private:
  void Tell(std::string_view text) const { (void)!write(m_report[1], text.data(), text.size()); }

  Host& m_host;
  const std::string m_event;
  const pid_t m_parent = getpid();
  std::atomic<pid_t> m_child = -1;
  int m_report[2];
};

// The host forks once in a progress callback, and the child goes on from it, on the host's thread
// or on the service's. The child leaves the run to the parent: it sends nothing, runs no further
// callback and installs nothing, and its call gives VORN_E_FAIL; a later call of its own works. A
// periodic service makes one request, as a single update does; a failed answer fails the parent's
// update.
TEST_F(UpdaterTest, AChildForkedInAnyCallbackLeavesTheRunToTheParent) {
  const std::string failed = "=" + FormatHex(VORN_E_FAIL);
  const std::string busy = "HTTP/1.1 503 Busy\r\n\r\n";
  const struct {
    bool service;
    std::string_view forkAt;  // "core" stands for the version that the answer installs.
    bool onHostThread;
    bool fails = false;
  } cases[] = {
      {false, "checking", true},  {false, "receiving", true}, {false, "applying", true},
      {false, "reloading", true}, {false, "core", true},      {false, "failed", true, true},
      {true, "checking", true},   {true, "receiving", false}, {true, "applying", false},
      {true, "reloading", false}, {true, "core", false},      {true, "failed", false, true},
  };
  m_site.PrependToIndex("cguid = 'client-7'");
  int version = 1;
  for (const auto& test : cases) {
    // The sanitizer faults in a child whose one thread, not the main one, ends.
    if (kThreadSanitizer && !test.onHostThread) continue;
    SCOPED_TRACE(testing::Message() << (test.service ? "service, " : "update, ") << test.forkAt);
    const std::string next = "core:" + std::to_string(version + 1);
    const std::string failure = Host::Failed(VORN_E_SERVER_ANSWER);
    std::vector<std::string> expected = {"checking", "receiving"};
    if (test.fails) {
      expected.push_back(failure);
    } else {
      expected.insert(expected.end(), {"applying", "reloading", next});
    }
    Initialize(test.service ? VORN_UPDATE_MODE_PERIODIC_SERVICE : VORN_UPDATE_MODE_SINGLE_RELAYED);
    const std::size_t requests = m_server.GetRequests().size();
    m_server.Answer(test.fails ? busy : m_site.CoreAnswer(version + 1));
    ForkInCallback forked(m_host, test.forkAt == "core"     ? next
                                  : test.forkAt == "failed" ? failure
                                                            : std::string(test.forkAt));
    const vorn_result result =
        test.service ? forked.Returned(m_host.Start())
                     : forked.Returned(m_host.Update(), [] { return Apply(kNotModified); });
    EXPECT_EQ(result, test.service || !test.fails ? kOk : VORN_E_SERVER_ANSWER);
    EXPECT_EQ(m_host.Take(expected.size()), expected);
    EXPECT_EQ(test.service ? Stop() : kOk, kOk);
    EXPECT_EQ(vorn_updater_uninitialize(nullptr), kOk);
    EXPECT_EQ(forked.Said(), !test.onHostThread ? ""
                             : test.service     ? failed
                                                : failed + "=" + FormatHex(kOk));
    EXPECT_EQ(m_server.GetRequests().size(), requests + 1);
    if (!test.fails) ++version;
    EXPECT_EQ(m_site.GetInstalled(), "core:" + std::to_string(version));
  }

  // A periodic service that is not due tells the installed versions, on the host's thread, and
  // asks for nothing. The client's name lets the period count.
  Initialize(VORN_UPDATE_MODE_PERIODIC_SERVICE);
  m_server.Answer(m_site.CoreAnswer(version + 1, kHourly));
  ASSERT_EQ(m_host.Start(), kOk);
  const std::string installed = "core:" + std::to_string(++version);
  EXPECT_EQ(m_host.Take(5).back(), installed);
  EXPECT_EQ(Stop(), kOk);
  const std::size_t requests = m_server.GetRequests().size();
  ForkInCallback forked(m_host, installed);
  EXPECT_EQ(forked.Returned(m_host.Start()), kOk);
  EXPECT_THAT(m_host.Take(), ElementsAre(installed));
  EXPECT_EQ(Stop(), kOk);
  EXPECT_EQ(forked.Said(), failed);
  EXPECT_EQ(m_server.GetRequests().size(), requests);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
