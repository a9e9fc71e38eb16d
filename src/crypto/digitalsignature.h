#pragma once

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/autoptr.h"

namespace ZazeDovo::Engine::Crypto {

// A key record is a row of 140-byte slots, each a number in OpenSSL's MPI form, filled with zeros.
// The public record is n; the private one is d, p, q, d mod (p - 1), d mod (q - 1), 1/q mod p and
// n. The public exponent is always 65537.
inline constexpr std::size_t kPublicKeyRecordSize = 140;
inline constexpr std::size_t kPrivateKeyRecordSize = 980;
inline constexpr std::size_t kSignatureSize = 128;

struct KeyPair {
  std::string privateKey;
  std::string publicKey;
};

// RSA-1024 with PKCS #1 type 1 padding over a bare SHA-1 digest, without DigestInfo: that is what
// the update server speaks. An object starts without keys and belongs to one thread. Whatever
// needs a key fails without it.
class CDigitalSignature {
 public:
  CDigitalSignature();

  // The running SHA-1 digest. FinalDigest starts the next one.
  void ResetDigest();
  void UpdateDigest(std::string_view bytes);
  std::string FinalDigest();

  // Signs up to 117 bytes; opening the signature gives them back.
  std::optional<std::string> SignDigest(std::string_view digest) const;
  std::optional<std::string> OpenSignature(std::string_view signature) const;

  // The same over the digest of a key record.
  std::optional<std::string> SignRecord(std::string_view record) const;
  [[nodiscard]] bool VerifyRecord(std::string_view record, std::string_view signature) const;

  std::optional<std::string> ExportPublicKey() const;
  std::optional<std::string> ExportPrivateKey() const;

  // The modulus must be 128 bytes long. After a failure the object is without that key.
  [[nodiscard]] bool ImportPublicKey(std::string_view record);
  [[nodiscard]] bool ImportPrivateKey(std::string_view record);

  // The records of a new pair, which the object does not keep. The seed file must be readable;
  // the object's first call adds it to the process's random pool.
  std::optional<KeyPair> GenerateKeyPair(const std::string& seedPath);

 protected:
  // Takes both keys from a private-key record, or neither.
  [[nodiscard]] bool ImportKeyPair(std::string_view record);

 private:
  bool m_seeded = false;
  SimpleAutoPtr<EVP_MD_CTX, EVP_MD_CTX_free> m_digest;
  SimpleAutoPtr<EVP_PKEY, EVP_PKEY_free> m_privateKey;
  SimpleAutoPtr<EVP_PKEY, EVP_PKEY_free> m_publicKey;
};

}  // namespace ZazeDovo::Engine::Crypto
