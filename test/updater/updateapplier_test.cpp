/*
 * Checks the step that turns packages into version folders and a new index, in a real temporary
 * folder that starts with version 1 of the component core. Tests build packages in memory, apply
 * them and compare the folder, the index on disk and the index in memory with what they expect. A
 * failing package is reported through a callback and the others go on, while a failed write of the
 * index raises. ApplyUpdate returns whether an index was written, not whether each package
 * succeeded. Old versions stay on disk until DeleteObsoleteFiles is called on the same applier.
 */
#include "updater/updateapplier.h"

#include <unistd.h>

#include <filesystem>

#include "common/mappedfile.h"
#include "common/sha1.h"
#include "diff/bindiff.h"
#include "ruleset/componentindex.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/packagebuilder.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "updater/componentfile.h"

namespace ZazeDovo::Engine::Updater {
namespace {

namespace fs = std::filesystem;
using RuleSet::ComponentIndex;
using Counter = UpdateApplier::Counter;

class UpdateApplierTest : public testing::Test {
 protected:
  // Lists and carries a single script. Applied to core it also drops sub/b, x, y and z, since the
  // new manifest no longer lists them.
  static PackageBuilder Simple(std::string_view component, std::int32_t version) {
    return PackageBuilder(component, version).Manifest({{"script", "a"}}).Full("a", "new = 'a'");
  }

  // Makes a new applier for each call and keeps it in a member, so that DeleteObsoleteFiles can
  // still be called on it. The callback accepts one code; tests that expect others build their own
  // applier.
  bool Apply(const ZoFiles& packages, Counter counter = Counter::Owned) {
    m_failed.clear();
    m_applier.emplace(m_index, m_folder.GetRoot(), counter);
    return m_applier->ApplyUpdate(packages,
                                  [this](vorn_result code, const char*, const std::string& name) {
                                    EXPECT_EQ(code, VORN_E_UPDATE_APPLY);
                                    m_failed.push_back(name);
                                  });
  }

  void ApplyAndCleanUp(const ZoFiles& packages, Counter counter = Counter::Owned) {
    EXPECT_TRUE(Apply(packages, counter));
    EXPECT_THAT(m_failed, IsEmpty());
    m_applier->DeleteObsoleteFiles();
  }

  std::string VersionsOnDisk() const {
    return ComponentIndex(m_folder.GetRoot(), ComponentIndex::FileExist::MustExist)
        .GetVersionString();
  }

  // Everything in the rule-set folder, with the files' content.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> all;
    // Folders get an entry too, so a staging or version folder left behind shows up even with no
    // file in it.
    for (const auto& entry : fs::recursive_directory_iterator(m_folder.GetRoot())) {
      const std::string name = entry.path().lexically_relative(m_folder.GetRoot());
      all[name] = entry.is_directory() ? "" : m_files.Read(name);
    }
    return all;
  }

