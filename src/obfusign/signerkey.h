#pragma once

#include <memory>

#include "obfusign/key.h"

namespace ZazeDovo::Engine::Obfusign {

namespace SignerSdk {
struct KeyTraits {
  static constexpr std::size_t kSize = 140;
};
}  // namespace SignerSdk

// A public-key record, as "public.key" holds it.
class SignerKey final : public Key<SignerSdk::KeyTraits> {
 public:
  using Key::Key;

  // The key in the file that the setting "updateKeyFile" names at this moment. Raises
  // VORN_E_CRYPTO_IO without one, and VORN_E_KEY_UNREADABLE when it is too short.
  static std::shared_ptr<const SignerKey> GetDefault();

  // For publishers: makes a key pair and writes its two files, the private one first. The seed
  // file is added to the system's entropy. Raises VORN_E_KEY_GENERATION, VORN_E_KEY_FILE_CREATE
  // or VORN_E_KEY_FILE_WRITE.
  static void Generate(const char* publicPath, const char* privatePath, const char* seedPath,
                       std::string_view passPhrase);
};

}  // namespace ZazeDovo::Engine::Obfusign
