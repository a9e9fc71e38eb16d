#pragma once

#include <algorithm>
#include <array>
#include <istream>
#include <string>
#include <string_view>

#include "common/error.h"

namespace ZazeDovo::Engine::Obfusign {

// A key of KeyTraits::kSize bytes. It never changes, so any number of threads may share one.
template <class KeyTraits>
class Key {
 public:
  static constexpr std::size_t kSize = KeyTraits::kSize;

  // Takes the first kSize bytes; fewer raise VORN_E_KEY_UNREADABLE.
  explicit Key(std::string_view bytes) {
    if (bytes.size() < kSize) Raise(VORN_E_KEY_UNREADABLE);
    std::copy_n(bytes.begin(), kSize, m_bytes.begin());
  }

  // Likewise; a stream that is not good raises VORN_E_CRYPTO_IO.
  explicit Key(std::istream& in) {
    if (!in.good()) Raise(VORN_E_CRYPTO_IO);
    if (!in.read(m_bytes.data(), kSize).good()) Raise(VORN_E_KEY_UNREADABLE);
  }

  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::string_view GetBytes() const { return {m_bytes.data(), kSize}; }

 private:
  std::array<char, kSize> m_bytes;
};

// The whole file. Raises VORN_E_CRYPTO_IO when it cannot be read.
std::string ReadKeyFile(const std::string& path);

// The file that a setting of "zazedovo.cfg" names. An absent setting raises VORN_E_CRYPTO_IO too.
std::string ReadConfiguredKeyFile(std::string_view setting);

}  // namespace ZazeDovo::Engine::Obfusign
