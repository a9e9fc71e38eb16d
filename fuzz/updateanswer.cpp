// An answer of the update server. The fuzzer's keys are its own, so no package passes the
// signature check: all that a server, or anyone on the way, controls is read before it.

#include "fuzzing.h"
#include "support/scopedconfig.h"
#include "support/testkeys.h"
#include "updater/zodecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  static const TestKeys keys;
  static const ScopedConfig config(keys.GetConfig());
  Fuzzing::Tolerate([&] {
    const Updater::ZoDecoder answer(Fuzzing::AsText(data, size),
                                    [](vorn_result, const char*, const std::string&) {});
    for (const auto& [name, package] : answer.GetZoFiles()) {
      Fuzzing::ReadAll(QzString::Refer(name));
      Fuzzing::ReadAll(QzString::Refer(package));
    }
  });
  return 0;
}
