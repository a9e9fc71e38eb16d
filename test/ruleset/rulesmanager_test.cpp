#include "ruleset/rulesmanager.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <type_traits>

#include "common/ascii.h"
#include "common/fileutils.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Updater::SharedCounter;

// Whether the file comes to hold those bytes within a while.
bool WaitForFile(const std::string& path, std::string_view bytes) {
  return WaitUntil([&] { return FileUtils::ReadFile(path) == bytes; }, kTestWait);
}

// The processor time of the whole process so far.
std::chrono::nanoseconds ProcessorTime() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

class RulesManagerTest : public testing::Test {
 protected:
  RulesManagerTest() {
    Publish(1);
    manager.LoadRuleSet(folder.GetRoot());
  }

  // Writes that version of "core" as the revision of the same number.
  void Publish(int version) {
    const std::string text = std::to_string(version);
    folder.AddComponent("core", version,
                        {{"script", "main.lua", "version = '" + text + "'"},
                         {"hashes", "versions", HashListFile({text})}});
    folder.WriteIndex(version);
  }

  std::string Version() { return manager.GetRuleSet()->GetComponentIndex().GetVersionString(); }

  // A script of version 2 of "core" that, when its state is closed, writes the file `closing` and,
  // unless `go` is empty, waits for the file `go` to appear.
  std::string WaitsWhenClosed(const std::string& closing, const std::string& go) const {
    const TempFolder& root = folder.GetFolder();
    std::string script =
        "version = '2'\n"
        "closing = newproxy(true)\n"
        "getmetatable(closing).__gc = function()\n"
        "  io.open('" +
        root.Path(closing) + "', 'w'):close()\n";
    if (!go.empty()) script += LuaWaitForFile("'" + root.Path(go) + "'");
    return script + "end";
  }

  // Publishes version 2 of "core", with a script of WaitsWhenClosed(closing, go), reloads it and
  // publishes version 3. Gives version 2 for the caller to hold: once a scan has the loading thread
  // take version 3, that thread waits for the caller to let go.
  std::shared_ptr<const LoadedRuleSet> HoldWhileReplaced(SharedCounter& counter,
                                                         const std::string& closing,
                                                         const std::string& go) {
    folder.AddComponent("core", 2, {{"script", "main.lua", WaitsWhenClosed(closing, go)}});
    folder.WriteIndex(2);
    counter.Set(2);
    manager.ReloadRuleSet();
    auto held = manager.GetRuleSet();
    LuaStateRAII(held->GetScriptPool(), "main.lua");
    Publish(3);
    counter.Set(3);
    return held;
  }

  // Runs `call` on a thread of its own while the test's scripts wait for the file "go", then writes
  // that file. Gives what the call gave, or nothing when it did not end before the file was due.
  template <class Call>
  std::optional<std::invoke_result_t<Call>> EndsBeforeGo(Call call) const {
    auto running = std::async(std::launch::async, call);
    const bool ended = running.wait_for(kTestWait) == std::future_status::ready;
    folder.GetFolder().Write("go", "");
    if (!ended) return std::nullopt;
    return running.get();
  }

  // Makes the index of that revision wait, when it is read, until the file "go" appears.
  void HoldLoad(int revision) {
    const TempFolder& root = folder.GetFolder();
    const std::string index = "vor_ui_" + std::to_string(revision);
    root.Write(index, root.Read(index) + "\nroot = '" + root.Path() + "/'" + R"(
      io.open(root .. 'loading', 'w'):close()
      )" + LuaWaitForFile("root .. 'go'"));
  }
  bool LoadStarts() const { return Appears(folder.GetFolder().Path("loading")); }

  // Scans until one gets that version, for a while.
  bool ScansReach(const std::string& version) {
    return WaitUntil([&] { return Version() == version; }, std::chrono::seconds(5));
  }

  // A scan that finds a newer published revision starts its load beside the scans and goes on
  // with the set in force; a reload waits for that load, or loads the revision itself.
  std::string Published() {
    manager.GetRuleSet();
    manager.ReloadRuleSet();
    return Version();
  }

  RuleSetFolder folder;
  RulesManager manager;
};