  // Version 1 of core, under index revision 1: a and sub/b are plain, x, y and z hidden. The order
  // of the members matters, as m_files refers into m_folder and m_index reads the files it has
  // written.
  RuleSetFolder m_folder{{{"script", "a", "old = 'a'"},
                          {"script", "sub/b", "old = 'b'"},
                          {"script", "x", "old = 'x'", true},
                          {"script", "y", "old = 'y'", true},
                          {"script", "z", "old = 'z'", true}}};
  const TempFolder& m_files = m_folder.GetFolder();
  ComponentIndex m_index{m_folder.GetRoot(), ComponentIndex::FileExist::MustExist};
  std::optional<UpdateApplier> m_applier;
  std::vector<std::string> m_failed;
};

TEST_F(UpdateApplierTest, InstallsWhatTheManifestLists) {
  // The path "/deep/er/r" still ends up below spam/-2, an unknown type is accepted, and a manifest
  // may list itself. The wrong checksum of "../unlisted" is no failure, because the manifest does
  // not list that file.
  const auto package = PackageBuilder("spam", -2)
                           .Manifest({{"rules", "/deep/er/r", true}, {"?", "e"}, {"?", "manifest"}})
                           .Full("/deep/er/r", "rules = 1")
                           .Full("e", "")
                           .Carry("../unlisted", "", "full", "wrong");
  // The name of the package is not used as a path: the folder comes from the component named
  // inside it.
  ApplyAndCleanUp({{"../any name", package.Build()}});
  EXPECT_EQ(VersionsOnDisk(), "core:1:spam:-2");
  EXPECT_THAT(m_files.List("spam"), ElementsAre("-2"));
  EXPECT_THAT(m_files.List("spam/-2"), ElementsAre("deep", "e", "manifest"));
  EXPECT_EQ(ShowContent(m_files.Read("spam/-2/deep/er/r")), "rules = 1");

  ApplyAndCleanUp({{"spam", PackageBuilder::Delete("spam")}});
  EXPECT_EQ(VersionsOnDisk(), "core:1");
  EXPECT_THAT(m_files.List(), ElementsAre("core", "vor_ui_3"));
}

TEST_F(UpdateApplierTest, PatchesPlainAndHiddenFilesUnderTheOldManifest) {
  fs::permissions(m_files.Path("core/1/sub/b"), fs::perms::owner_read);
  // Without a manifest of its own the package follows the installed one, so y and sub/b are taken
  // over from version 1. The diff for x is made from the readable text, though the file is stored
  // hidden.
  const auto package = PackageBuilder("core", 2)
                           .Diff("a", "old = 'a'", "new = 'a'")
                           .Diff("x", "old = 'x'", "new = 'x'");
  EXPECT_TRUE(Apply({{"core", package.Build()}}));
  EXPECT_EQ(m_files.Read("core/2/a"), "new = 'a'");
  EXPECT_EQ(ShowContent(m_files.Read("core/2/x")), "new = 'x'");
  EXPECT_EQ(m_files.Read("core/2/y"), m_files.Read("core/1/y"));
  EXPECT_EQ(m_files.Read("core/2/sub/b"), "old = 'b'");
  EXPECT_EQ(fs::status(m_files.Path("core/2/sub/b")).permissions(), fs::perms::owner_read);
  EXPECT_EQ(m_files.Read("core/1/a"), "old = 'a'");

  m_applier->DeleteObsoleteFiles();
  EXPECT_THAT(m_files.List("core"), ElementsAre("2"));
}

TEST_F(UpdateApplierTest, FilesFollowTheNewManifestEvenToAnotherType) {
  // Here a goes from plain to hidden, x stays hidden under another type, y goes from hidden to
  // plain, and z does so with a diff on top. The new manifest leaves out sub/b, which must not
  // appear in core/2.
  const auto package =
      PackageBuilder("core", 2)
          .Manifest({{"script", "a", true}, {"rules", "x", true}, {"rules", "y"}, {"rules", "z"}})
          .Diff("z", "old = 'z'", "new = 'z'");
  ApplyAndCleanUp({{"core", package.Build()}});
  EXPECT_THAT(m_files.List("core/2"), ElementsAre("a", "manifest", "x", "y", "z"));
  EXPECT_EQ(ShowContent(m_files.Read("core/2/a")), "old = 'a'");
  EXPECT_EQ(ShowContent(m_files.Read("core/2/x")), "old = 'x'");
  EXPECT_EQ(m_files.Read("core/2/y"), "old = 'y'");
  EXPECT_EQ(m_files.Read("core/2/z"), "new = 'z'");
}

// Such a manifest cannot tell which installed files are hidden: the package must carry them all.
TEST_F(UpdateApplierTest, AnInstalledManifestThatIsNotAsIndexedCountsAsMissing) {
  const auto hiddenX = [](int version) {
    return PackageBuilder("core", version).Manifest({{"script", "x", true}});
  };
  const auto path = [](int version, std::string_view file) {
    return "core/" + std::to_string(version) + "/" + std::string(file);
  };
  const std::string sound = m_files.Read(path(1, "manifest"));
  // Removed, cut in half, not Lua, and valid Lua that differs from the indexed manifest: the last
  // would pass x off as a plain file.
  const std::optional<std::string> damages[] = {std::nullopt, sound.substr(0, sound.size() / 2),
                                                "no Lua", "File{type = 'script', path = 'x'}"};
  int version = 1;
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.value_or("removed"));
    if (damage) {
      m_files.Write(path(version, "manifest"), *damage);
    } else {
      fs::remove(m_files.Path(path(version, "manifest")));
    }
    const auto before = Snapshot();
    // x is installed, but without a usable manifest it cannot be taken over, so the package fails.
    EXPECT_FALSE(Apply({{"core", hiddenX(version + 1).Build()}})) << "x is not carried";
    EXPECT_THAT(m_failed, ElementsAre("core"));
    EXPECT_EQ(Snapshot(), before);

