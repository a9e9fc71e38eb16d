#include "common/sha1.h"

#include <openssl/evp.h>

#include "common/error.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

// Fetched once: OpenSSL would otherwise look the algorithm up, under a lock, for every digest.
const EVP_MD* GetAlgorithm() {
  static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return algorithm;
}

// Fetched with the library (see NeverDestroyed). The first fetch also sets OpenSSL up, with its
// configuration file, under locks of OpenSSL's own that a fork does not reset either.
[[maybe_unused]] const EVP_MD* const algorithmAtLoad = GetAlgorithm();

}  // namespace

Sha1::Sha1(std::string_view bytes) {
  if (!bytes.data() && !bytes.empty()) Raise(VORN_E_SHA1_NULL_DATA);
  const EVP_MD* const algorithm = GetAlgorithm();
  auto* digest = reinterpret_cast<unsigned char*>(m_digest.data());
  if (!algorithm || !EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, algorithm, nullptr)) {
    Raise(VORN_E_SHA1_FAILED);
  }
}

}  // namespace ZazeDovo::Engine::Common::Util
