/*
 * Checks the Blowfish block functions against fixed ciphertexts, and then the CKIBBlowfish class
 * built for whole messages, in both of its modes. Each encryption is undone again, so the two
 * directions are tested together.
 */
#include "common/ascii.h"
#include "crypto/blowfish.h"
#include "crypto/kibblowfish.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

TEST(Blowfish, GivesTheKnownAnswers) {
  const struct {
    std::string_view key;
    DWORD mask;
    std::string_view expected;
  } cases[] = {
      {"\0\0\0\0\0\0\0\0"sv, ~DWORD{0}, "4ef997456198dd78"},
      {"testwords", 0, "3efa3ce38684757c"},
  };
  for (const auto& [key, mask, expected] : cases) {
    const BlowfishContext context = BlowfishSetKey(key, mask);
    std::array<char, 8> block{};
    BlowfishEncryptBlock(context, block);
    EXPECT_EQ(Ascii::ToHex({block.data(), block.size()}), expected);
    BlowfishDecryptBlock(context, block);
    EXPECT_THAT(block, testing::Each(0));
  }
  EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, BlowfishSetKey("", 0));
}

// Exactly twenty bytes, since the class takes only keys made of whole four-byte words.
constexpr std::string_view kKey = "twenty bytes of key.";

TEST(KibBlowfish, OnlyCbcChainsEqualBlocks) {
  for (const auto mode : {CKIBBlowfish::Mode::Ecb, CKIBBlowfish::Mode::Cbc}) {
    std::string bytes = "8 bytes.8 bytes.";
    ASSERT_TRUE(CKIBBlowfish(mode, kKey).Encrypt(bytes));
    EXPECT_EQ(bytes.substr(0, 8) == bytes.substr(8), mode == CKIBBlowfish::Mode::Ecb);

    CKIBBlowfish inPieces(mode, kKey);
    ASSERT_TRUE(inPieces.Decrypt(std::span(bytes).first(8)));
    // Twelve bytes are not a whole number of blocks. The refusal must change neither the data nor
    // the chain: in CBC the next call still needs the first ciphertext block to recover the
    // second.
    ASSERT_FALSE(inPieces.Decrypt(std::span(bytes).last(12)));
    ASSERT_TRUE(inPieces.Decrypt(std::span(bytes).last(8)));
    EXPECT_EQ(bytes, "8 bytes.8 bytes.");
  }
}

TEST(KibBlowfish, RefusesAKeyThatIsNoWholeWords) {
  for (const std::string_view key : {"", "seven b"}) {
    EXPECT_RAISES(VORN_E_INVALID_ARGUMENT, CKIBBlowfish(CKIBBlowfish::Mode::Ecb, key));
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Crypto
