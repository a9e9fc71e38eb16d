#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diff/bitstream.h"
#include "diff/patchformat.h"

namespace ZazeDovo::Engine::Diff {

// Applies one diff, once. The target grows only as commands produce it, never from a stated size.
class PatchReader final {
 public:
  // The numbers appear in the trace.
  enum class Status {
    Ok = 0,
    ReadFailed = 1,  // The diff is cut, or a copy reaches beyond the source.
    Mismatch = 4,    // It is no diff, or one for a source of another size.
    TargetFull = 5,
    TargetTooLarge = 6,
  };

  PatchReader(std::string_view source, std::string_view diff);

  Status Run();
  std::string TakeTarget() { return std::move(m_target); }

 private:
  Status ReadHeader();
  const CommandForm* ReadPrefix();
  std::optional<Command> NextCommand();
  Status Execute(const Command& command);
  Status AddLiterals(DWORD count);
  Status CopyFromSource(DWORD offset, DWORD count);

  std::string_view m_source;
  std::string_view m_header;
  BitReader m_bits;
  std::string m_target;
  DWORD m_targetSize = 0;
  DWORD m_base = 0;
  DWORD m_reference = 0;
};

}  // namespace ZazeDovo::Engine::Diff
