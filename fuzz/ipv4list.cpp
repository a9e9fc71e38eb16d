// An IPv4 black-list file, asked for the masks of a few addresses.

#include "fuzzing.h"
#include "ruleset/ipv4blacklist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  Fuzzing::Tolerate([&] {
    const RuleSet::IPv4BlackList list(Fuzzing::AsText(data, size));
    for (const char* address : {"0.0.0.0", "10.0.0.1", "127.0.0.2", "192.168.1.1",
                                "255.255.255.254", "255.255.255.255", "1.2.3"}) {
      list.TryGetMask(address);
    }
  });
  return 0;
}
