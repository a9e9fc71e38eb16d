// A binary diff applied to a source; the input carries both, as SplitPatchInput reads them.

#include "diff/bindiff.h"
#include "fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  const Fuzzing::PatchInput input = Fuzzing::SplitPatchInput(Fuzzing::AsText(data, size));
  Fuzzing::Tolerate([&] { Diff::BinDiff::Apply(input.source, input.diff); });
  return 0;
}