TEST(RulesManager, WithoutARootLoadsNothingFromTheWorkingFolder) {
  const RuleSetFolder folder({{"rules", "rules", ""}});
  folder.WriteIndex(0);
  const auto workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder.GetRoot());
  RulesManager manager;
  EXPECT_RAISES(VORN_E_NO_RULE_SET, manager.GetRuleSet());
  EXPECT_RAISES(VORN_E_NO_RULE_SET, manager.ReloadRuleSet());
  EXPECT_RAISES(VORN_E_NO_RULE_SET, manager.GetRevision());
  std::filesystem::current_path(workingFolder);
}

TEST_F(RulesManagerTest, WithoutACounterFollowsTheVersionsOnDisk) {
  const auto first = manager.GetRuleSet();
  folder.WriteIndex(2);
  EXPECT_EQ(manager.GetRuleSet(), first);
  manager.ReloadRuleSet();
  EXPECT_NE(manager.GetRuleSet(), first);

  Publish(3);
  EXPECT_EQ(Published(), "core:3");
  folder.AddComponent("extra", 4, {});
  folder.WriteIndex(3);
  EXPECT_EQ(Published(), "core:3:extra:4");

  const std::string manifest = folder.GetFolder().Read("extra/4/manifest");
  folder.GetFolder().Write("extra/4/manifest", Ascii::ToUpper(manifest));
  EXPECT_RAISES(VORN_E_RULESET_LOAD, manager.ReloadRuleSet());
  EXPECT_EQ(Version(), "core:3:extra:4");
  folder.GetFolder().Write("extra/4/manifest", manifest);
  EXPECT_EQ(Published(), "core:3:extra:4");
  EXPECT_TRUE(first->GetHashLists().Get("versions")->Exists("1"));
}

TEST_F(RulesManagerTest, RunsAnUnchangedIndexOnlyOnceUnlessTracing) {
  const TempFolder& root = folder.GetFolder();
  root.Write("vor_ui_1", root.Read("vor_ui_1") + "log = io.open('" + root.Path("runs") +
                             "', 'a') log:write('x') log:close()");
  for (int scan = 0; scan < 3; ++scan) manager.GetRuleSet();
  EXPECT_TRUE(WaitForFile(root.Path("runs"), "x")) << "on the loading thread that a scan started";
  for (int scan = 0; scan < 3; ++scan) manager.GetRuleSet();
  EXPECT_EQ(root.Read("runs"), "x");

  const ScopedTrace trace;
  manager.GetRuleSet();
  EXPECT_EQ(root.Read("runs"), "xx");
  EXPECT_THAT(trace.Read(), HasSubstr("Checking the index on disk"));
}

TEST_F(RulesManagerTest, WithACounterMapsThePublishedRevision) {
  std::optional<SharedCounter> counter(std::in_place, folder.GetCounterKey(), 1);
  const auto first = manager.GetRuleSet();
  Publish(2);
  Publish(3);
  manager.ReloadRuleSet();
  EXPECT_EQ(manager.GetRuleSet(), first);

  counter->Publish(2);
  EXPECT_EQ(Published(), "core:2");
  EXPECT_TRUE(manager.GetRuleSet()->GetComponentIndex().IsMapped());
  folder.GetFolder().Write("vor_ui_9", "(");
  counter->Set(9);
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, manager.ReloadRuleSet()) << "a revision that cannot be mapped";
  EXPECT_EQ(Version(), "core:2");
  EXPECT_RAISES(VORN_E_NO_RULE_SET, RulesManager(folder.GetRoot()).GetRuleSet());

  std::filesystem::remove(folder.GetFolder().Path("vor_ui_9"));
  counter.reset();
  EXPECT_EQ(Published(), "core:3");
}

TEST_F(RulesManagerTest, MappingIsRetriedWhenTheCounterHasMovedMeanwhile) {
  const TempFolder& root = folder.GetFolder();
  SharedCounter counter(folder.GetCounterKey(), 2);
  Publish(3);
  root.Write("vor_ui_2", "root = '" + root.Path() + "/'" + R"(
    io.open(root .. 'reading', 'w'):close()
    )" + LuaWaitForFile("root .. 'moved'") +
                             "error()");
  std::jthread updater([&] {
    EXPECT_TRUE(Appears(root.Path("reading")));
    counter.Publish(3);
    root.Write("moved", "");
  });
  EXPECT_EQ(Published(), "core:3");
}

