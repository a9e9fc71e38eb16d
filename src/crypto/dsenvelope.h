#pragma once

#include "crypto/digitalsignature.h"

namespace ZazeDovo::Engine::Crypto {

// Adds the two text files of the signing tools, both Base64 between marker lines. A key block is
// the private-key record and its digest, enciphered under a pass phrase, which must not be empty.
// A signature block is one signature.
class CDSEnvelope final : public CDigitalSignature {
 public:
  [[nodiscard]] bool WriteKeyBlock(std::string_view passPhrase, const std::string& path) const;

  // These replace both keys, or fail and leave them as they were.
  [[nodiscard]] bool ReadKeyBlock(std::string_view passPhrase, std::string_view text);
  [[nodiscard]] bool ReadKeyBlockFile(std::string_view passPhrase, const std::string& path);

  [[nodiscard]] static bool WriteSignatureBlock(std::string_view signature,
                                                const std::string& path);
  static std::optional<std::string> ReadSignatureBlock(std::string_view text);
  static std::optional<std::string> ReadSignatureBlockFile(const std::string& path);
};

}  // namespace ZazeDovo::Engine::Crypto