    ++version;
    // The next pass damages the version installed here, so going on without it would be pointless.
    // Four passes bring the version from 1 to 5.
    ASSERT_TRUE(Apply({{"core", hiddenX(version).Full("x", "new = 'x'").Build()}}));
    EXPECT_THAT(m_failed, IsEmpty());
    EXPECT_EQ(ShowContent(m_files.Read(path(version, "x"))), "new = 'x'");
  }
  EXPECT_TRUE(Apply({{"core", hiddenX(version + 1).Build()}}));
  EXPECT_EQ(m_files.Read(path(version + 1, "x")), m_files.Read(path(version, "x")));
}

TEST_F(UpdateApplierTest, TheInstalledVersionIsReplacedButNeverRewritten) {
  // The mapping still shows the old bytes after the update, which proves that core/1/a became a
  // new file and was not written in place.
  const MappedFile inUse(m_files.Path("core/1/a"));
  // A staging folder is named after the process id, so one may already exist; its content must not
  // get into the new version.
  m_files.Write("core/staging." + std::to_string(getpid()) + "/a", "left by a crash");
  EXPECT_TRUE(
      Apply({{"core", PackageBuilder("core", 1).Diff("a", "old = 'a'", "new = 'a'").Build()}}));
  EXPECT_EQ(inUse.GetBytes(), "old = 'a'");
  EXPECT_EQ(m_files.Read("core/1/a"), "new = 'a'");
  EXPECT_EQ(m_files.Read("core/1/sub/b"), "old = 'b'");
  EXPECT_THAT(m_files.List("core"), ElementsAre("1"));
}

TEST_F(UpdateApplierTest, ABadPackageChangesNothing) {
  const auto core = [] { return PackageBuilder("core", 1); };
  const std::string sound = Simple("core", 2).Build();
  const std::string diff = Diff::BinDiff::Create("old = 'a'", "new = 'a'");
  const std::string checksum = Sha1("new = 'a'").GetHex();
  // The cases go from a damaged archive to bad names. A checksum in upper case does not match, a
  // diff needs the source it was made from, and "a" with "./a" is one file listed twice. Paths and
  // component names that lead out of their folder are refused.
  const struct {
    std::string package;
    std::string_view traced;
  } cases[] = {
      {sound.substr(0, sound.size() / 2), ""},
      {Gzip(TarMember("./inventory", "component = 'core' action = 'delete'") + kTarEnd), ""},
      {core().Carry("a", "new = 'a'", "full", Ascii::ToUpper(checksum)).Build(), "Updating a"},
      {core().Carry("a.diff", diff.substr(0, 14), "gdiff", checksum).Build(), "Diff apply error"},
      {core().Diff("a", "OLD a", "OLD a!").Build(), "Updating a"},
      {core().Manifest({{"script", "n"}}).Diff("n", "", "new").Build(), "Updating n"},
      {core().Manifest({{"script", "n"}}).Build(), "Updating n"},
      {core().Manifest({{"script", "a"}, {"rules", "./a"}}).Build(), "Updating a"},
      {core().Full("x", "").Build(), "Updating x"},
      {core().Full("manifest", "no Lua").Build(), "Updating manifest"},
      {core().Manifest({{"script", "../../out"}}).Full("../../out", "!").Build(), ""},
      {core().Manifest({{"script", "../1/a"}}).Build(), ""},
      {Simple("core/../out", 1).Build(), ""},
      {Simple(".", 1).Build(), ""},
      {Simple("out\0"sv, 1).Build(), ""},
      {PackageBuilder::Delete("core/"), ""},
      {PackageBuilder::Delete(""), ""},
  };
  const auto before = Snapshot();
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const ScopedTrace trace;
    EXPECT_FALSE(Apply({{"bad", test.package}}));
    // The failure carries the name the package came under, as its content may be too damaged to
    // name a component.
    EXPECT_THAT(m_failed, ElementsAre("bad"));
    EXPECT_THAT(trace.Read(), HasSubstr(test.traced));
    EXPECT_EQ(Snapshot(), before);
  }
}