// Without a set in force too, when the load that fails is the parse of a file.
TEST(RulesManager, AStartUpTakesTheRevisionPublishedWhileItRead) {
  RuleSetFolder folder;
  const TempFolder& root = folder.GetFolder();
  std::string regexes = RegexFile({"cheap"});
  regexes.pop_back();
  folder.AddComponent("core", 2, {{"regex", "words", regexes}});
  folder.WriteIndex(2);
  folder.AddComponent("core", 3, {{"regex", "words", RegexFile({"cheap"})}});
  folder.WriteIndex(3);
  root.Write("vor_ui_2", root.Read("vor_ui_2") + "\nroot = '" + root.Path() + "/'" + R"(
    io.open(root .. 'reading', 'w'):close()
    )" + LuaWaitForFile("root .. 'moved'"));
  SharedCounter counter(folder.GetCounterKey(), 2);
  std::jthread updater([&] {
    EXPECT_TRUE(Appears(root.Path("reading")));
    counter.Publish(3);
    root.Write("moved", "");
  });
  RulesManager manager(folder.GetRoot());
  EXPECT_EQ(manager.GetRuleSet()->GetComponentIndex().GetVersionString(), "core:3");
}

// The load waits in the index's code, on a thread of its own, until it is let go.
TEST_F(RulesManagerTest, ScansGoOnWithTheSetInForceWhileARevisionLoads) {
  SharedCounter counter(folder.GetCounterKey(), 1);
  Publish(2);
  const TempFolder& root = folder.GetFolder();
  root.Write("vor_ui_2", root.Read("vor_ui_2") + "\nroot = '" + root.Path() + "/'" + R"(
    io.open(root .. 'loading', 'w'):close()
    )" + LuaWaitForFile("root .. 'go'"));
  counter.Set(2);
  const auto scan = [&] {
    const auto ruleSet = manager.GetRuleSet();
    const LuaStateRAII script(ruleSet->GetScriptPool(), "main.lua");
    return script.GetState().GetGlobal("version");
  };
  auto first = std::async(std::launch::async, scan);
  ASSERT_TRUE(Appears(root.Path("loading")));
  EXPECT_EQ(EndsBeforeGo(scan), Variant("1")) << "the scan waited for the load";
  EXPECT_EQ(first.get(), Variant("1")) << "the scan that started the load";
  manager.ReloadRuleSet();
  EXPECT_EQ(Version(), "core:2");
}

TEST(RulesManager, WithoutASetInForceAFailedLoadFromDiskLeavesNoneAndEachRequestTriesAgain) {
  RuleSetFolder folder;
  folder.AddComponent("core", 1, {{"script", "main.lua", ""}});
  folder.WriteIndex(1);
  RulesManager manager;
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, manager.LoadRuleSet(folder.GetRoot()));
  EXPECT_RAISES(VORN_E_NO_RULE_SET, manager.GetVersionString());
  folder.GetFolder().Write("vor_ui_2", "(");
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, manager.GetRuleSet());
  std::filesystem::remove(folder.GetFolder().Path("vor_ui_2"));
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, manager.GetRuleSet());
  folder.GetFolder().Write("core/1/main.lua", "-- mended");
  EXPECT_EQ(manager.GetRuleSet()->GetComponentIndex().GetVersionString(), "core:1");
}

