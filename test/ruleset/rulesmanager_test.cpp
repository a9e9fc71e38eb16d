#include "ruleset/rulesmanager.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "common/ascii.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "updater/sharedcounter_posix.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using Updater::SharedCounter;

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
  EXPECT_EQ(Version(), "core:3");
  folder.AddComponent("extra", 4, {});
  folder.WriteIndex(3);
  EXPECT_EQ(Version(), "core:3:extra:4");

  const std::string manifest = folder.GetFolder().Read("extra/4/manifest");
  folder.GetFolder().Write("extra/4/manifest", Ascii::ToUpper(manifest));
  EXPECT_EQ(Version(), "core:3");
  folder.GetFolder().Write("extra/4/manifest", manifest);
  EXPECT_EQ(Version(), "core:3:extra:4");
  EXPECT_TRUE(first->GetHashLists().Get("versions")->Exists("1"));
}

TEST_F(RulesManagerTest, RunsAnUnchangedIndexOnlyOnceUnlessTracing) {
  const TempFolder& root = folder.GetFolder();
  root.Write("vor_ui_1", root.Read("vor_ui_1") + "log = io.open('" + root.Path("runs") +
                             "', 'a') log:write('x') log:close()");
  for (int scan = 0; scan < 3; ++scan) manager.GetRuleSet();
  EXPECT_EQ(root.Read("runs"), "x");

  const ScopedTrace trace;
  manager.GetRuleSet();
  EXPECT_EQ(root.Read("runs"), "xx");
  EXPECT_THAT(trace.Read(), HasSubstr("Loading from disk"));
}

TEST_F(RulesManagerTest, WithACounterMapsThePublishedRevision) {
  std::optional<SharedCounter> counter(std::in_place, folder.GetCounterKey(), 1);
  const auto first = manager.GetRuleSet();
  Publish(2);
  Publish(3);
  manager.ReloadRuleSet();
  EXPECT_EQ(manager.GetRuleSet(), first);

  counter->Increment();
  EXPECT_EQ(Version(), "core:2");
  EXPECT_TRUE(manager.GetRuleSet()->GetComponentIndex().IsMapped());
  folder.GetFolder().Write("vor_ui_9", "(");
  counter->Set(9);
  EXPECT_EQ(Version(), "core:2") << "a revision that cannot be mapped";
  EXPECT_RAISES(VORN_E_NO_RULE_SET, RulesManager(folder.GetRoot()).GetRuleSet());

  std::filesystem::remove(folder.GetFolder().Path("vor_ui_9"));
  counter.reset();
  EXPECT_EQ(Version(), "core:3");
}

TEST_F(RulesManagerTest, MappingIsRetriedWhenTheCounterHasMovedMeanwhile) {
  const TempFolder& root = folder.GetFolder();
  SharedCounter counter(folder.GetCounterKey(), 2);
  Publish(3);
  root.Write("vor_ui_2", "root = '" + root.Path() + "/'" + R"(
    io.open(root .. 'reading', 'w'):close()
    repeat until io.open(root .. 'moved')
    error())");
  std::jthread updater([&] {
    while (!std::filesystem::exists(root.Path("reading"))) std::this_thread::yield();
    counter.Increment();
    root.Write("moved", "");
  });
  EXPECT_EQ(Version(), "core:3");
}

TEST_F(RulesManagerTest, FailedLoadLeavesNoSetAndEachRequestTriesAgain) {
  folder.GetFolder().Write("vor_ui_2", "(");
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, manager.GetRuleSet());
  EXPECT_EQ(manager.GetVersionString(), "core:1") << "the index failed before the load";

  folder.AddComponent("core", 2, {{"script", "main.lua", ""}});
  folder.WriteIndex(2);
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, manager.GetRuleSet());
  EXPECT_RAISES(VORN_E_NO_RULE_SET, manager.GetVersionString());
  folder.GetFolder().Write("core/2/main.lua", "-- mended");
  EXPECT_EQ(Version(), "core:2");
}

// A regex file cut short by a byte: its checksum is sound, but its last pattern is not.
TEST_F(RulesManagerTest, APublishedRevisionThatFailsToLoadKeepsTheSetInForceOrSaysWhy) {
  std::string regexes = RegexFile({"cheap", "login"});
  regexes.pop_back();
  folder.AddComponent("core", 2, {{"script", "main.lua", ""}, {"regex", "words", regexes}});
  folder.WriteIndex(2);
  const SharedCounter counter(folder.GetCounterKey(), 2);
  EXPECT_EQ(Version(), "core:1");
  manager.ReloadRuleSet();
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
  EXPECT_EQ(Version(), "core:3");
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME,
                LuaStateRAII(manager.GetRuleSet()->GetScriptPool(), "main.lua"));
  EXPECT_TRUE(std::filesystem::exists(ran));
}

TEST_F(RulesManagerTest, SetWithoutCoreStaysCurrentUntilABetterOneAppears) {
  folder.GetFolder().Write("vor_ui_2", "components = {}");
  EXPECT_RAISES(VORN_E_UNEXPECTED, manager.GetRuleSet()) << "the load that made it current";
  EXPECT_EQ(Version(), "");
  Publish(3);
  EXPECT_EQ(Version(), "core:3");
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
  manager.GetRuleSet();
  EXPECT_EQ(calls, 1);
  Publish(3);
  manager.LoadRuleSet(folder.GetRoot());
  EXPECT_EQ(calls, 1);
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
      if (counter) counter->Increment();
      if (version == kLastVersion / 2) counter.emplace(folder.GetCounterKey(), version);
      manager.SetCoreChangedCallback([] {});
      manager.ReloadRuleSet();
      manager.LoadRuleSet(folder.GetRoot());
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
