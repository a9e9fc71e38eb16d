/*
 * Checks CDSEnvelope: key records, signatures, and the text blocks that carry them in files. The
 * fixture generates a key pair and imports both halves, so each of its tests starts with working
 * keys. Key blocks are also built independently by `KeyBlockOf`, which confirms the format byte by
 * byte and allows blocks that are well formed around a useless record. A failed import of a record
 * drops the key, whereas a failed read of a key block keeps the old ones.
 */
#include "crypto/dsenvelope.h"

#include <openssl/err.h>

#include "common/ascii.h"
#include "common/sha1.h"
#include "crypto/blowfish.h"
#include "support/tempfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

class Envelope : public testing::Test {
 protected:
  void SetUp() override {
    m_pair = m_envelope.GenerateKeyPair(m_folder.Write("seed", "seed")).value();
    ASSERT_TRUE(m_envelope.ImportPrivateKey(m_pair.privateKey));
    ASSERT_TRUE(m_envelope.ImportPublicKey(m_pair.publicKey));
  }

  std::string WriteKeyBlock(std::string_view passPhrase) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(m_envelope.WriteKeyBlock(passPhrase, m_folder.Path("key")));
    return m_folder.Read("key");
  }

  TempFolder m_folder;
  CDSEnvelope m_envelope;
  KeyPair m_pair;
};

// A key block file around any record, with the marker lines of `sample`.
std::string KeyBlockOf(std::string record, std::string_view passPhrase, std::string_view sample) {
  // A record of 980 bytes and its 20-byte digest make 1000, a multiple of 8. The loop below needs
  // this, since it encrypts whole blocks in place.
  record += Sha1(record).GetBytes();
  const BlowfishContext context = BlowfishSetKey(passPhrase, 0);
  for (std::size_t i = 0; i < record.size(); i += 8) {
    BlowfishEncryptBlock(context, BlowfishBlock(&record[i], 8));
  }
  std::string text(sample.substr(0, 65));
  for (std::size_t i = 0; i < record.size(); i += 48) {
    // 48 bytes become 64 characters, and EVP_EncodeBlock adds a closing zero. The last line holds
    // the remaining 40 bytes in 56 characters.
    unsigned char line[65];
    EVP_EncodeBlock(line, reinterpret_cast<const BYTE*>(&record[i]),
                    std::min<int>(48, static_cast<int>(record.size() - i)));
    text += reinterpret_cast<const char*>(line) + "\n"s;
  }
  return text.append(sample.substr(sample.size() - 64));
}

TEST_F(Envelope, RecordsSurviveImportAndExport) {
  // The record starts with the length 0x81 = 129 in big-endian order: a zero byte that keeps the
  // number positive, then 128 bytes of modulus. With the length field that makes 133 bytes, and
  // seven zeros fill the slot up to 140.
  EXPECT_THAT(m_pair.publicKey, StartsWith("\0\0\0\x81\0"s));
  EXPECT_EQ(m_pair.publicKey.substr(133), std::string(7, '\0'));
  EXPECT_EQ(m_pair.privateKey.substr(840), m_pair.publicKey);
  EXPECT_EQ(m_envelope.ExportPublicKey(), m_pair.publicKey);
  EXPECT_EQ(m_envelope.ExportPrivateKey(), m_pair.privateKey);
}

TEST_F(Envelope, TheSeedFileIsRequiredButDoesNotDecideTheKey) {
  EXPECT_NE(CDSEnvelope().GenerateKeyPair(m_folder.Path("seed"))->publicKey, m_pair.publicKey);
  EXPECT_FALSE(m_envelope.GenerateKeyPair(m_folder.Path("missing")));
}

TEST_F(Envelope, ABadRecordLeavesNoKey) {
  const std::string modulus = m_pair.publicKey.substr(5, 128);
  const std::string cases[] = {
      "\0\0\0\x89\0"s + modulus,            // Longer than its slot.
      "\xFF\xFF\xFF\xFF\0"s + modulus,      // Likewise, with a sum that wraps.
      "\0\0\0\x80"s + modulus,              // Negative.
      "\0\0\0\x81\1"s + modulus,            // 129 bytes.
      "\0\0\0\x7F\1"s + modulus.substr(2),  // 127 bytes.
      "",                                   // Zero.
  };
  for (std::string slot : cases) {
    slot.resize(kPublicKeyRecordSize);
    // Good keys are imported anew for each case, so the checks below show that the failed imports
    // removed them.
    ASSERT_TRUE(m_envelope.ImportPublicKey(m_pair.publicKey));
    ASSERT_TRUE(m_envelope.ImportPrivateKey(m_pair.privateKey));
    EXPECT_FALSE(m_envelope.ImportPublicKey(slot)) << Ascii::ToHex(slot);
    EXPECT_FALSE(m_envelope.ImportPrivateKey(m_pair.privateKey.substr(0, 840) + slot));
    EXPECT_FALSE(m_envelope.ExportPublicKey());
    EXPECT_FALSE(m_envelope.SignDigest("digest"));
  }
}

