#include "diff/patchencoder.h"

#include <bit>

#include "diff/sourceindex.h"

namespace ZazeDovo::Engine::Diff {
namespace {

// In the order of preference. The last of each list can say anything.
constexpr std::array kAddChoices = {kAdd4, kAdd8, kAdd32};
constexpr std::array kCopyChoices = {kSequential,    kRelative8x8,   kRelative16x8,
                                     kRelative8x16,  kRelative16x16, kAbsolute16x24,
                                     kAbsolute24x24, kAbsolute16x32, kAbsolute32x32};

bool Fits(DWORD value, int bits) { return static_cast<int>(std::bit_width(value)) <= bits; }

// The costs, in bits, are not the commands' real sizes; but they decide the bytes of a diff.
std::uint64_t AddCost(std::uint64_t length) {
  return length == 0 ? 0 : 8 * length + (length < 16 ? 14 : 36);
}

}  // namespace

std::uint64_t PatchEncoder::CopyCost(DWORD position, DWORD length) const {
  const DWORD distance = position - m_reference;
  if (m_reference < position && Fits(distance, 16) && Fits(length, 16)) {
    return 20 + (distance > 256 ? 8 : 0) + (length > 256 ? 8 : 0);
  }
  if (Fits(position, 24)) return Fits(length, 16) ? 44 : 52;
  return Fits(length, 16) ? 52 : 68;
}

void PatchEncoder::Encode(std::string_view source, std::string_view target) {
  const SourceIndex index(source);
  std::size_t pending = 0;  // Bytes at the front of `target` that are to become literals.
  while (pending < target.size()) {
    const auto [position, length] = index.FindLongestMatch(target.substr(pending));
    if (CopyCost(position, length) + AddCost(pending) < AddCost(pending + length)) {
      WriteAdd(target.substr(0, pending));
      Write(kCopyChoices, length, position);
      target.remove_prefix(pending + length);
      pending = 0;
    } else {
      ++pending;
    }
  }
  WriteAdd(target);
  m_bits.WriteBits(kEnd.prefix, kEnd.prefixBits);
  m_bits.PadAndFlush();
}

void PatchEncoder::WriteAdd(std::string_view bytes) {
  if (bytes.empty()) return;
  Write(kAddChoices, static_cast<DWORD>(bytes.size()), 0);
  for (const BYTE byte : bytes) m_bits.WriteBits(byte, 8);
}

// Writes the first form whose fields can hold the command.
void PatchEncoder::Write(std::span<const CommandForm> choices, DWORD length, DWORD position) {
  for (const CommandForm& form : choices) {
    const DWORD operand = position - GetOrigin(form.type, m_reference) - form.bias;
    if (!Fits(length - 1, form.lengthBits) || !Fits(operand, form.operandBits)) continue;
    m_bits.WriteBits(form.prefix, form.prefixBits);
    m_bits.WriteBits(length - 1, form.lengthBits);
    m_bits.WriteBits(operand, form.operandBits);
    m_reference = MoveReference(m_reference, {form.type, length, position});
    return;
  }
}

}  // namespace ZazeDovo::Engine::Diff
