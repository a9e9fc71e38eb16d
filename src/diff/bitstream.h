#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/types.h"

// Fields of 0 to 32 bits, the most significant bit first, that are not aligned to bytes.
namespace ZazeDovo::Engine::Diff {

class BitReader final {
 public:
  explicit BitReader(std::string_view bytes) : m_rest(bytes) {}

  // Nothing when fewer bits are left.
  std::optional<DWORD> ReadBits(int count) {
    for (; m_held < count; m_held += 8) {
      if (m_rest.empty()) return std::nullopt;
      m_accumulator = m_accumulator << 8 | static_cast<BYTE>(m_rest.front());
      m_rest.remove_prefix(1);
    }
    m_held -= count;
    return static_cast<DWORD>(m_accumulator >> m_held & ((std::uint64_t{1} << count) - 1));
  }

 private:
  std::string_view m_rest;
  std::uint64_t m_accumulator = 0;
  int m_held = 0;
};

// Appends to a text that must outlive it.
class BitWriter final {
 public:
  explicit BitWriter(std::string& bytes) : m_bytes(bytes) {}

  // The value must fit.
  void WriteBits(DWORD value, int count) {
    m_accumulator = m_accumulator << count | value;
    for (m_held += count; m_held >= 8; m_held -= 8) {
      m_bytes += static_cast<char>(m_accumulator >> (m_held - 8));
    }
  }

  // Fills the last byte with zero bits.
  void PadAndFlush() { WriteBits(0, (8 - m_held) % 8); }

 private:
  std::string& m_bytes;
  std::uint64_t m_accumulator = 0;
  int m_held = 0;
};

}  // namespace ZazeDovo::Engine::Diff
