#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine::Tests {

// Decodes the patterns that a phishing zone publishes in a domain's text records.
//
// The patterns are 7-bit texts, joined by NULs and cut into blocks of four characters. Each block
// is XORed with the one before it, the first with a key, and written as a group of six symbols,
// low bits first. That leaves eight bits of each group: the first group has the length in them,
// and the next four the CRC-32.
class IsPhishCodec final {
 public:
  using Patterns = std::vector<std::string>;

  // A zone's publisher must use the same two. The key is the text's length times the multiplier.
  static constexpr std::string_view kSymbols =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr std::uint32_t kLengthMultiplier = 0x9E3779B1;

  IsPhishCodec() = delete;

  // Each record is a piece of the symbols behind two characters, of which the first orders the
  // pieces. Neither throws: what does not decode gives nothing.
  static std::optional<Patterns> DecodeRegEx(std::vector<std::string> records);
  static std::optional<Patterns> DecodeRegEx(std::string_view symbols);
};

}  // namespace ZazeDovo::Engine::Tests
