#include "ruleset/componentindex.h"

#include <boost/variant/get.hpp>
#include <ctime>
#include <filesystem>

#include "common/sha1.h"
#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

using enum ComponentIndex::FileExist;

class ComponentIndexTest : public testing::Test {
 protected:
  ComponentIndexTest() {
    for (const char* folder : {"core/3", "core/5", "core/-2", "Zeta/12", "a;b/1", "a?/1", "1"}) {
      root.Write(folder + "/manifest"s, "abc");
    }
  }

  ComponentIndex Read(std::string_view text) const {
    root.Write("vor_ui_4", text);
    return {root.Path(), MustExist};
  }

  const TempFolder root;
  const std::string checksum = Sha1("abc").GetHex();
};

TEST_F(ComponentIndexTest, LeavesOutEntriesThatCannotBeTrusted) {
  root.Write("folder/1/manifest/file", "");
  const struct {
    std::string entries, expected;
  } cases[] = {
      {"", ""},
      {"{name='core', version=5, checksum='" + checksum + "'}, {name='Zeta', version=12}",
       "Zeta:12:core:5"},
      {"{name='core', version=5}, {name='core', version=3.9}, {name='core', version=4}", "core:3"},
      {"{name='core', version=-2.5}, {name='Zeta'}, {version=12}, {}", "core:-2"},
      {"{name='core', version=5, checksum='" + Ascii::ToUpper(checksum) + "'}", ""},
      {"{name='core', version=5, checksum=1}, {name='folder', version=1}", ""},
      {"{name='core', version=2^32+5}, {name='core', version=0/0}", ""},
      {"{name='', version=1}, {name='.', version=1}, {name='core/..', version=1}", ""},
      {"{name='a;b', version=1}, {name='a?', version=1}, {name='1/manifest\\0', version=1}", ""},
  };
  for (const auto& [entries, expected] : cases) {
    EXPECT_EQ(Read("components={" + entries + "}").GetVersionString(), expected) << entries;
    EXPECT_EQ(ComponentIndex(root.Path(), 4).GetVersionString(), expected) << entries;
  }
  EXPECT_EQ(Read("components={{name='core', version=5}}").GetCoreVersion(), 5);
  EXPECT_RAISES(VORN_E_UNEXPECTED, Read("components=7").GetCoreVersion());
  EXPECT_RAISES(VORN_E_UNEXPECTED, Read("components={}").SetComponentVersion("..", 1));
}

TEST_F(ComponentIndexTest, DamagedFileGivesItsFailure) {
  EXPECT_RAISES(VORN_E_LUA_FILE, ComponentIndex(root.Path(), MustExist));
  EXPECT_RAISES(VORN_E_UNEXPECTED, ComponentIndex(root.Path(), 4));
  root.Write("vor_ui_5/file", "");
  EXPECT_RAISES(VORN_E_UNEXPECTED, ComponentIndex(root.Path(), 5));
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, Read("components={"));
  EXPECT_RAISES(VORN_E_LUA_GLOBAL_MISSING, Read(""));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, Read("error()"));
  EXPECT_RAISES(VORN_E_LUA_RUNTIME, ComponentIndex(root.Path(), CreateIfMissing));
  for (const char* text :
       {"cguid=1", "updatetime='1'", "components={1}", "components={{name=1, version=1}}",
        "components={{name='', version=''}}"}) {
    EXPECT_THROW(Read(text), boost::bad_get) << text;
  }
}

TEST_F(ComponentIndexTest, UnusableIndexIsReplacedOnRequest) {
  EXPECT_THAT(ComponentIndex(root.Path(), CreateIfMissing).GetComponents(), IsEmpty());
  EXPECT_EQ(root.Read("vor_ui_0"), "components={\n}\n");

  root.Write("vor_ui_9", "cguid='kept'");
  EXPECT_EQ(ComponentIndex(root.Path(), CreateIfMissing).GetRevision(), 0u);
  EXPECT_THAT(root.Read("vor_ui_0"), StartsWith("cguid=\"kept\"\n"));
  EXPECT_EQ(root.Read("vor_ui_9"), "cguid='kept'");
}

