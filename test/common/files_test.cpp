/*
 * Checks the file helpers and the stream classes against real files in temporary folders and
 * against strings in memory. Most cases sit at an edge: empty files, missing folders, positions
 * beyond the end and writes that fail. Several tests depend on the order of their steps, since a
 * stream keeps its position and its end-of-file state from one step to the next.
 */
#include <filesystem>
#include <sstream>

#include "common/fileutils.h"
#include "common/glob.h"
#include "common/ioutils.h"
#include "common/mappedfile.h"
#include "common/mutablestringstrmdvc.h"
#include "common/refstreamsource.h"
#include "support/tempfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Common {
namespace {

TEST(FileUtils, JoinPathKeepsTheFolderAndAddsAtMostOneSlash) {
  const struct {
    std::string_view folder, name, expected;
  } cases[] = {{"/data", "x", "/data/x"},
               {"/data/", "x", "/data/x"},
               {"/data", "/x", "/data/x"},
               {"", "x", "x"},
               {"/data", "", "/data"}};
  for (const auto& [folder, name, expected] : cases) {
    EXPECT_EQ(FileUtils::JoinPath(folder, name), expected);
  }
}

TEST(FileUtils, StripSuffixLeavesATextThatIsTheSuffix) {
  // Each pair is copied, because StripSuffix changes the text in place and the list's elements are
  // const.
  for (auto [text, expected] : {std::pair{"a.lua"s, "a"}, {".lua", ".lua"}, {"a.luax", "a.luax"}}) {
    FileUtils::StripSuffix(text, ".lua");
    EXPECT_EQ(text, expected);
  }
}

TEST(FileUtils, RmTreeRemovesOnlyEmptyFoldersAndFollowsNoLink) {
  const TempFolder folder;
  const std::string file = folder.Write("tree/full/file", "");
  std::filesystem::create_directories(folder.Path("tree/empty/below"));
  std::filesystem::create_directories(folder.Path("outside/empty"));
  std::filesystem::create_directory_symlink(folder.Path("outside"), folder.Path("tree/link"));
  FileUtils::RmTree(folder.Path("tree"));
  // "empty" goes together with "below", while "full" stays because of its file. The link stays as
  // well, and "outside/empty" would be gone if it had been followed.
  EXPECT_THAT(folder.List("tree"), ElementsAre("full", "link"));
  EXPECT_THAT(folder.List("outside"), ElementsAre("empty"));
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, FileUtils::RmTree(file));
}

TEST(FileUtils, FailedReadsAndWritesAreReported) {
  const TempFolder folder;
  const std::string bytes(100'000, '\0');
  EXPECT_TRUE(FileUtils::WriteFile(folder.Path("file"), bytes));
  EXPECT_EQ(FileUtils::ReadFile(folder.Path("file")), bytes);
  EXPECT_GT(FileUtils::GetLastWriteTime(folder.Path("file")), 0);
  EXPECT_EQ(FileUtils::ReadFile(folder.Path()), std::nullopt);
  // On Linux /dev/full can be opened, but writing to it fails for lack of space, so the error
  // comes only after the open.
  EXPECT_FALSE(FileUtils::WriteFile("/dev/full", "x"));
}

TEST(Glob, ListsTheNamesThatMatch) {
  const TempFolder folder;
  for (const char* name : {"vor_ui_7", "vor_ui_12", "vor_ui_x", "vor_ui_7.tmp"})
    folder.Write(name, "");
  // The pattern is matched against the bare name; with its "^" it could not match a whole path.
  Util::Glob glob(folder.Path(), Regex(R"(^vor_ui_\d+$)"));
  std::vector<std::string> paths;
  while (const Util::GlobItem* item = glob.Next()) paths.push_back(item->GetPath());
  EXPECT_THAT(paths, UnorderedElementsAre(folder.Path("vor_ui_7"), folder.Path("vor_ui_12")));
  EXPECT_EQ(Util::Glob(folder.Path("none"), Regex("")).Next(), nullptr);
}

TEST(MappedFile, IsASeekableStreamEvenWhenEmpty) {
  const TempFolder folder;
  IMappedFileStream stream(folder.Write("file", "0123456789"));
  // Measuring must put the position back, or the next read would not begin at "4".
  EXPECT_EQ(IOUtils::GetStreamSize(stream.seekg(4), true), 10);
  EXPECT_EQ(IOUtils::ReadToEnd(stream), "456789");
  // After the read to the end the size cannot be had; the flag chooses between -1 and an error.
  EXPECT_EQ(IOUtils::GetStreamSize(stream, false), -1);
  EXPECT_RAISES(VORN_E_UNEXPECTED, IOUtils::GetStreamSize(stream, true));

  // An empty file is a case of its own, as mmap refuses a length of 0.
  IMappedFileStream empty(folder.Write("empty", ""));
  EXPECT_EQ(IOUtils::GetStreamSize(empty, true), 0);
  EXPECT_FALSE(empty.seekg(1));
  EXPECT_THROW(MappedFile{folder.Path()}, std::ios_base::failure);
}

TEST(MutableStringStream, OverwritesAndExtendsButDoesNotSeekBeyondItsText) {
  IO::MutableStringStream stream("hello");
  stream.seekp(1) << "EL";
  stream.seekp(0, std::ios::end) << '!';
  EXPECT_EQ(IOUtils::ReadToEnd(stream.seekg(0)), "hELlo!");
  // Called on the device itself, since a standard stream would catch the exception and only set
  // its state. The text has 6 characters, so 7 lies beyond its end and -7 before its start.
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, stream->seek(7, std::ios::beg));
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, stream->seek(-7, std::ios::end));
}

TEST(RefStreamSource, WindowsAreIndependentEvenAfterOneMetTheEnd) {
  using Window = boost::iostreams::stream<IO::BasicRefStreamSource<char>>;
  std::istringstream source("0123456789");
  const auto read = [&](int offset, int length) {
    Window window(IO::BasicRefStreamSource<char>(source, offset, length));
    return IOUtils::ReadToEnd(window);
  };
  // The windows share one source. The first two run into its end, so the later ones work only if
  // that state is cleared and the position set anew.
  EXPECT_EQ(read(8, 5), "89");
  EXPECT_EQ(read(20, 5), "");
  EXPECT_EQ(read(2, 3), "234");
  EXPECT_EQ(read(2, 0), "");
}

}  // namespace
}  // namespace ZazeDovo::Engine::Common
