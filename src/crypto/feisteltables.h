#pragma once

#include <array>

#include "common/types.h"

namespace ZazeDovo::Engine::Crypto {

// The two halves of an 8-byte block, in the order in which they are stored.
struct Block {
  DWORD first = 0;
  DWORD second = 0;
};

// The subkeys and substitution boxes of a cipher that is built like Blowfish.
struct FeistelTables {
  static constexpr std::size_t kRounds = 16;
  static constexpr std::size_t kBoxSize = 256;

  // Sets word i, counting through the subkeys and then the boxes, to `wordAt(i)`.
  template <class WordAt>
  static FeistelTables From(WordAt wordAt) {
    FeistelTables tables;
    std::size_t index = 0;
    for (DWORD& word : tables.p) word = wordAt(index++);
    for (DWORD& word : tables.s) word = wordAt(index++);
    return tables;
  }

  // The key expansion: enciphers a running block again and again, each time with the tables as
  // they stand, and stores it in the next two words.
  template <class Encrypt>
  void Expand(Encrypt encrypt) {
    Block running;
    const auto refill = [&](auto& words) {
      for (std::size_t i = 0; i < words.size(); i += 2) {
        running = encrypt(*this, running);
        words[i] = running.first;
        words[i + 1] = running.second;
      }
    };
    refill(p);
    refill(s);
  }

  // What box 0 to 3 gives for its byte of `x`; box 0 takes the top one.
  DWORD Substitute(std::size_t box, DWORD x) const {
    return s[box * kBoxSize + (x >> (24 - 8 * box) & 0xFF)];
  }

  std::array<DWORD, kRounds + 2> p;
  std::array<DWORD, 4 * kBoxSize> s;
};

}  // namespace ZazeDovo::Engine::Crypto