TEST(ComponentIndex, HighestRevisionIsCurrentAndTheOthersCanBeDeleted) {
  const TempFolder root;
  for (const char* name : {"vor_ui_2", "vor_ui_007", "vor_ui_10", "vor_ui_11.tmp", "vor_ui_12/file",
                           "vor_ui_4294967396"}) {
    root.Write(name, "components={}");
  }
  const ComponentIndex index(root.Path(), MustExist);
  EXPECT_EQ(index.GetRevision(), 10u);
  index.DeleteOldIndexFiles();
  EXPECT_THAT(root.List(), ElementsAre("vor_ui_10", "vor_ui_11.tmp", "vor_ui_12"));

  root.Write("vor_ui_013", "components={}");
  EXPECT_EQ(index.GetLatestRevision(), 13u);
  EXPECT_RAISES(VORN_E_LUA_FILE, ComponentIndex(root.Path(), MustExist));
}

TEST_F(ComponentIndexTest, WritesTextThatReadsBack) {
  root.Write("q\"/1/manifest", "abc");
  ComponentIndex index = Read(R"(cguid='a\\b\r\n' updatetime=2^33 components={})");
  index.SetUpdatePeriod(-1);
  index.SetComponentVersion("q\"", 1);
  EXPECT_FALSE(index.IsChanged());
  index.SetUpdatePeriod(60);
  EXPECT_TRUE(index.IsChanged());
  index.Rewrite();
  EXPECT_EQ(root.Read("vor_ui_4"), R"(cguid="a\\b\r\n"
updatetime=8589934592
updateperiod=60
components={
    {
        name="q\"",
        version=1,
        checksum="a9993e364706816aba3e25717850c26c9cd0d89d"
    },
}
)");

  const std::time_t before = std::time(nullptr);
  index.WriteRevision(5);
  const ComponentIndex written(root.Path(), MustExist);
  EXPECT_EQ(written.GetIndexPath(), index.GetIndexPath());
  EXPECT_EQ(written.GetComponents(), index.GetComponents());
  EXPECT_EQ(written.GetCguid(), "a\\b\r\n");
  EXPECT_GE(written.GetUpdateTime(), before);
  EXPECT_LE(written.GetUpdateTime(), std::time(nullptr));
}

TEST_F(ComponentIndexTest, FailedWriteLeavesTheFolderAsItWas) {
  ComponentIndex index = Read("components={}");
  root.Write("vor_ui_6/in the way", "");
  const auto names = root.List();

  std::filesystem::create_symlink("/dev/full", root.Path("vor_ui_4.tmp"));
  EXPECT_RAISES(VORN_E_UNEXPECTED, index.WriteRevision(4));
  EXPECT_THROW(index.WriteRevision(6), std::filesystem::filesystem_error);
  index.SetComponentVersion("core", 99);
  EXPECT_RAISES(VORN_E_MANIFEST_UNREADABLE, index.WriteRevision(5));

  EXPECT_EQ(index.GetRevision(), 4u);
  EXPECT_EQ(root.List(), names);
  EXPECT_EQ(root.Read("vor_ui_4"), "components={}");
}

TEST_F(ComponentIndexTest, UpdateIsDueOutsideItsPeriod) {
  const struct {
    std::string fields;
    bool due;
  } cases[] = {
      {"cguid='c' updatetime=os.time()-100 updateperiod=1000", false},
      {"cguid='c' updatetime=os.time()-100 updateperiod=100", true},
      {"cguid='c' updatetime=os.time()+100 updateperiod=1000", true},
      {"cguid='c' updatetime=os.time() updateperiod=1e30", false},
      {"cguid='c' updatetime=-1e30 updateperiod=-1", true},
      {"cguid='c' updatetime=os.time()", true},
      {"updatetime=os.time() updateperiod=1000", true},
  };
  for (const auto& [fields, due] : cases) {
    EXPECT_EQ(Read(fields + " components={}").IsUpdateDue(), due) << fields;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
