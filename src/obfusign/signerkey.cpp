#include "obfusign/signerkey.h"

#include <fcntl.h>

#include "common/filedescriptor.h"
#include "crypto/dsenvelope.h"

namespace ZazeDovo::Engine::Obfusign {

static_assert(SignerKey::kSize == Crypto::kPublicKeyRecordSize);

std::shared_ptr<const SignerKey> SignerKey::GetDefault() {
  return std::make_shared<const SignerKey>(ReadConfiguredKeyFile("updateKeyFile"));
}

void SignerKey::Generate(const char* publicPath, const char* privatePath, const char* seedPath,
                         std::string_view passPhrase) {
  VerifyPointer(publicPath);
  VerifyPointer(privatePath);
  Crypto::CDSEnvelope envelope;
  const auto pair = envelope.GenerateKeyPair(VerifyPointer(seedPath));
  if (!pair) Raise(VORN_E_KEY_GENERATION);

  if (!envelope.ImportPrivateKey(pair->privateKey) ||
      !envelope.WriteKeyBlock(passPhrase, privatePath)) {
    Raise(VORN_E_KEY_FILE_WRITE);
  }
  Common::IO::FileDescriptor file(publicPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file.IsOpen()) Raise(VORN_E_KEY_FILE_CREATE);
  if (!Common::IO::WriteAll(file.Get(), pair->publicKey) || !file.Close()) {
    Raise(VORN_E_KEY_FILE_WRITE);
  }
}

}  // namespace ZazeDovo::Engine::Obfusign
