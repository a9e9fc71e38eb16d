// A hash-list file of either layout and any hash type, searched for a few keys.

#include "common/immutablehashlist.h"
#include "fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  Fuzzing::Tolerate([&] {
    const Common::Containers::ImmutableHashList list(Fuzzing::AsText(data, size));
    for (const char* key : {"", "example.com", "http://example.com/path?query"}) {
      Fuzzing::Tolerate([&] { list.Exists(key); });
    }
  });
  return 0;
}
