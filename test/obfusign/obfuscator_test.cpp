/*
 * Checks how a key is derived from a source and how text is hidden with it and shown again. The
 * hidden form is a four-byte little-endian length, the encrypted text padded to eight-byte blocks
 * and, when the key check is asked for, the key's 20 bytes. The tests pin this layout down with
 * fixed figures, then cut and alter it to see which failure each kind of damage raises.
 */
#include "obfusign/obfuscator.h"

#include <boost/numeric/conversion/converter_policies.hpp>
#include <fstream>
#include <sstream>

#include "common/bytes.h"
#include "common/sha1.h"
#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Obfusign {
namespace {

ObfuscatorKey KeyFrom(const std::string& source, bool scramble = true) {
  std::istringstream stream(source);
  return {stream, scramble};
}

TEST(ObfuscatorKey, IsTheScrambledDigestOfItsSource) {
  EXPECT_EQ(Ascii::ToHex(KeyFrom("abc").GetBytes()), "3240686513a367cd12978fdad4fd6cc32c616a2e");
  for (const std::size_t size : {0, 1024, 2500}) {
    const std::string source(size, 'k');
    EXPECT_EQ(KeyFrom(source, false).GetBytes(), Sha1(source).GetBytes());
    // Scrambling is its own inverse, so scrambling the key's bytes once more gives the plain
    // digest.
    EXPECT_EQ(ObfuscatorKey(KeyFrom(source).GetBytes(), true).GetBytes(), Sha1(source).GetBytes());
  }
  // A stream without a buffer is bad from the start, unlike an empty source, which is accepted
  // above.
  std::istream bad(nullptr);
  EXPECT_RAISES(VORN_E_CRYPTO_IO, ObfuscatorKey(bad, true));
}

TEST(ObfuscatorKey, TheDefaultFollowsTheConfiguration) {
  const TempFolder folder;
  // Two sources in turn show that the default is read anew and not kept from the first
  // configuration.
  for (const std::string source : {"one source", "another"}) {
    const ScopedConfig config("obfuscationKeyFile = '" + folder.Write(source, source) + "'");
    EXPECT_EQ(ObfuscatorKey::GetDefault()->GetBytes(), KeyFrom(source).GetBytes());
  }
  // The loop's configuration is gone here, so no key file is set.
  EXPECT_RAISES(VORN_E_CRYPTO_IO, ObfuscatorKey::GetDefault());
  for (const std::string& path : {folder.Path("missing"), folder.Path()}) {
    const ScopedConfig config("obfuscationKeyFile = '" + path + "'");
    EXPECT_RAISES(VORN_E_CRYPTO_IO, ObfuscatorKey::GetDefault());
  }
}

// Rule sets are stored in this form, so these figures must never change.
TEST(Obfuscator, WritesTheStoredFormat) {
  const ObfuscatorKey key = KeyFrom("abc");
  // "0b000000" is the length 11; the text padded to 16 bytes and the key follow, 40 bytes in all.
  EXPECT_EQ(Ascii::ToHex(Obfuscator::Hide("hidden text", true, key)),
            "0b000000b767e08f0c7081e224c462697d4ef05d" + Ascii::ToHex(key.GetBytes()));
  EXPECT_EQ(Sha1(Obfuscator::Hide(std::string(2049, 'x'), false, key)).GetHex(),
            "27010748408cf8b9623bee3d02b9b2adf56239ff");
}

TEST(Obfuscator, ShowsWhatItHidAndIgnoresWhatFollows) {
  const ObfuscatorKey key = KeyFrom("abc");
  // The sizes lie on both sides of the 8-byte block and of multiples of 1,024, where padding and
  // reading in pieces could go wrong.
  for (const std::size_t size : {1, 7, 8, 9, 1023, 1024, 1025, 2048, 5000}) {
    std::string plain;
    for (std::size_t i = 0; i < size; ++i) plain += static_cast<char>(i * 7);
    for (const bool keyCheck : {false, true}) {
      const std::string hidden = Obfuscator::Hide(plain, keyCheck, key);
      EXPECT_EQ(Obfuscator::Show(hidden, keyCheck, key), plain) << size;
      EXPECT_EQ(Obfuscator::Show(hidden + "signature", keyCheck, key), plain) << size;
    }
  }
}

TEST(Obfuscator, RefusesDamagedFiles) {
  const ObfuscatorKey key = KeyFrom("abc");
  const std::string hidden = Obfuscator::Hide("hidden text", true, key);
  for (std::size_t size = 0; size < hidden.size(); ++size) {
    // Below 4 + 16 = 20 bytes the text itself is cut short. From 20 on only the key is incomplete,
    // which fails as a mismatch.
    EXPECT_RAISES(size < 20 ? VORN_E_CRYPTO_IO : VORN_E_UNEXPECTED,
                  Obfuscator::Show(hidden.substr(0, size), true, key));
  }
  EXPECT_RAISES(VORN_E_UNEXPECTED, Obfuscator::Show(hidden, true, KeyFrom("other")));
  // Without the key check a wrong key raises nothing and merely gives other text.
  EXPECT_NE(Obfuscator::Show(hidden, false, KeyFrom("other")), "hidden text");

  const auto showWithLength = [&](std::int32_t length) {
    std::string file;
    AppendLittleEndian(file, static_cast<DWORD>(length));
    Obfuscator::Show(file + hidden.substr(4), true, key);
  };
  // Neither an empty nor a negative length is accepted, nor one beyond the data at hand.
  for (const std::int32_t length : {0, -8, INT32_MIN, INT32_MAX}) {
    EXPECT_RAISES(VORN_E_CRYPTO_IO, showWithLength(length)) << length;
  }
  for (const std::int32_t length : {-1, -7}) {
    // These fail earlier, in a checked numeric conversion, and so surface as Boost's exception and
    // not as an engine code.
    EXPECT_THROW(showWithLength(length), boost::numeric::negative_overflow);
  }
}

TEST(Obfuscator, RefusesWhatItCannotHide) {
  const ObfuscatorKey key = KeyFrom("abc");
  EXPECT_RAISES(VORN_E_CRYPTO_IO, Obfuscator::Hide("", true, key));

  std::istringstream plain(std::string(100'000, 'x'));
  // Every write to this device fails for lack of space, and 100,000 bytes are enough to get past
  // the stream's buffer.
  std::ofstream full("/dev/full");
  EXPECT_RAISES(VORN_E_CRYPTO_IO, Obfuscator::Hide(plain, full, true, key));

  const TempFolder folder;
  std::fstream sparse(folder.Write("2 GiB", ""));
  // Writing one byte at this offset gives a sparse file of 2^31 bytes, one more than a signed
  // 32-bit length can hold.
  sparse.seekp(INT32_MAX).put('x').seekp(0);
  std::ostringstream out;
  EXPECT_THROW(Obfuscator::Hide(sparse, out, true, key), std::bad_cast);
  // The size is checked before the first write, so a refused input leaves no partial output.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace ZazeDovo::Engine::Obfusign
