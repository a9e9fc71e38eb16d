// A hidden file, shown with and without its key check.

#include "fuzzing.h"
#include "obfusign/obfuscator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  for (const bool embedKeyCheck : {true, false}) {
    Fuzzing::Tolerate([&] {
      Obfusign::Obfuscator::Show(Fuzzing::AsText(data, size), embedKeyCheck,
                                 Fuzzing::GetHiddenFileKey());
    });
  }
  return 0;
}
