#include "obfusign/signer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/bytes.h"
#include "common/sha1.h"
#include "crypto/dsenvelope.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/testkeys.h"

namespace ZazeDovo::Engine::Obfusign {
namespace {

class Signing : public testing::Test {
 protected:
  std::string Path(std::string_view name) const { return m_folder.Path(name); }

  void OpenSsl(const std::string& arguments) const {
    const std::string command = "cd '" + Path("") + "' && openssl " + arguments + " >log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << m_folder.Read("log");
  }

  TestKeys m_keys;
  const TempFolder& m_folder = m_keys.GetFolder();
  SignerKey m_key{m_folder.Read("public.key")};
};

TEST_F(Signing, OnlyTheSignedPayloadVerifies) {
  for (const std::size_t size : {0, 1, 1024, 3000}) {
    std::string file = m_keys.Sign(std::string(size, 'p'));
    ASSERT_EQ(file.size(), size + Signer::kSignatureSize);
    EXPECT_TRUE(Signer::Verify(file, m_key));
    EXPECT_FALSE(Signer::Verify('p' + file, m_key));
    file.back() ^= 1;
    EXPECT_RAISES(VORN_E_DECRYPT, (void)Signer::Verify(file, m_key));
  }
  EXPECT_RAISES(VORN_E_CRYPTO_IO, (void)Signer::Verify(std::string(127, 'x'), m_key));
  EXPECT_RAISES(VORN_E_DECRYPT, (void)Signer::Verify(TestKeys().Sign("forged"), m_key));
  EXPECT_RAISES(VORN_E_DECRYPT,
                (void)Signer::Verify(m_keys.Sign("text"), SignerKey(std::string(140, '\0'))));
}

TEST_F(Signing, ASignatureOverMoreOrLessThanTheDigestDoesNotVerify) {
  Crypto::CDSEnvelope envelope;
  ASSERT_TRUE(envelope.ReadKeyBlockFile(m_keys.GetPassPhrase(), Path("private.key")));
  const std::string digest(Sha1("text").GetBytes());
  for (const std::string& content : {digest + "more", digest.substr(0, 19)}) {
    EXPECT_FALSE(Signer::Verify("text" + envelope.SignDigest(content).value(), m_key));
  }
}

TEST_F(Signing, SignsAndVerifiesFilesOnDisk) {
  std::fstream file(m_folder.Write("file", "text"));
  EXPECT_RAISES(VORN_E_KEY_UNREADABLE, Signer::Sign(file, Path("private.key").c_str(), "wrong"));
  EXPECT_RAISES(VORN_E_KEY_UNREADABLE, Signer::Sign(file, Path("none").c_str(), "wrong"));
  Signer::Sign(file, Path("private.key").c_str(), m_keys.GetPassPhrase());
  EXPECT_EQ(m_folder.Read("file"), m_keys.Sign("text"));

  m_folder.Write("short.key", m_key.GetBytes().substr(0, 139));
  EXPECT_TRUE(Signer::Verify(file.seekg(0), Path("public.key").c_str()));
  EXPECT_RAISES(VORN_E_CRYPTO_IO, (void)Signer::Verify(file.seekg(0), Path("none").c_str()));
  EXPECT_RAISES(VORN_E_KEY_UNREADABLE, (void)Signer::Verify(file, Path("short.key").c_str()));
  std::ifstream shortKey(Path("short.key"));
  EXPECT_RAISES(VORN_E_KEY_UNREADABLE, SignerKey{shortKey});
  EXPECT_RAISES(VORN_E_CRYPTO_IO, SignerKey{shortKey});
}

TEST_F(Signing, TheDefaultKeyFollowsTheConfiguration) {
  {
    const ScopedConfig config(m_keys.GetConfig());
    EXPECT_EQ(SignerKey::GetDefault()->GetBytes(), m_key.GetBytes());
    m_folder.Write("public.key", "short");
    EXPECT_RAISES(VORN_E_KEY_UNREADABLE, SignerKey::GetDefault());
  }
  EXPECT_RAISES(VORN_E_CRYPTO_IO, SignerKey::GetDefault());
}

TEST_F(Signing, GenerationReportsWhichFileFailed) {
  const std::string good = Path("new");
  const std::string seed = Path("seed");
  const std::string missing = Path("no/file");
  const struct {
    const char *publicPath, *privatePath, *seedPath;
    vorn_result expected;
  } cases[] = {
      {good.c_str(), nullptr, seed.c_str(), VORN_E_POINTER},
      {good.c_str(), good.c_str(), missing.c_str(), VORN_E_KEY_GENERATION},
      {good.c_str(), "/dev/full", seed.c_str(), VORN_E_KEY_FILE_WRITE},
      {missing.c_str(), good.c_str(), seed.c_str(), VORN_E_KEY_FILE_CREATE},
      {"/dev/full", good.c_str(), seed.c_str(), VORN_E_KEY_FILE_WRITE},
  };
  for (const auto& test : cases) {
    EXPECT_RAISES(test.expected,
                  SignerKey::Generate(test.publicPath, test.privatePath, test.seedPath, "words"));
  }
}

TEST_F(Signing, OpenSslOpensOurSignature) {
  m_folder.Write("key.conf", "asn1=SEQUENCE:key\n[key]\nn=INTEGER:0x" +
                                 Ascii::ToHex(m_key.GetBytes().substr(5, 128)) +
                                 "\ne=INTEGER:65537\n");
  m_folder.Write("signature", m_keys.Sign("text").substr(4));
  OpenSsl("asn1parse -genconf key.conf -out key.der");
  OpenSsl("rsa -RSAPublicKey_in -inform DER -in key.der -pubout -out key.pem");
  OpenSsl("pkeyutl -verifyrecover -pubin -inkey key.pem -in signature -out digest");
  EXPECT_EQ(m_folder.Read("digest"), Sha1("text").GetBytes());
}

TEST_F(Signing, ASignatureOfOpenSslVerifies) {
  m_folder.Write("digest", Sha1("text").GetBytes());
  OpenSsl("genrsa -out key.pem 1024");
  OpenSsl("pkeyutl -sign -inkey key.pem -in digest -out signature");
  OpenSsl("rsa -in key.pem -RSAPublicKey_out -outform DER -out key.der");
  // The DER form has six bytes of tags and lengths before the modulus and its leading zero.
  const SignerKey key("\0\0\0\x81"s + m_folder.Read("key.der").substr(6, 129) +
                      std::string(7, '\0'));
  EXPECT_TRUE(Signer::Verify("text" + m_folder.Read("signature"), key));
}

}  // namespace
}  // namespace ZazeDovo::Engine::Obfusign
