/*
 * Checks a server that maps the rule-set files named by a component index and counts its reloads
 * in a shared counter. The fixture fills a temporary folder with components, writes an index
 * revision over them and reads it into m_index, from which the server is built or reloaded. What
 * the server holds is read from the memory map of the test process. Failures arrive through a
 * callback that edits the same index during the load.
 */
#include "updater/rulesetserver.h"

#include <filesystem>

#include "common/fileutils.h"
#include "ruleset/componentindex.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using RuleSet::ComponentIndex;

class RuleSetServerTest : public testing::Test {
 protected:
  void Add(const std::string& name, std::int32_t version) {
    m_folder.AddComponent(name, version,
                          {{"script", "plain", "text"},
                           {"script", "hidden", "secret", true},
                           {"module", "empty", ""}});
  }

  // Replaces the index in m_index, so a reference from an earlier call dangles.
  ComponentIndex& WriteIndex(DWORD revision) {
    m_folder.WriteIndex(revision);
    return m_index.emplace(m_folder.GetRoot(), ComponentIndex::FileExist::MustExist);
  }

  // Drops the component from the index, as the update manager does.
  ComponentErrorCallback RecordFailures() {
    return [this](vorn_result code, const char*, const std::string& name) {
      EXPECT_EQ(code, VORN_E_RULESET_LOAD);
      m_index->RemoveComponent(name);
      m_failed.push_back(name);
    };
  }

  // Looks for a piece of a path, so "changed/1/" stands for any file of that version.
  bool IsMapped(std::string_view file) const {
    return FileUtils::ReadFile("/proc/self/maps")->find(Path(file)) != std::string::npos;
  }

  std::string Path(std::string_view file) const { return m_folder.GetFolder().Path(file); }

  RuleSetFolder m_folder;
  SharedCounterObserver m_counter{m_folder.GetCounterKey()};
  std::optional<ComponentIndex> m_index;
  std::vector<std::string> m_failed;
};

TEST_F(RuleSetServerTest, HoldsTheCurrentFilesAndCountsReloads) {
  Add("changed", 1);
  Add("dropped", 1);
  Add("same", -1);
  {
    RuleSetServer server(WriteIndex(7), RecordFailures());
    EXPECT_EQ(m_counter.GetValue(), 7u);
    EXPECT_TRUE(IsMapped("vor_ui_7") && IsMapped("dropped/1/manifest") &&
                IsMapped("same/-1/hidden"));

    Add("changed", 2);
    WriteIndex(20).RemoveComponent("dropped");
    // The version of "same" is unchanged, so its files stay mapped and the missing one goes
    // unnoticed.
    std::filesystem::remove(Path("same/-1/plain"));
    server.Reload(*m_index, RecordFailures());
    // One reload raises the counter from 7 to 8, whatever the index revision 20 says.
    EXPECT_EQ(m_counter.GetValue(), 8u);
    EXPECT_TRUE(IsMapped("vor_ui_20") && IsMapped("changed/2/plain") && IsMapped("same/-1/hidden"));
    EXPECT_FALSE(IsMapped("vor_ui_7") || IsMapped("changed/1/") || IsMapped("dropped/"));
  }
  EXPECT_THAT(m_failed, IsEmpty());
  EXPECT_FALSE(m_counter.SetSemId());
  EXPECT_FALSE(IsMapped(""));
}

TEST_F(RuleSetServerTest, AFailedComponentKeepsItsOldVersionAndIsTriedAgain) {
  Add("a", 1);
  RuleSetServer server(WriteIndex(1), {});
  Add("a", 2);
  Add("b", 1);
  // Version 2 of "a" cannot load without this file; the reload must keep version 1 and still take
  // "b".
  std::filesystem::remove(Path("a/2/plain"));
  server.Reload(WriteIndex(2));
  EXPECT_EQ(m_counter.GetValue(), 2u);
  EXPECT_TRUE(IsMapped("a/1/plain") && IsMapped("b/1/plain"));

  server.Reload(*m_index, RecordFailures());
  EXPECT_THAT(m_failed, ElementsAre("a"));
}

TEST_F(RuleSetServerTest, AnUnusableIndexFileIsNotPublished) {
  Add("a", 1);
  RuleSetServer server(WriteIndex(1), {});
  WriteIndex(2);
  // m_index was read before this, so the failure has to come from the file on disk.
  m_folder.GetFolder().Write("vor_ui_2", "");
  EXPECT_RAISES(VORN_E_RULESET_LOAD, server.Reload(*m_index));
  std::filesystem::remove(Path("vor_ui_2"));
  EXPECT_RAISES(VORN_E_RULESET_LOAD, server.Reload(*m_index));
  EXPECT_RAISES(VORN_E_RULESET_LOAD, RuleSetServer::Check(*m_index, {}));
  EXPECT_EQ(m_counter.GetValue(), 1u);
  EXPECT_TRUE(IsMapped("a/1/plain"));
}

TEST_F(RuleSetServerTest, OnlyACheckReadsTheFiles) {
  for (const char* name : {"altered", "cut", "missing", "sound"}) Add(name, 1);
  m_folder.AddComponent("nothing", 1, {});
  m_folder.AddComponent("unchecked", 1, {}, "File{type = 'rules', path = 'manifest', hide = true}");
  // "Text" is as long as "text", so the change shows in the content but not in the size.
  m_folder.GetFolder().Write("altered/1/plain", "Text");
  m_folder.GetFolder().Write("cut/1/hidden", "x");
  std::filesystem::remove(Path("missing/1/empty"));

  RuleSetServer::Check(WriteIndex(1), RecordFailures());
  EXPECT_THAT(m_failed, ElementsAre("altered", "cut", "missing", "nothing"));
  EXPECT_FALSE(m_counter.SetSemId());

  m_failed.clear();
  // The callback removed the failed components from m_index; writing the index anew offers all six
  // again.
  const RuleSetServer server(WriteIndex(1), RecordFailures());
  EXPECT_THAT(m_failed, ElementsAre("missing", "nothing"));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