TEST_F(Envelope, ASignatureOpensToExactlyWhatWasSigned) {
  // The padding takes at least 11 of the 128 bytes in a signature, which leaves 117 for the
  // content.
  const std::string longest(117, 'x');
  EXPECT_EQ(m_envelope.OpenSignature(m_envelope.SignDigest(longest).value()), longest);
  EXPECT_FALSE(m_envelope.SignDigest(longest + 'x'));
  EXPECT_FALSE(m_envelope.OpenSignature(std::string(kSignatureSize, '\1')));
  // OpenSSL keeps errors in a queue for each thread. The failures above must not leave any there,
  // or later code could take them for its own.
  EXPECT_EQ(ERR_peek_error(), 0u);

  const std::string& record = m_pair.publicKey;
  const std::string digest(Sha1(record).GetBytes());
  EXPECT_TRUE(m_envelope.VerifyRecord(record, m_envelope.SignRecord(record).value()));
  // These signatures are valid and made with the right key, but their content is one byte too
  // long, one too short, or another text of the right length. Only the exact digest may pass.
  for (const std::string& payload : {digest + '\0', digest.substr(0, 19), std::string(20, 'x')}) {
    EXPECT_FALSE(m_envelope.VerifyRecord(record, m_envelope.SignDigest(payload).value()));
  }
}

TEST_F(Envelope, AKeyBlockCarriesBothKeys) {
  const std::string text = WriteKeyBlock("words");
  EXPECT_THAT(text, StartsWith(std::string(23, '-') + "BEGIN ZEL01 KEY" + std::string(26, '-')));
  EXPECT_THAT(text, EndsWith(std::string(24, '-') + "END ZEL01 KEY" + std::string(27, '-')));
  EXPECT_EQ(text, KeyBlockOf(m_pair.privateKey, "words", text));

  CDSEnvelope reader;
  // A key block may follow other text and may have CR LF line ends.
  ASSERT_TRUE(reader.ReadKeyBlock("words", Ascii::ReplaceAll("A note\n" + text, "\n", "\r\n")));
  EXPECT_EQ(reader.ExportPrivateKey(), m_pair.privateKey);
  EXPECT_EQ(reader.ExportPublicKey(), m_pair.publicKey);
}

TEST_F(Envelope, AnUnreadableKeyBlockLeavesTheKeysAlone) {
  const std::string text = WriteKeyBlock("words");
  // Both the marker line and a full line of data take 65 characters with their line feed, so this
  // is the first line of data.
  const std::string firstLine = text.substr(65, 65);
  // The last case has a correct digest and encryption, so it fails only when the record itself is
  // examined; the old keys must survive until then. For added line feeds the limit lies between
  // 623, accepted below, and 624.
  const struct {
    std::string_view what, passPhrase;
    std::string text;
  } cases[] = {
      {"wrong pass phrase", "other", text},
      {"no pass phrase", "", text},
      {"no first marker", "words", text.substr(1)},
      {"no last marker", "words", text.substr(0, text.size() - 1)},
      {"short", "words", std::string(text).erase(65, 65)},
      {"long", "words", std::string(text).insert(65, firstLine)},
      {"too much text", "words", std::string(text).insert(65, 624, '\n')},
      {"no Base64", "words", std::string(text).replace(70, 1, "*")},
      {"no key inside", "words", KeyBlockOf(std::string(980, '\0'), "words", text)},
  };
  for (const auto& [what, passPhrase, damaged] : cases) {
    EXPECT_FALSE(m_envelope.ReadKeyBlock(passPhrase, damaged)) << what;
    EXPECT_EQ(m_envelope.ExportPrivateKey(), m_pair.privateKey) << what;
    EXPECT_EQ(m_envelope.ExportPublicKey(), m_pair.publicKey) << what;
  }
  EXPECT_TRUE(m_envelope.ReadKeyBlock("words", std::string(text).insert(65, 623, '\n')));
}

TEST_F(Envelope, WritersReportFailure) {
  // /dev/full can be opened but fails on writing, so a writer has to check the outcome of its
  // writes and not just the opening.
  EXPECT_FALSE(m_envelope.WriteKeyBlock("words", "/dev/full"));
  EXPECT_FALSE(CDSEnvelope::WriteSignatureBlock(std::string(kSignatureSize, 'x'), "/dev/full"));
  EXPECT_FALSE(m_envelope.WriteKeyBlock("", m_folder.Path("key")));
  EXPECT_FALSE(CDSEnvelope().WriteKeyBlock("words", m_folder.Path("key")));
  // The two refused calls did not even leave an empty `key` file.
  EXPECT_THAT(m_folder.List(), ElementsAre("seed"));
}

TEST(SignatureBlock, HoldsExactlyOneSignature) {
  const TempFolder folder;
  const std::string signature(kSignatureSize, '\0');
  ASSERT_TRUE(CDSEnvelope::WriteSignatureBlock(signature, folder.Path("block")));
  EXPECT_EQ(CDSEnvelope::ReadSignatureBlockFile(folder.Path("block")), signature);

  const std::string text = folder.Read("block");
  const std::string line = std::string(64, 'A') + '\n';
  EXPECT_EQ(text, "----BEGIN ZEL01 SIGNATURE----\n" + line + line + std::string(43, 'A') +
                      "=\n----END ZEL01 SIGNATURE----");
  // Unlike a key block, a signature block must not have CR LF line ends. The other two
  // replacements change the decoded length from 128 bytes to 127 and 129.
  for (const auto& [from, to] : {std::pair{"\n", "\r\n"}, {"A=", "=="}, {"A=", "AA"}}) {
    EXPECT_FALSE(CDSEnvelope::ReadSignatureBlock(Ascii::ReplaceAll(text, from, to))) << to;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Crypto
