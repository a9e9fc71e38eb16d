#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/ascii.h"

namespace ZazeDovo::Engine::Common::Util {

// The SHA-1 digest of some bytes, computed at construction.
class Sha1 final {
 public:
  static constexpr std::size_t kSize = 20;

  explicit Sha1(std::string_view bytes);

  // Points into this object.
  std::string_view GetBytes() const { return {m_digest.data(), m_digest.size()}; }

  std::string GetHex(Ascii::HexCase letterCase = Ascii::HexCase::Lower) const {
    return Ascii::ToHex(GetBytes(), letterCase);
  }

 private:
  std::array<char, kSize> m_digest;
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::Sha1;
}