// Engines would refuse each of these revisions, so none is written, and the folders stay as they
// were: the installed one comes back after a package of the same version replaced it.
TEST_F(UpdateApplierTest, ARefusedChangeLeavesTheFoldersAsTheyWere) {
  const auto broken = [](std::string_view component, std::int32_t version, std::string type) {
    return PackageBuilder(component, version)
        .Manifest({{std::move(type), "broken"}})
        .Full("broken", "a = (")
        .Build();
  };
  // These packages unpack without error and fail later, when the changed rule set is checked. Each
  // file type has its own message; the last case would leave a rule set without core.
  const struct {
    std::string component, package;
    vorn_result code;
    std::string_view traced;
  } cases[] = {
      {"core", broken("core", 1, "script"), VORN_E_LUA_SYNTAX,
       "The script broken does not compile (component core): 80040502"},
      {"core", broken("core", 2, "module"), VORN_E_LUA_SYNTAX,
       "The module broken does not compile (component core): 80040502"},
      {"spam", broken("spam", 1, "rules"), VORN_E_LUA_SYNTAX,
       "The rules file broken fails (component spam): 80040502"},
      {"spam", broken("spam", 1, "config"), VORN_E_LUA_SYNTAX,
       "The file broken does not load (component spam): 80040502"},
      {"core", PackageBuilder::Delete("core"), VORN_E_UNEXPECTED, "has no component \"core\""},
  };
  // One applier serves all cases, so a refused change must be undone in m_index as well as on
  // disk, or the next case would start from it.
  UpdateApplier applier(m_index, m_folder.GetRoot(), Counter::NotOwned);
  const auto before = Snapshot();
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    const ScopedTrace trace;
    std::vector<std::pair<std::string, vorn_result>> failed;
    EXPECT_FALSE(applier.ApplyUpdate({{test.component, test.package}},
                                     [&](vorn_result code, const char*, const std::string& name) {
                                       failed.emplace_back(name, code);
                                     }));
    EXPECT_THAT(failed, ElementsAre(std::pair(test.component, test.code)));
    EXPECT_THAT(trace.Read(), HasSubstr(test.traced));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(m_index.GetVersionString(), "core:1");
  }
}

// The installed versions passed the check when they were installed. Here a script of them that does
// not compile stands for their files: only a step that changes it, its type, or the script of its
// name that runs, has it compiled.
TEST_F(UpdateApplierTest, AnAnswerHasOnlyWhatItChangesCompiled) {
  m_files.Write("core/1/sub/b", "b = (");
  const auto core = [](std::int32_t version) { return PackageBuilder("core", version); };
  // The steps build on each other through m_index. Version 3 of core is refused twice, so core
  // stays at 2. Then a0, which sorts before core, brings a sub/b that runs in place of the broken
  // one. Deleting a0 would bring the broken one back, so the failure names core and a0 stays.
  const struct {
    std::string_view step;
    std::string component, package;
    std::vector<std::pair<std::string, vorn_result>> failed;
    std::string versions;
  } steps[] = {
      {"another script of its component",
       "core",
       core(2).Diff("a", "old = 'a'", "new = 'a'").Build(),
       {},
       "core:2"},
      {"another component", "spam", Simple("spam", 1).Build(), {}, "core:2:spam:1"},
      {"its bytes",
       "core",
       core(3).Full("sub/b", "b = ((").Build(),
       {{"core", VORN_E_LUA_SYNTAX}},
       "core:2:spam:1"},
      {"its type",
       "core",
       core(3)
           .Manifest({{"script", "a"},
                      {"module", "sub/b"},
                      {"script", "x", true},
                      {"script", "y", true},
                      {"script", "z", true}})
           .Build(),
       {{"core", VORN_E_LUA_SYNTAX}},
       "core:2:spam:1"},
      {"an earlier script of its name",
       "a0",
       PackageBuilder("a0", 1).Manifest({{"script", "sub/b"}}).Full("sub/b", "b = 1").Build(),
       {},
       "a0:1:core:2:spam:1"},
      {"the end of that script",
       "a0",
       PackageBuilder::Delete("a0"),
       {{"core", VORN_E_LUA_SYNTAX}},
       "a0:1:core:2:spam:1"},
  };
  for (const auto& test : steps) {
    SCOPED_TRACE(test.step);
    UpdateApplier applier(m_index, m_folder.GetRoot(), Counter::NotOwned);
    std::vector<std::pair<std::string, vorn_result>> failed;
    applier.ApplyUpdate({{test.component, test.package}},
                        [&](vorn_result code, const char*, const std::string& name) {
                          failed.emplace_back(name, code);
                        });
    EXPECT_EQ(failed, test.failed);
    EXPECT_EQ(m_index.GetVersionString(), test.versions);
  }
}

