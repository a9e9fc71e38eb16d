#pragma once

#include <array>
#include <cstddef>

#include "common/types.h"

// A diff is three little-endian words (magic, source size, target size) and then commands, as a
// stream of bits with the most significant first. All arithmetic on positions wraps at 2^32.
namespace ZazeDovo::Engine::Diff {

inline constexpr DWORD kMagic = 0x0005D1FF;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr DWORD kMaxTargetSize = 0x7FFFFFFF;

// The reference trails the last copy by this much, so that unsigned distances reach backward too.
inline constexpr DWORD kLookBehind = 10240;

enum class CommandType { Add, Base, AbsoluteCopy, RelativeCopy, SequentialCopy, End };

// How a command is spelled: its prefix, its length less one, and its operand. The literal bytes of
// an add follow as fields of eight bits.
struct CommandForm {
  CommandType type;
  DWORD prefix;
  int prefixBits;
  int lengthBits = 0;
  int operandBits = 0;
  DWORD bias = 0;  // Added to the operand.
};

// Named after the widths of their fields.
inline constexpr CommandForm kAdd4{CommandType::Add, 0b00, 2, 4};
inline constexpr CommandForm kAdd8{CommandType::Add, 0b0100, 4, 8};
inline constexpr CommandForm kAdd16{CommandType::Add, 0b0101, 4, 16};
inline constexpr CommandForm kAdd32{CommandType::Add, 0b0110, 4, 32};
inline constexpr CommandForm kEnd{CommandType::End, 0b01110, 5};
inline constexpr CommandForm kBase{CommandType::Base, 0b01111, 5, 0, 32};
inline constexpr CommandForm kRelative8x8{CommandType::RelativeCopy, 0b1000, 4, 8, 8, kLookBehind};
inline constexpr CommandForm kRelative8x16{CommandType::RelativeCopy, 0b1001, 4, 8, 16};
inline constexpr CommandForm kAbsolute16x24{CommandType::AbsoluteCopy, 0b1010, 4, 16, 24};
inline constexpr CommandForm kRelative16x8{
    CommandType::RelativeCopy, 0b1011, 4, 16, 8, kLookBehind};
inline constexpr CommandForm kRelative16x16{CommandType::RelativeCopy, 0b1100, 4, 16, 16};
inline constexpr CommandForm kAbsolute24x24{CommandType::AbsoluteCopy, 0b1101, 4, 24, 24};
inline constexpr CommandForm kAbsolute16x32{CommandType::AbsoluteCopy, 0b1110, 4, 16, 32};
inline constexpr CommandForm kAbsolute32x32{CommandType::AbsoluteCopy, 0b11110, 5, 32, 32};
inline constexpr CommandForm kSequential{
    CommandType::SequentialCopy, 0b11111, 5, 8, 0, kLookBehind};

// Any five bits begin with exactly one of these prefixes.
inline constexpr std::array kCommandForms = {
    kAdd4,          kAdd8,          kAdd16,         kAdd32,         kEnd,
    kBase,          kRelative8x8,   kRelative8x16,  kAbsolute16x24, kRelative16x8,
    kRelative16x16, kAbsolute24x24, kAbsolute16x32, kAbsolute32x32, kSequential};

struct Command {
  CommandType type;
  DWORD length = 0;
  DWORD position = 0;  // In the source: where a copy begins, or the new base.
};

// What the operand and the bias of a command are added to, to give its position.
constexpr DWORD GetOrigin(CommandType type, DWORD reference) {
  return type == CommandType::RelativeCopy || type == CommandType::SequentialCopy ? reference : 0;
}

// The reference after a command; it is 0 before the first. Existing diffs depend on every oddity:
// an absolute copy leaves it at its start, and literal bytes move it too.
constexpr DWORD MoveReference(DWORD reference, const Command& command) {
  const bool nearStart = command.position < kLookBehind;
  switch (command.type) {
    case CommandType::Add:
    case CommandType::SequentialCopy:
      return reference + command.length;
    case CommandType::AbsoluteCopy:
      return nearStart ? reference : command.position - kLookBehind;
    case CommandType::RelativeCopy:
      return nearStart ? reference : command.position - kLookBehind + command.length;
    default:
      return 0;
  }
}

}  // namespace ZazeDovo::Engine::Diff
