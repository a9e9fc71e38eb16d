/*
 * Turns records into patterns in three steps: the pieces are ordered and joined, the symbols are
 * decoded to one text, and the text is split at its NULs. The first group yields the length, and
 * the length yields the key, so that group is examined before any block is unmasked. A block count
 * or checksum that does not fit gives nothing.
 */
#include "tests/isphishcodec.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/bytes.h"

namespace ZazeDovo::Engine::Tests {
namespace {

constexpr std::size_t kPrefixSize = 2;
constexpr std::size_t kGroupSize = 6, kBitsPerSymbol = 6;
constexpr std::size_t kBlockSize = 4, kBitsPerCharacter = 7;
constexpr std::size_t kSpareShift = kBlockSize * kBitsPerCharacter;
constexpr std::size_t kBlockCountBits = 6;

// A foreign symbol counts as 0.
constexpr auto kSymbolValues = [] {
  std::array<BYTE, 256> values{};
  for (BYTE value = 0; const char symbol : IsPhishCodec::kSymbols) {
    values[static_cast<BYTE>(symbol)] = value++;
  }
  return values;
}();

constexpr std::uint64_t LowBits(std::uint64_t value, std::size_t count) {
  return value & ((std::uint64_t{1} << count) - 1);
}

// The first symbol is the lowest: "BAAAAA" gives 1 and "ABAAAA" gives 64. The caller must keep
// index below symbols.size() / kGroupSize.
std::uint64_t ReadGroup(std::string_view symbols, std::size_t index) {
  std::uint64_t group = 0;
  for (std::size_t i = 0; i < kGroupSize; ++i) {
    const auto symbol = static_cast<BYTE>(symbols[index * kGroupSize + i]);
    group |= std::uint64_t{kSymbolValues[symbol]} << (i * kBitsPerSymbol);
  }
  return group;
}

// Short texts have room for only the low bytes of the CRC, and a single group for none.
bool MatchesCrc(std::string_view text, std::string_view symbols) {
  const DWORD crc = Crc32(text);
  for (std::size_t i = 0; i < sizeof(crc) && i + 1 < symbols.size() / kGroupSize; ++i) {
    if (ReadGroup(symbols, i + 1) >> kSpareShift != LowBits(crc >> (8 * i), 8)) return false;
  }
  return true;
}

std::optional<std::string> DecodeBlock(std::string_view symbols) {
  const std::size_t groups = symbols.size() / kGroupSize;
  if (groups == 0) return std::nullopt;

  const std::uint64_t first = ReadGroup(symbols, 0);
  // The top two of the 36 bits count the characters of a partial last block, and are 0 when all
  // blocks are full. Twelve symbols with a rest of 1 mean one full block and a length of 5.
  const auto rest = static_cast<std::size_t>(first >> (kSpareShift + kBlockCountBits));
  const std::size_t fullBlocks = rest == 0 ? groups : groups - 1;
  const std::size_t length = fullBlocks * kBlockSize + rest;
  const std::uint32_t key = static_cast<std::uint32_t>(length) * IsPhishCodec::kLengthMultiplier;
  // The key reaches up to bit 31 and so covers the low four bits of the count too. It has to come
  // off before the comparison, which is modulo 64.
  if (LowBits(((first ^ key) >> kSpareShift) ^ fullBlocks, kBlockCountBits) != 0) {
    return std::nullopt;
  }

  std::string text;
  std::uint64_t block = key;
  for (std::size_t index = 0; index < groups; ++index) {
    // XOR with the running block undoes the chaining. Spare bits gather above bit 27, where the
    // loop below does not read.
    block ^= ReadGroup(symbols, index);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      text += static_cast<char>(LowBits(block >> (i * kBitsPerCharacter), kBitsPerCharacter));
    }
  }
  text.resize(length);
  if (!MatchesCrc(text, symbols)) return std::nullopt;
  return text;
}

IsPhishCodec::Patterns SplitAtNuls(std::string_view text) {
  IsPhishCodec::Patterns pieces(1);
  for (const char c : text) {
    if (c == '\0') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

std::string JoinRecords(std::vector<std::string> records) {
  // Has to precede the sort, which calls front() on the records.
  for (const std::string& record : records) {
    if (record.size() <= kPrefixSize) throw std::out_of_range("basic_string::at");
  }
  std::stable_sort(records.begin(), records.end(), [](const std::string& a, const std::string& b) {
    // As signed values, bytes from 0x80 up come before ASCII. Equal ones keep the order in which
    // they arrived.
    return static_cast<signed char>(a.front()) < static_cast<signed char>(b.front());
  });
  std::string symbols;
  for (const std::string& record : records) symbols.append(record, kPrefixSize);
  return symbols;
}

}  // namespace

std::optional<IsPhishCodec::Patterns> IsPhishCodec::DecodeRegEx(std::vector<std::string> records) {
  std::optional<Patterns> patterns;
  TraceAndGoOn([&] { patterns = DecodeRegEx(JoinRecords(std::move(records))); });
  return patterns;
}

std::optional<IsPhishCodec::Patterns> IsPhishCodec::DecodeRegEx(std::string_view symbols) {
  std::optional<Patterns> patterns;
  TraceAndGoOn([&] {
    if (const auto text = DecodeBlock(symbols)) patterns = SplitAtNuls(*text);
  });
  return patterns;
}

}  // namespace ZazeDovo::Engine::Tests