TEST_F(UpdateApplierTest, AFileThatIsTakenOverFailsAsTheCopyFails) {
  // The packages carry no listed file, so each is looked for in core/1. Plain files fail with the
  // text of the file system error, a hidden one with another exception. In the second case "a" is
  // copied first and "./a" then finds it there.
  const struct {
    std::vector<PackageBuilder::ListedFile> manifest;
    std::string_view message;
  } cases[] = {
      {{{"script", "missing"}}, "cannot copy file: No such file"},
      {{{"script", "a"}, {"rules", "./a"}}, "cannot copy file: File exists"},
      {{{"script", "missing", true}}, "VornResultException"},
  };
  UpdateApplier applier(m_index, m_folder.GetRoot(), Counter::NotOwned);
  for (const auto& test : cases) {
    const auto package = PackageBuilder("core", 2).Manifest(test.manifest).Build();
    std::string failure;
    applier.ApplyUpdate({{"core", package}}, [&](vorn_result, const char* message,
                                                 const std::string&) { failure = message; });
    EXPECT_THAT(failure, HasSubstr(test.message)) << test.manifest.back().path;
  }
}

TEST_F(UpdateApplierTest, TheOtherPackagesGoOnAfterAFailure) {
  UpdateApplier applier(m_index, m_folder.GetRoot(), Counter::NotOwned);
  // Two packages for one component in the same call: the first is installed and the other fails,
  // although its version is higher.
  const ZoFiles packages = {{"broken", "no gzip"},
                            {"first", Simple("spam", 1).Build()},
                            {"second", Simple("spam", 2).Build()}};
  EXPECT_RAISES(VORN_E_POINTER, applier.ApplyUpdate(packages, {}));
  EXPECT_TRUE(
      applier.ApplyUpdate(packages, [&](vorn_result, const char* message, const std::string& name) {
        m_failed.push_back(name + ": " + message);
        // The callback edits the index while the applier works on it. It gets the names of
        // packages here, not of components, so spam stays at version 1.
        m_index.RemoveComponent(name);
      }));
  applier.DeleteObsoleteFiles();
  EXPECT_THAT(m_failed,
              ElementsAre(StartsWith("broken: gzip error"), "second: VornResultException"));
  EXPECT_EQ(VersionsOnDisk(), "core:1:spam:1");
  EXPECT_EQ(m_files.Read("core/1/a"), "old = 'a'");
}

TEST_F(UpdateApplierTest, OnlyAnOwnedCounterNumbersTheIndex) {
  EXPECT_FALSE(Apply({}));
  m_index.SetUpdatePeriod(60);
  SharedCounter counter(m_folder.GetCounterKey(), 5);
  // Without ownership the counter's 5 is ignored and the index is written again as revision 1.
  ApplyAndCleanUp({}, Counter::NotOwned);
  EXPECT_THAT(m_files.List(), ElementsAre("core", "vor_ui_1"));

  // An owned counter at 5 gives revision 6. The applier reads the counter but leaves it at 5.
  EXPECT_TRUE(Apply({}));
  EXPECT_THAT(m_files.List(), ElementsAre("core", "vor_ui_1", "vor_ui_6"));
  EXPECT_EQ(counter.GetValue(), 5u);

  // From the maximum, the next revision wraps round to 0.
  counter.Set(counter.GetMaxValue());
  ApplyAndCleanUp({});
  EXPECT_THAT(m_files.List(), ElementsAre("core", "vor_ui_0"));

  // Scanners that hold revision 0 switch to the next, at which the counter is made again.
  m_folder.RemoveCounter();
  ApplyAndCleanUp({});
  EXPECT_THAT(m_files.List(), ElementsAre("core", "vor_ui_1"));
}

