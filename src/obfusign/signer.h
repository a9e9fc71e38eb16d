#pragma once

#include <iosfwd>
#include <string_view>

#include "obfusign/signerkey.h"

namespace ZazeDovo::Engine::Obfusign {

// A signed file is any payload followed by the RSA signature of its SHA-1 digest.
class Signer final {
 public:
  static constexpr std::size_t kSignatureSize = 128;

  Signer() = delete;

  // False when the signature is the key holder's, but not over this payload. Raises
  // VORN_E_DECRYPT when it is not theirs or the key is unusable, and VORN_E_CRYPTO_IO when the
  // file is shorter than a signature or cannot be read. A stream must stand at its start.
  [[nodiscard]] static bool Verify(std::istream& file, const SignerKey& key);
  [[nodiscard]] static bool Verify(std::string_view file, const SignerKey& key);

  // With the key in that file; null means "public.key".
  [[nodiscard]] static bool Verify(std::istream& file, const char* publicKeyPath);

  // For publishers: appends the signature. A null path means "private.key". Raises
  // VORN_E_KEY_UNREADABLE for a damaged key file or a wrong pass phrase.
  static void Sign(std::iostream& file, const char* privateKeyPath, std::string_view passPhrase);
};

}  // namespace ZazeDovo::Engine::Obfusign
