/*
 * Writes Lua manifest texts to a temporary folder, has ManifestFile run them, and checks the file
 * lists and settings it gives back. Bad File entries and syntax errors surface as exceptions from
 * the constructor, whereas a wrongly typed mail size is noticed only when it is asked for.
 */
#include "ruleset/manifestfile.h"

#include <boost/variant/get.hpp>

#include "support/tempfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RuleSet {
namespace {

// The temporary folder object lives until the end of the return statement, which covers the
// constructor's reading; getters called later run after it is destroyed.
ManifestFile Parse(std::string_view text) {
  return ManifestFile(TempFolder().Write("manifest", text));
}

TEST(ManifestFile, ListsFilesByTypeInTheOrderGiven) {
  // The path sub/..main.lua is accepted because its dots only begin a file name and are no step
  // up.
  const ManifestFile manifest = Parse(R"(
    File{type = "script", path = "sub/..main.lua", checksum = "12ab"}
    File{type = "rules", path = "b", hide = true}
    File{type = "rules", path = "/a"}
    File{type = "rules", path = "b"}
    File{type = "RULES", path = "c"})");
  std::vector<std::string> listed;
  for (const auto& [type, files] : manifest.GetFileDefs()) {
    for (const auto& file : files) {
      listed.push_back(std::to_string(type) + ' ' + file.GetPath() + ' ' + file.GetChecksum());
    }
  }
  // Types come in numeric order, with the order of the manifest kept inside each. RULES in
  // capitals is not recognised and lands under 0, and the repeated b is listed twice.
  EXPECT_THAT(listed, ElementsAre("0 c ", "1 b ", "1 /a ", "1 b ", "2 sub/..main.lua 12ab"));
  EXPECT_EQ(manifest.GetFileDefs(RuleSetFileDef::Regex), nullptr);
  // One hidden entry is enough, although b is listed again without hide.
  EXPECT_TRUE(manifest.IsFileHidden(RuleSetFileDef::Rules, "b"));
  EXPECT_FALSE(manifest.IsFileHidden(RuleSetFileDef::Script, "b"));
}

TEST(ManifestFile, GivesVersionDateAndMailSizes) {
  const ManifestFile manifest = Parse(R"(
    version = 7.9 date = "2011-11-10 12:56:41"
    mailscansize = {default = 10.7, huge = 1e30, bad = "1"})");
  // Fractions are cut off, 7.9 to 7 and 10.7 to 10, and a size too large for 32 bits is held at
  // the maximum.
  EXPECT_EQ(manifest.GetVersion(), 7);
  EXPECT_EQ(manifest.GetDate(), "2011-11-10 12:56:41");
  EXPECT_EQ(manifest.GetMaxMailScanSize("default"), 10);
  EXPECT_EQ(manifest.GetMaxMailScanSize("huge"), INT32_MAX);
  EXPECT_EQ(manifest.GetMaxMailScanSize("Default"), -1);
  EXPECT_THROW(manifest.GetMaxMailScanSize("bad"), boost::bad_get);
  // A mailscansize that is no table acts like a missing key and gives -1.
  EXPECT_EQ(Parse("mailscansize = 5").GetMaxMailScanSize("default"), -1);
  EXPECT_EQ(Parse("").GetVersion(), 0);
}

TEST(ManifestFile, RefusesBadEntriesAndPathsThatLeaveTheFolder) {
  for (const char* entry : {"()", "'text'", "{type='rules'}", "{path='a'}", "{type=1, path='a'}",
                            "{type='rules', path='a', hide=1}"}) {
    EXPECT_RAISES(VORN_E_LUA_RUNTIME, Parse("File"s + entry)) << entry;
  }
  // The path a/../../x goes down one level and up two, so it ends outside, while a/.. names only
  // the folder itself. Lua turns the last one's escape into a zero byte inside the path.
  for (const char* path : {"", "..", "../../x", "/../x", "a/../../x", "a/..", "a\\0b"}) {
    EXPECT_RAISES(VORN_E_LUA_RUNTIME, Parse("File{type='rules', path='"s + path + "'}")) << path;
  }
  EXPECT_RAISES(VORN_E_LUA_SYNTAX, Parse("File{"));
  EXPECT_THROW(Parse("version = '7'"), boost::bad_get);
  EXPECT_RAISES(VORN_E_MANIFEST_MISSING, ManifestFile(TempFolder().Path()));
}

TEST(ManifestFile, FileFindsTheManifestThroughAGlobalThatMustBeLeftAlone) {
  // The path carries the global's Lua type out to the test.
  const ManifestFile manifest = Parse("File{type='rules', path=type(MANIFESTFILEPOINTER)}");
  EXPECT_EQ(VerifyPointer(manifest.GetFileDefs(RuleSetFileDef::Rules))->at(0).GetPath(),
            "userdata");
  // The File entry is valid each time, so the error comes from the overwritten global alone, even
  // when another userdata takes its place.
  for (const char* value : {"1", "nil", "newproxy()"}) {
    EXPECT_RAISES(VORN_E_LUA_RUNTIME,
                  Parse("MANIFESTFILEPOINTER = "s + value + " File{type='rules', path='a'}"))
        << value;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::RuleSet