// The installed versions are what the engines have already: a new update period is stored over
// them even when they would be refused, and the change that came with it is not.
TEST_F(UpdateApplierTest, AnUpdatePeriodIsStoredOverInstalledVersionsThatWouldBeRefused) {
  m_files.Write("core/1/a", "");
  m_files.Write("vor_ui_1", "cguid = 'client'\n" + m_files.Read("vor_ui_1"));
  // m_index was read before these files changed, so a second index is read from them.
  ComponentIndex index(m_folder.GetRoot(), ComponentIndex::FileExist::MustExist);
  const auto periodOnDisk = [&] { return ComponentIndex(m_folder.GetRoot(), 1).GetUpdatePeriod(); };
  std::vector<std::string> failed;
  const auto apply = [&](const ZoFiles& packages) {
    UpdateApplier applier(index, m_folder.GetRoot(), Counter::NotOwned);
    return applier.ApplyUpdate(packages,
                               [&](vorn_result code, const char*, const std::string& name) {
                                 failed.push_back(name + " " + std::to_string(code));
                               });
  };

  index.SetUpdatePeriod(60);
  EXPECT_TRUE(apply({}));
  EXPECT_THAT(failed, IsEmpty());
  EXPECT_EQ(periodOnDisk(), 60);

  index.SetUpdatePeriod(120);
  // True although spam was refused, because the period was stored. The failure names core, whose
  // installed files cause it.
  EXPECT_TRUE(apply({{"spam", Simple("spam", 1).Build()}}));
  EXPECT_THAT(failed, ElementsAre("core " + std::to_string(VORN_E_INVALID_ARGUMENT)));
  EXPECT_EQ(VersionsOnDisk(), "core:1");
  EXPECT_FALSE(fs::exists(m_files.Path("spam")));
  EXPECT_EQ(periodOnDisk(), 120);
}

TEST_F(UpdateApplierTest, AFailedCommitRestoresTheIndex) {
  // Puts a folder where the new index is written under its temporary name, so the commit fails
  // after both packages were applied. That error is raised, not reported for a package.
  m_files.Write("vor_ui_2.tmp/in the way", "");
  EXPECT_RAISES(VORN_E_UNEXPECTED,
                Apply({{"core", Simple("core", 2).Build()}, {"spam", Simple("spam", 1).Build()}}));
  EXPECT_EQ(m_index.GetVersionString(), "core:1");
  EXPECT_EQ(VersionsOnDisk(), "core:1");
}

TEST_F(UpdateApplierTest, CleanUpDeletesWhatManifestsListAndVersionsWithoutOne) {
  // A file beside the version folders stays, and so does one that no manifest lists, which keeps
  // core/1/sub in place.
  m_files.Write("core/notes", "");
  m_files.Write("core/1/sub/unlisted", "");
  // Folder 02 is not the installed 2, although the numbers are equal, and a listed file that is
  // already gone does not stop its deletion.
  m_files.Write("core/02/manifest", "File{type = 'rules', path = 'gone already'}");
  m_files.Write("core/3/no manifest", "");
  fs::create_directories(m_files.Path("core/6/sub"));
  // This manifest points out of its folder, so nothing is deleted on its word: 4 and notes both
  // stay.
  m_files.Write("core/4/manifest", "File{type = 'rules', path = '../notes'}");
  m_files.Write("core/5/manifest", "File{type = 'rules', path = 'stuck'}");
  // A folder with content stands where a file is listed and cannot be deleted, so the manifest is
  // kept too.
  m_files.Write("core/5/stuck/inside", "");
  // The link must not be followed, or the installed version 2 would lose its files.
  fs::create_directory_symlink("2", m_files.Path("core/current"));

  ApplyAndCleanUp({{"1", PackageBuilder::Delete("absent")}, {"2", Simple("core", 2).Build()}});
  EXPECT_THAT(m_files.List("core"), ElementsAre("1", "2", "4", "5", "current", "notes"));
  EXPECT_THAT(m_files.List("core/1"), ElementsAre("sub"));
  EXPECT_THAT(m_files.List("core/1/sub"), ElementsAre("unlisted"));
  EXPECT_THAT(m_files.List("core/2"), ElementsAre("a", "manifest"));
  EXPECT_THAT(m_files.List("core/5"), ElementsAre("manifest", "stuck"));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