// Without a counter, as with one, a newer index on disk replaces the set in force only when the set
// that it names is whole. Scans go on with the set in force, a reload says why, and the index is
// read again only when it changes, a reload asks, or a second has passed.
TEST_F(RulesManagerTest, WithoutACounterABrokenSetOnDiskKeepsTheSetInForce) {
  const TempFolder& root = folder.GetFolder();
  const std::string countRuns =
      "\nlocal log = io.open('" + root.Path("runs") + "', 'a') log:write('x') log:close()";
  const struct {
    const char* name;
    std::vector<RuleSetFolder::File> files;  // None for an index that does not parse.
    vorn_result code;
    std::string manifest = "";
  } cases[] = {
      {"an index that does not parse", {}, VORN_E_LUA_SYNTAX},
      {"a script that does not compile",
       {{"script", "main.lua", "function main(ctx) ctx:Fire("}},
       VORN_E_LUA_SYNTAX},
      {"a script that does not load", {{"script", "main.lua", ""}}, VORN_E_INVALID_ARGUMENT},
      {"a module that cannot be read",
       {{"script", "main.lua", "version = '2'"}},
       VORN_E_CANNOT_OPEN_FILE,
       "File{type = 'module', path = 'util.lua'}"},
      {"a rules file that raises", {{"rules", "rules.lua", "error('no')"}}, VORN_E_LUA_RUNTIME},
  };
  std::int32_t version = 1;
  for (const auto& [name, files, code, manifest] : cases) {
    SCOPED_TRACE(name);
    ++version;
    if (files.empty()) {
      root.Write("vor_ui_" + std::to_string(version), "(");
    } else {
      folder.AddComponent("core", version, files, manifest);
      folder.WriteIndex(version);
    }
    {
      const ScopedTrace trace;
      EXPECT_EQ(Version(), "core:1");
      EXPECT_RAISES(code, manager.ReloadRuleSet());
      EXPECT_EQ(Version(), "core:1");
      EXPECT_THAT(trace.Read(), HasSubstr("Load from disk failed"));
    }
    const auto ruleSet = manager.GetRuleSet();
    const LuaStateRAII script(ruleSet->GetScriptPool(), "main.lua");
    EXPECT_EQ(script.GetState().GetGlobal("version"), Variant("1"));
  }
  RulesManager starting(folder.GetRoot());
  EXPECT_EQ(starting.GetVersionString(), "core:" + std::to_string(version))
      << "with no set in force, nothing changes";

  // The index counts its runs; the loads that the scans above started read it no more.
  manager.Stop();
  starting.Stop();
  root.Write("vor_ui_" + std::to_string(++version), root.Read("vor_ui_1"));
  RulesManager counting(folder.GetRoot());
  const std::string broken = "vor_ui_" + std::to_string(version - 1);
  root.Write("vor_ui_" + std::to_string(++version), root.Read(broken) + countRuns);
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, counting.ReloadRuleSet());
  for (int scan = 0; scan < 3; ++scan) counting.GetRuleSet();
  counting.Stop();
  EXPECT_EQ(root.Read("runs"), "x") << "the failed index was read again within a second";
}

// A child forked on the test's thread has only that thread: not the loading thread, nor its lock
// and flag.
TEST_F(RulesManagerTest, AChildForkedDuringALoadReloadsAndTakesRevisionsByItself) {
  SharedCounter counter(folder.GetCounterKey(), 1);
  Publish(2);
  Publish(3);
  HoldLoad(2);
  counter.Set(2);
  manager.GetRuleSet();
  ASSERT_TRUE(LoadStarts());
  EXPECT_EQ(RunInChild([&] {
              folder.GetFolder().Write("go", "");
              counter.Set(3);
              const bool taken = ScansReach("core:3");
              manager.ReloadRuleSet();
              return taken;
            }),
            ChildEnd::Succeeded);
}

TEST_F(RulesManagerTest, ASlowScanHoldsBackNoRevision) {
  SharedCounter counter(folder.GetCounterKey(), 1);
  const auto slow = manager.GetRuleSet();
  Publish(2);
  counter.Set(2);
  EXPECT_TRUE(ScansReach("core:2"));
  Publish(3);
  counter.Set(3);
  EXPECT_TRUE(ScansReach("core:3")) << "while a scan holds the set that a load replaced";
}

// The loading thread frees the set that it replaced with no lock held, also when the host's
// callback reloaded before it could. The set's script waits as it is closed.
TEST_F(RulesManagerTest, ScansGoOnWhileAReplacedSetIsFreed) {
  static RulesManager* reloading;
  static SharedCounter* publishing;
  static bool reloaded;
  reloaded = false;
  const TempFolder& root = folder.GetFolder();
  folder.AddComponent("core", 2, {{"script", "main.lua", WaitsWhenClosed("freeing", "go")}});
  folder.WriteIndex(2);
  SharedCounter counter(folder.GetCounterKey(), 2);
  manager.ReloadRuleSet();
  LuaStateRAII(manager.GetRuleSet()->GetScriptPool(), "main.lua");
  Publish(3);
  Publish(4);
  reloading = &manager;
  publishing = &counter;
  manager.SetCoreChangedCallback([] {
    if (std::exchange(reloaded, true)) return;
    publishing->Set(4);
    reloading->ReloadRuleSet();
  });
  counter.Set(3);
  manager.GetRuleSet();
  ASSERT_TRUE(Appears(root.Path("freeing")));
  EXPECT_EQ(EndsBeforeGo([&] { return Version(); }), std::string("core:4"))
      << "a scan waited for a set to be freed";
}

