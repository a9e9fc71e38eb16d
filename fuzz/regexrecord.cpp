// A regex file, read from a stream and in place from a mapping. Only the records' headers and
// checksums are hostile: a body whose checksum holds is compiled code that the rule set vouches
// for.

#include <sstream>

#include "common/mappedfile.h"
#include "fuzzing.h"
#include "ruleset/regexes.h"
#include "support/tempfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  static const TempFolder folder;
  const std::string_view file = Fuzzing::AsText(data, size);
  Fuzzing::Tolerate([&] {
    std::istringstream stream{std::string(file)};
    RuleSet::Regexes().Load("regex.bin", stream);
  });
  Fuzzing::Tolerate([&] {
    IMappedFileStream stream(folder.Write("regex.bin", file));
    RuleSet::Regexes().Load("regex.bin", stream);
  });
  return 0;
}
