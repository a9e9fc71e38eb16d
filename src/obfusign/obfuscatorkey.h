#pragma once

#include <memory>

#include "obfusign/key.h"

namespace ZazeDovo::Engine::Obfusign {

namespace ObfuscatorSdk {
struct KeyTraits {
  static constexpr std::size_t kSize = 20;
};
}  // namespace ObfuscatorSdk

// The key under which files are hidden. Scrambling is an XOR with a fixed mask, its own inverse.
class ObfuscatorKey final : public Key<ObfuscatorSdk::KeyTraits> {
 public:
  ObfuscatorKey(std::string_view bytes, bool scramble);

  // The SHA-1 digest of the rest of the stream. Raises VORN_E_CRYPTO_IO when the stream goes bad.
  ObfuscatorKey(std::istream& source, bool scramble);

  // The scrambled digest of the file that the setting "obfuscationKeyFile" names at this moment.
  // Raises VORN_E_CRYPTO_IO without one, so ask only when there is a file to hide or show.
  static std::shared_ptr<const ObfuscatorKey> GetDefault();
};

}  // namespace ZazeDovo::Engine::Obfusign