// A reload frees the set that it replaced after the load lock, so that another load need not wait
// for it. The set's script waits as it is closed.
TEST_F(RulesManagerTest, AReloadFreesTheSetThatItReplacedOutsideTheLoadLock) {
  const TempFolder& root = folder.GetFolder();
  folder.AddComponent("core", 2, {{"script", "main.lua", WaitsWhenClosed("freeing", "go")}});
  folder.WriteIndex(2);
  manager.ReloadRuleSet();
  LuaStateRAII(manager.GetRuleSet()->GetScriptPool(), "main.lua");
  Publish(3);
  std::jthread freeing([&] { manager.ReloadRuleSet(); });
  EXPECT_TRUE(WaitForFile(root.Path("freeing"), ""));
  Publish(4);
  EXPECT_EQ(EndsBeforeGo([&] { return Published(); }), std::string("core:4"))
      << "a reload waited for a set to be freed";
}

// With a set in force, a counter that cannot be read, as when its key path has gone, tells of
// nothing newer: to scans, and to the loading thread while it waits for a scan that holds the set
// that it replaced. It runs in a child, since the process ended before.
TEST_F(RulesManagerTest, ACounterWhoseKeyPathHasGoneTellsOfNothingNewer) {
  EXPECT_EQ(RunInChild([&] {
              std::optional<SharedCounter> counter(std::in_place, folder.GetCounterKey(), 1);
              const auto held = manager.GetRuleSet();
              Publish(2);
              counter->Set(2);
              if (!ScansReach("core:2")) return false;
              std::filesystem::remove(folder.GetCounterKey());
              Publish(3);
              const auto start = std::chrono::steady_clock::now();
              while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
                if (Version() != "core:2") return false;
              }
              counter.reset();
              std::ofstream(folder.GetCounterKey()).close();
              counter.emplace(folder.GetCounterKey(), 3);
              const bool taken = ScansReach("core:3");
              manager.Stop();  // Joins the loading thread, which ends as `held` goes.
              return taken;
            }),
            ChildEnd::Succeeded);
}

