#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/sha1.h"

// The four ways in which a hash list turns a key into an entry. Each type has the entry's Value,
// ordered as the file sorts it; Of, which hashes a key; Read, which takes an entry from the file;
// and TopWord, the 32 bits from which a table takes the home slot.
namespace ZazeDovo::Engine::Common::Containers {

template <std::unsigned_integral T>
struct BaseHash {
  using Value = T;
  static Value Read(std::string_view entry) { return ReadLittleEndian<T>(entry); }
  static DWORD TopWord(Value value) { return static_cast<DWORD>(value >> (8 * sizeof(T) - 32)); }
};

// Rearranges the bits of a key of exactly four bytes; any other raises VORN_E_UNEXPECTED.
struct BitJumbleHash final : BaseHash<std::uint32_t> {
  static Value Of(std::string_view key);
};

// lookup3's hashlittle.
struct Lookup32Hash final : BaseHash<std::uint32_t> {
  static Value Of(std::string_view key);
};

// lookup3's hashlittle2, with the first result in the low half.
struct Lookup64Hash final : BaseHash<std::uint64_t> {
  static Value Of(std::string_view key);
};

// Arrays are sorted from the first byte, but tables take the last byte as the most significant.
struct Sha1Hash final {
  using Value = std::array<BYTE, Sha1::kSize>;
  static Value Of(std::string_view key) { return Read(Sha1(key).GetBytes()); }
  static Value Read(std::string_view entry);
  static DWORD TopWord(const Value& value);
};

}  // namespace ZazeDovo::Engine::Common::Containers
