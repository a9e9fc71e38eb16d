#include "obfusign/signer.h"

#include <istream>

#include "common/ioutils.h"
#include "common/viewstream.h"
#include "crypto/dsenvelope.h"
#include "obfusign/streamdigest.h"

namespace ZazeDovo::Engine::Obfusign {

static_assert(Signer::kSignatureSize == Crypto::kSignatureSize);

bool Signer::Verify(std::istream& file, const SignerKey& key) {
  std::string signature(kSignatureSize, '\0');
  const std::streamsize payloadSize = IOUtils::GetStreamSize(file, true) - std::ssize(signature);
  if (payloadSize < 0) Raise(VORN_E_CRYPTO_IO);
  const std::string digest = DigestStream(file, payloadSize);
  if (!file.read(signature.data(), std::ssize(signature))) Raise(VORN_E_CRYPTO_IO);

  Crypto::CDSEnvelope envelope;
  if (!envelope.ImportPublicKey(key.GetBytes())) Raise(VORN_E_DECRYPT);
  const auto signedDigest = envelope.OpenSignature(signature);
  if (!signedDigest) Raise(VORN_E_DECRYPT);
  return *signedDigest == digest;
}

bool Signer::Verify(std::string_view file, const SignerKey& key) {
  ViewStream stream(file);
  return Verify(stream, key);
}

bool Signer::Verify(std::istream& file, const char* publicKeyPath) {
  if (!file.good()) Raise(VORN_E_CRYPTO_IO);
  return Verify(file, SignerKey(ReadKeyFile(publicKeyPath ? publicKeyPath : "public.key")));
}

void Signer::Sign(std::iostream& file, const char* privateKeyPath, std::string_view passPhrase) {
  if (!file.good()) Raise(VORN_E_CRYPTO_IO);
  Crypto::CDSEnvelope envelope;
  if (!envelope.ReadKeyBlockFile(passPhrase, privateKeyPath ? privateKeyPath : "private.key")) {
    Raise(VORN_E_KEY_UNREADABLE);
  }
  const auto signature = envelope.SignDigest(DigestStream(file));
  if (!signature) Raise(VORN_E_ENCRYPT);

  file.clear();
  file.seekp(0, std::ios::end);
  file.clear();  // A stream that cannot seek already stands at its end.
  if (!file.write(signature->data(), std::ssize(*signature)).flush()) Raise(VORN_E_CRYPTO_IO);
}

}  // namespace ZazeDovo::Engine::Obfusign
