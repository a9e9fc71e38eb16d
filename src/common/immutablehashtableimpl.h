#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

#include "common/bytes.h"
#include "common/immutablehashlist.h"

// The two layouts of a hash list's body. Both borrow it and raise VORN_E_HASH_LIST_MALFORMED when
// its size does not fit the count.
namespace ZazeDovo::Engine::Common::Containers {

// The entries in ascending order.
template <class HashT>
class ImmutableHashArrayImpl final : public IImmutableHashList {
 public:
  ImmutableHashArrayImpl(std::string_view body, DWORD count) : m_body(body), m_count(count) {
    if (body.size() != std::uint64_t{count} * kEntrySize) Raise(VORN_E_HASH_LIST_MALFORMED);
  }

  bool Contains(std::string_view key) const override {
    if (m_count == 0) return false;  // Before hashing, which refuses some keys.
    const auto wanted = HashT::Of(key);
    for (std::size_t low = 0, high = m_count; low < high;) {
      const std::size_t middle = low + (high - low) / 2;
      const auto entry = HashT::Read(m_body.substr(middle * kEntrySize));
      if (entry == wanted) return true;
      if (entry < wanted) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return false;
  }

  DWORD GetCount() const override { return m_count; }

 private:
  static constexpr std::size_t kEntrySize = sizeof(typename HashT::Value);

  std::string_view m_body;
  DWORD m_count;
};

// Open addressing with linear probing: a power of two of slots, then two bits of state for each.
template <class HashT>
class ImmutableHashTableImpl final : public IImmutableHashList {
 public:
  ImmutableHashTableImpl(std::string_view body, DWORD count)
      : m_body(body), m_bits(TableBitsFromEntries(count)) {
    if (body.size() != BitsToBufferSize(m_bits)) Raise(VORN_E_HASH_LIST_MALFORMED);
  }

  bool Contains(std::string_view key) const override {
    const auto wanted = HashT::Of(key);
    const DWORD home = HashT::TopWord(wanted) >> (32 - m_bits);
    for (DWORD step = 0; step < GetCount(); ++step) {
      const DWORD slot = (home + step) % GetCount();
      const int state = GetState(slot);
      if (state == kEmpty) return false;
      if (HashT::Read(m_body.substr(slot * kEntrySize)) == wanted) return state == kMember;
    }
    Raise(VORN_E_HASH_TABLE_FULL);
  }

  DWORD GetCount() const override { return DWORD{1} << m_bits; }

 private:
  static constexpr std::size_t kEntrySize = sizeof(typename HashT::Value);
  static constexpr DWORD kStatesPerByte = 4;
  // The other two states mark a value that is there but no member.
  static constexpr int kEmpty = 0;
  static constexpr int kMember = 1;

  static int TableBitsFromEntries(DWORD count) {
    const auto bits = static_cast<int>(std::bit_width(std::max(count, kStatesPerByte) - 1));
    if (bits > 31) Raise(VORN_E_INVALID_ARGUMENT);
    return bits;
  }

  static std::uint64_t BitsToBufferSize(int bits) {
    const std::uint64_t slots = std::uint64_t{1} << bits;
    return slots * kEntrySize + slots / kStatesPerByte;
  }

  int GetState(DWORD slot) const {
    const auto states =
        ReadLittleEndian<BYTE>(m_body, GetCount() * kEntrySize + slot / kStatesPerByte);
    return states >> (2 * (slot % kStatesPerByte)) & 3;
  }

  std::string_view m_body;
  int m_bits;
};

}  // namespace ZazeDovo::Engine::Common::Containers
