#include "common/hashtypes.h"

#include <bit>
#include <cstring>

namespace ZazeDovo::Engine::Common::Containers {
namespace {

// The state of Bob Jenkins's lookup3 hash.
class Lookup3 final {
 public:
  // Both initial values are 0. The result is c in the low half and b in the high half.
  static std::uint64_t Hash(std::string_view key) {
    if (!key.data()) Raise(VORN_E_UNEXPECTED);
    Lookup3 state(0xDEADBEEF + static_cast<DWORD>(key.size()));
    for (; key.size() > kBlockSize; key.remove_prefix(kBlockSize)) {
      state.Add(key);
      state.Mix();
    }
    if (!key.empty()) {
      state.Add(key);
      state.Finish();
    }
    return std::uint64_t{state.m_words[1]} << 32 | state.m_words[2];
  }

 private:
  static constexpr std::size_t kBlockSize = 12;

  explicit Lookup3(DWORD seed) : m_words{seed, seed, seed} {}

  // A short block counts as filled with zeros.
  void Add(std::string_view bytes) {
    std::array<DWORD, 3> block{};
    bytes.copy(reinterpret_cast<char*>(block.data()), kBlockSize);
    for (std::size_t i = 0; i < block.size(); ++i) m_words[i] += block[i];
  }

  void Mix() {
    for (int step = 0; const int rotation : {4, 6, 8, 16, 19, 4}) {
      DWORD& previous = Word(step + 2);
      Word(step) = (Word(step) - previous) ^ std::rotl(previous, rotation);
      previous += Word(++step);
    }
  }

  void Finish() {
    for (int step = 2; const int rotation : {14, 11, 25, 16, 4, 14, 24}) {
      const DWORD previous = Word(step + 2);
      Word(step) = (Word(step) ^ previous) - std::rotl(previous, rotation);
      ++step;
    }
  }

  DWORD& Word(int step) { return m_words[step % 3]; }

  std::array<DWORD, 3> m_words;  // a, b and c
};

}  // namespace

BitJumbleHash::Value BitJumbleHash::Of(std::string_view key) {
  if (key.size() != sizeof(Value)) Raise(VORN_E_UNEXPECTED);
  Value value = 0;
  for (const int firstBit : {1, 0}) {
    for (const BYTE byte : key) {
      for (int bit = firstBit; bit < 8; bit += 2) value = value << 1 | (byte >> bit & 1);
    }
  }
  return value;
}

Lookup32Hash::Value Lookup32Hash::Of(std::string_view key) {
  return static_cast<Value>(Lookup3::Hash(key));
}

Lookup64Hash::Value Lookup64Hash::Of(std::string_view key) { return Lookup3::Hash(key); }

Sha1Hash::Value Sha1Hash::Read(std::string_view entry) {
  Value value;
  if (entry.size() < value.size()) Raise(VORN_E_UNEXPECTED);
  std::memcpy(value.data(), entry.data(), value.size());
  return value;
}

DWORD Sha1Hash::TopWord(const Value& value) {
  const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
  return ReadLittleEndian<DWORD>(bytes, bytes.size() - sizeof(DWORD));
}

}  // namespace ZazeDovo::Engine::Common::Containers
