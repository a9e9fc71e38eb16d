#include <sstream>

#include "common/bytes.h"
#include "common/mappedfile.h"
#include "ree/ree.h"
#include "support/tempfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

std::string RecordOf(const char* pattern) {
  std::ostringstream out;
  Regex(pattern).Serialize(out);
  return out.str();
}

// A record with a correct header around any bytes.
std::string RecordAround(const std::string& block) {
  std::string record = "REGEX\0\0\0"s;
  AppendLittleEndian(record, Crc32(block));
  AppendLittleEndian(record, static_cast<DWORD>(block.size()));
  return record + block;
}

TEST(RegexRecord, IsReadBackFromStreamsAndMappedFiles) {
  const std::string file = RecordOf("a+") + RecordOf("()b");
  EXPECT_EQ(RecordAround(RecordOf("a+").substr(16)), RecordOf("a+"));
  EXPECT_THAT(RecordOf("()b"), StartsWith("REGEX\1\0\0"s));

  ViewStream stream(file);
  EXPECT_EQ(Regex(stream), Regex("a+"));
  EXPECT_EQ(Regex(stream), Regex("()b"));
  EXPECT_RAISES(VORN_E_UNEXPECTED, Regex{stream});

  Regex regex;
  {
    const TempFolder folder;
    IMappedFileStream mapped(folder.Write("file", file));
    regex.Deserialize(mapped);
    regex.Deserialize(mapped);
  }
  EXPECT_EQ(Ree::Count("abab", regex), 2u) << "the pattern outlives the stream";
}

TEST(RegexRecord, DamageIsRefusedByBothReaders) {
  const std::string record = RecordOf("abc");
  const std::string block = record.substr(16);
  const auto changed = [](std::string bytes, std::size_t offset, std::string_view with) {
    return bytes.replace(offset, with.size(), with);
  };
  std::vector<std::string> files = {
      changed(record, 0, "r"),
      changed(record, 12, "\xFF\xFF\xFF\xFF"),
      changed(record, record.size() - 2, "?"),
      RecordAround("ERC"),
      RecordAround(block.substr(0, 40)),
      RecordAround(block + "longer"),
      RecordAround(changed(block, 34, "\0"sv)),          // As PCRE 7 wrote it.
      RecordAround(changed(block, 36, "\xFF\0\xFF"sv)),  // Names beyond the block.
      RecordAround(changed(block, 48, "\1")),            // A pointer to character tables.
  };
  for (std::size_t size = 0; size < record.size(); ++size) files.push_back(record.substr(0, size));

  const TempFolder folder;
  for (const std::string& file : files) {
    ViewStream stream(file);
    IMappedFileStream mapped(folder.Write("file", file));
    Regex regex("kept");
    EXPECT_RAISES(VORN_E_UNEXPECTED, regex.Deserialize(stream)) << testing::PrintToString(file);
    EXPECT_RAISES(VORN_E_UNEXPECTED, regex.Deserialize(mapped)) << testing::PrintToString(file);
    EXPECT_EQ(regex, Regex("kept"));
  }
}

TEST(RegexRecord, ABlockThatIsNoPatternFailsWhenUsed) {
  std::istringstream stream(RecordAround("junk"));
  const Regex regex(stream);
  EXPECT_RAISES(VORN_E_REGEX_MATCH(4), Ree::Search("text", regex));
  EXPECT_RAISES(VORN_E_FAIL, Ree::Count("text", regex));
}

}  // namespace
}  // namespace ZazeDovo::Engine::RegexEngine
