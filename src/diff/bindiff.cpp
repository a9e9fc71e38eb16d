#include "diff/bindiff.h"

#include "common/bytes.h"
#include "common/numeric.h"
#include "common/trace.h"
#include "diff/patchencoder.h"
#include "diff/patchreader.h"

namespace ZazeDovo::Engine::Diff {

std::string BinDiff::Apply(std::string_view source, std::string_view diff) {
  PatchReader reader(source, diff);
  if (const auto status = reader.Run(); status != PatchReader::Status::Ok) {
    VORN_TRACE("Diff apply error: ", static_cast<int>(status));
    Raise(VORN_E_FAIL);
  }
  return reader.TakeTarget();
}

std::string BinDiff::Create(std::string_view source, std::string_view target) {
  try {
    std::string diff;
    AppendLittleEndian(diff, kMagic);
    AppendLittleEndian<DWORD>(diff, Narrow<std::int32_t>(source.size()));
    AppendLittleEndian<DWORD>(diff, Narrow<std::int32_t>(target.size()));
    PatchEncoder(diff).Encode(source, target);
    return diff;
  } catch (const std::exception&) {
    VORN_TRACE("Diff compress error");
    Raise(VORN_E_FAIL);
  }
}

}  // namespace ZazeDovo::Engine::Diff