// While a scan holds the set that a load replaced, the loading thread sleeps until the scan lets
// go, with a counter and without.
TEST_F(RulesManagerTest, ALoadingThreadThatWaitsForAScanSleeps) {
  std::optional<SharedCounter> counter;
  for (const int revision : {2, 3}) {
    if (revision == 3) counter.emplace(folder.GetCounterKey(), 2);
    const auto held = manager.GetRuleSet();
    Publish(revision);
    if (counter) counter->Set(revision);
    ASSERT_TRUE(ScansReach("core:" + std::to_string(revision)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // For the end of the load.
    const auto before = ProcessorTime();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(ProcessorTime() - before, std::chrono::milliseconds(10))
        << (counter ? "with" : "without") << " a counter";
  }
}

// A child forked on the test's thread has none of the parent's other threads, but the sets that
// the loading thread waited to free are the child's to free. Their script writes a file as it is
// closed, and then waits, so that the child's loading thread still runs when the child ends.
TEST_F(RulesManagerTest, AChildFreesTheSetsThatTheLoadingThreadWaitedFor) {
  const TempFolder& root = folder.GetFolder();
  SharedCounter counter(folder.GetCounterKey(), 1);
  auto held = HoldWhileReplaced(counter, "freed", "go");
  ASSERT_TRUE(ScansReach("core:3"));
  // Until the loading thread has listed the set that it replaced, it holds the set itself, and a
  // child would never see it freed.
  ASSERT_TRUE(WaitUntil([&] { return held.use_count() == 1; }, kTestWait));
  EXPECT_EQ(RunInChild([&] {
              held.reset();
              Version();
              return WaitForFile(root.Path("freed"), "");
            }),
            ChildEnd::Succeeded);
  root.Write("go", "");
}

// The host's callback may end the loading thread while it waits for a scan that holds a set that
// it replaced. The flag goes down all the same, and a later scan starts another thread, which
// frees that set once the scan lets go.
TEST_F(RulesManagerTest, AScanStartsAnotherLoadingThreadOnceTheCallbackEndedOne) {
  static std::atomic<bool> ended;
  ended = false;
  const TempFolder& root = folder.GetFolder();
  SharedCounter counter(folder.GetCounterKey(), 1);
  auto held = HoldWhileReplaced(counter, "freed", "");
  ASSERT_TRUE(ScansReach("core:3"));
  manager.SetCoreChangedCallback([] {
    ended = true;
    pthread_exit(nullptr);
  });
  Publish(4);
  counter.Set(4);
  ASSERT_TRUE(ScansReach("core:4"));
  ASSERT_TRUE(WaitUntil([] { return ended.load(); }, kTestWait));
  held.reset();
  EXPECT_TRUE(WaitUntil(
      [&] {
        Version();
        return std::filesystem::exists(root.Path("freed"));
      },
      kTestWait));
}

// A thread limit, or the address space, may leave no room for the loading thread.
TEST_F(RulesManagerTest, AScanWhoseLoadCannotStartGoesOnAndALaterOneTriesAgain) {
  SharedCounter counter(folder.GetCounterKey(), 1);
  Publish(2);
  counter.Set(2);
  EXPECT_TRUE(WithoutNewThreads([&] { return Version() == "core:1"; }));
  EXPECT_TRUE(ScansReach("core:2"));
}

// A regex file cut short by a byte: its checksum is sound, but its last pattern is not.
TEST_F(RulesManagerTest, APublishedRevisionThatFailsToLoadKeepsTheSetInForceOrSaysWhy) {
  std::string regexes = RegexFile({"cheap", "login"});
  regexes.pop_back();
  folder.AddComponent("core", 2, {{"script", "main.lua", ""}, {"regex", "words", regexes}});
  folder.WriteIndex(2);
  const SharedCounter counter(folder.GetCounterKey(), 2);
  EXPECT_EQ(Version(), "core:1");
  EXPECT_RAISES(VORN_E_UNEXPECTED, manager.ReloadRuleSet());
  EXPECT_EQ(Version(), "core:1");

  RulesManager starting;
  EXPECT_RAISES(VORN_E_UNEXPECTED, starting.LoadRuleSet(folder.GetRoot()));
  EXPECT_RAISES(VORN_E_UNEXPECTED, starting.GetRuleSet()) << "each request tries again";
  EXPECT_RAISES(VORN_E_NO_RULE_SET, starting.GetRevision());
}

// Compiling runs nothing of a script: a script that raises when it runs is taken, and fails its
// lease as before.
TEST_F(RulesManagerTest, APublishedScriptThatDoesNotCompileKeepsTheSetInForce) {
  folder.AddComponent("core", 2, {{"script", "main.lua", "function main(ctx) ctx:Fire("}});
  folder.WriteIndex(2);
  std::optional<SharedCounter> counter(std::in_place, folder.GetCounterKey(), 2);
  {
    const ScopedTrace trace;
    EXPECT_EQ(Version(), "core:1");
    EXPECT_RAISES(VORN_E_LUA_SYNTAX, manager.ReloadRuleSet());
    EXPECT_EQ(Version(), "core:1");
    EXPECT_THAT(trace.Read(), HasSubstr("The script main.lua does not compile"));
  }
  RulesManager starting(folder.GetRoot());
  EXPECT_EQ(starting.GetRuleSet()->GetComponentIndex().GetVersionString(), "core:2")
      << "with no set in force, nothing changes";
  EXPECT_RAISES(VORN_E_LUA_SYNTAX,
                LuaStateRAII(starting.GetRuleSet()->GetScriptPool(), "main.lua"));

  const std::string ran = folder.GetFolder().Path("ran");
  folder.AddComponent("core", 3,
                      {{"script", "main.lua", "io.open('" + ran + "', 'w'):close() error('x')"}});
  folder.WriteIndex(3);
  counter->Set(3);
  EXPECT_EQ(Published(), "core:3");
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME,
                LuaStateRAII(manager.GetRuleSet()->GetScriptPool(), "main.lua"));
  EXPECT_TRUE(std::filesystem::exists(ran));
}

// With a set in force, a published revision replaces it only when it is whole. Each failure says
// why, and what is the same bytes as in the set in force is not compiled again.
TEST_F(RulesManagerTest, APublishedRevisionThatIsNotWholeKeepsTheSetInForce) {
  const struct {
    const char* name;
    std::vector<RuleSetFolder::File> files;
    vorn_result code;
    std::string trace;
  } cases[] = {
      {"a rules file that does not parse",
       {{"rules", "rules.lua", "Rule{name='M', group='g', score=1"}},
       VORN_E_LUA_SYNTAX,
       "The rules file rules.lua fails"},
      {"a rules file that raises",
       {{"rules", "rules.lua", "Rule{name='M', group='g'} error('no')"}},
       VORN_E_LUA_RUNTIME,
       "The rules file rules.lua fails"},
      {"a module that does not compile",
       {{"script", "main.lua", "version = '1'"}, {"module", "util.lua", "return {"}},
       VORN_E_LUA_SYNTAX,
       "The module util.lua does not compile"},
      {"no core", {}, VORN_E_UNEXPECTED, "has no component \"core\""},
  };
  SharedCounter counter(folder.GetCounterKey(), 1);
  DWORD revision = 1;
  for (const auto& [name, files, code, expectedTrace] : cases) {
    SCOPED_TRACE(name);
    const std::string version = std::to_string(++revision);
    if (files.empty()) {
      folder.GetFolder().Write("vor_ui_" + version, "components = {}");
    } else {
      folder.AddComponent("core", static_cast<std::int32_t>(revision), files);
      folder.WriteIndex(revision);
    }
    counter.Set(revision);
    const ScopedTrace trace;
    EXPECT_EQ(Version(), "core:1");
    EXPECT_RAISES(code, manager.ReloadRuleSet());
    EXPECT_EQ(Version(), "core:1");
    EXPECT_THAT(trace.Read(), HasSubstr(expectedTrace));
    if (!files.empty()) {
      EXPECT_EQ(RulesManager(folder.GetRoot()).GetRuleSet()->GetComponentIndex().GetVersionString(),
                "core:" + version)
          << "with no set in force, nothing changes";
    }
  }
}

// A set on disk is compiled whole, as a published one, before it replaces the set in force. A
// module has passed where the set in force holds it as a module of the same visibility and bytes,
// which its scans already require; not where it held the bytes as another type of file, or hidden,
// which no scan could require.
TEST(RulesManager, AModuleReplacesTheSetInForceOnlyWhenItCompilesOrWasThatModuleInForce) {
  const std::string broken = "return {";
  const struct {
    const char* name;
    std::optional<RuleSetFolder::File> inForce;  // The newer module takes over its bytes.
    vorn_result code;
  } cases[] = {
      {"a new module", std::nullopt, VORN_E_LUA_SYNTAX},
      {"a data file", RuleSetFolder::File{"data", "util.lua", broken}, VORN_E_LUA_SYNTAX},
      {"a hidden module", RuleSetFolder::File{"module", "util.lua", broken, true},
       VORN_E_LUA_SYNTAX},
      {"the same module", RuleSetFolder::File{"module", "util.lua", broken}, VORN_OK},
  };
  for (const bool published : {false, true}) {
    for (const auto& [name, inForce, code] : cases) {
      SCOPED_TRACE(std::string(name) + (published ? ", published" : ", on disk"));
      RuleSetFolder folder;
      std::vector<RuleSetFolder::File> files = {{"script", "main.lua", "version = '1'"}};
      if (inForce) files.push_back(*inForce);
      folder.AddComponent("core", 1, files);
      folder.WriteIndex(1);
      std::optional<SharedCounter> counter;
      if (published) counter.emplace(folder.GetCounterKey(), 1);
      RulesManager manager(folder.GetRoot());
      const std::string bytes = inForce ? folder.GetFolder().Read("core/1/util.lua") : broken;
      folder.AddComponent("core", 2,
                          {{"script", "main.lua", "function main() return require('util') end"},
                           {"module", "util.lua", bytes}});
      folder.WriteIndex(2);
      if (counter) counter->Set(2);
      EXPECT_RAISES(code, manager.ReloadRuleSet());
      EXPECT_EQ(manager.GetRuleSet()->GetComponentIndex().GetVersionString(),
                code == VORN_OK ? "core:2" : "core:1");
    }
  }
}

// The updater removes the folder of the version that it replaced, while the set in force may
// still make interpreters that require its modules.
TEST_F(RulesManagerTest, ASetInForceFindsItsModulesWithoutItsFolder) {
  folder.AddComponent("core", 2,
                      {{"script", "main.lua", "version = require('util').version"},
                       {"module", "util.lua", "#!lua\nreturn {version = '2'}"}});
  folder.WriteIndex(2);
  SharedCounter counter(folder.GetCounterKey(), 2);
  RulesManager mapped(folder.GetRoot());
  Publish(3);
  std::filesystem::remove(folder.GetFolder().Path("core/3/manifest"));
  counter.Set(3);
  std::filesystem::remove_all(folder.GetFolder().Path("core/2"));
  EXPECT_RAISES(VORN_E_RULESET_LOAD, mapped.ReloadRuleSet());

  const auto ruleSet = mapped.GetRuleSet();
  EXPECT_EQ(ruleSet->GetComponentIndex().GetVersionString(), "core:2");
  const LuaStateRAII first(ruleSet->GetScriptPool(), "main.lua");
  const LuaStateRAII second(ruleSet->GetScriptPool(), "main.lua");
  EXPECT_EQ(second.GetState().GetGlobal("version"), Variant("2"));
}

TEST(RulesManager, SetWithoutCoreStaysCurrentUntilABetterOneAppears) {
  RuleSetFolder folder;
  folder.GetFolder().Write("vor_ui_1", "components = {}");
  RulesManager manager;
  {
    const ScopedTrace trace;
    EXPECT_RAISES(VORN_E_UNEXPECTED, manager.LoadRuleSet(folder.GetRoot()))
        << "the load that made it current";
    EXPECT_THAT(trace.Read(),
                HasSubstr("Revision 1 of " + folder.GetRoot() + " has no component \"core\""));
  }
  EXPECT_EQ(manager.GetVersionString(), "");
  folder.AddComponent("core", 2, {});
  folder.WriteIndex(2);
  manager.GetRuleSet();
  manager.ReloadRuleSet();
  EXPECT_EQ(manager.GetVersionString(), "core:2");
}

TEST_F(RulesManagerTest, AnotherRootIsLoadedEvenWithTheSameVersions) {
  const auto loadedRoot = [&](const RuleSetFolder& wanted) {
    manager.LoadRuleSet(wanted.GetRoot());
    return manager.GetRuleSet()->GetComponentIndex().GetRootFolder();
  };
  const RuleSetFolder other({{"rules", "rules", ""}});
  EXPECT_EQ(loadedRoot(other), other.GetRoot());
  const SharedCounter counter(other.GetCounterKey(), 1);
  EXPECT_EQ(loadedRoot(folder), folder.GetRoot());
}

TEST_F(RulesManagerTest, CallbackHearsOfEachNewCoreAndMayAskForIt) {
  static RulesManager* asked;
  static int calls;
  asked = &manager;
  calls = 0;
  manager.SetCoreChangedCallback([] {
    EXPECT_EQ(asked->GetRuleSet()->GetComponentIndex().GetCoreVersion(), 2);
    ++calls;
  });
  manager.ReloadRuleSet();
  EXPECT_EQ(calls, 0);
  Publish(2);
  Published();
  EXPECT_EQ(calls, 1);
  manager.LoadRuleSet(folder.GetRoot());
  Publish(3);
  EXPECT_EQ(Published(), "core:3");
  EXPECT_EQ(calls, 1) << "the load of a rule set forgot the callback";
}

TEST_F(RulesManagerTest, ThreadsReadWholeSetsWhileAnotherReplacesThem) {
  constexpr int kReaders = 8, kLastVersion = 20;
  const auto readUntilLast = [&] {
    for (int version = 1; version < kLastVersion; std::this_thread::yield()) {
      const auto ruleSet = manager.GetRuleSet();
      version = ruleSet->GetComponentIndex().GetCoreVersion();
      const LuaStateRAII script(ruleSet->GetScriptPool(), "main.lua");
      EXPECT_EQ(script.GetState().GetGlobal("version"), Variant(std::to_string(version)));
      EXPECT_TRUE(ruleSet->GetHashLists().Get("versions")->Exists(std::to_string(version)));
    }
  };
  std::optional<SharedCounter> counter;
  RunOnThreads(kReaders + 1, [&](int number) {
    if (number < kReaders) return readUntilLast();
    for (int version = 2; version <= kLastVersion; ++version) {
      Publish(version);
      if (counter) counter->Publish(version);
      if (version == kLastVersion / 2) counter.emplace(folder.GetCounterKey(), version);
      manager.SetCoreChangedCallback([] {});
      manager.ReloadRuleSet();
      manager.LoadRuleSet(folder.GetRoot());
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
