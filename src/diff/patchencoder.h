#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "diff/bitstream.h"
#include "diff/patchformat.h"

namespace ZazeDovo::Engine::Diff {

// Appends the commands of one diff to a text that must outlive it.
class PatchEncoder final {
 public:
  explicit PatchEncoder(std::string& diff) : m_bits(diff) {}

  // The sizes must fit the diff's header.
  void Encode(std::string_view source, std::string_view target);

 private:
  std::uint64_t CopyCost(DWORD position, DWORD length) const;
  void WriteAdd(std::string_view bytes);
  void Write(std::span<const CommandForm> choices, DWORD length, DWORD position);

  BitWriter m_bits;
  DWORD m_reference = 0;
};

}  // namespace ZazeDovo::Engine::Diff
