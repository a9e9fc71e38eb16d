#include "obfusign/obfuscator.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "common/bytes.h"
#include "common/ioutils.h"
#include "common/numeric.h"
#include "common/viewstream.h"
#include "crypto/kibblowfish.h"

namespace ZazeDovo::Engine::Obfusign {
namespace {

using Crypto::CKIBBlowfish;

constexpr std::size_t kChunkSize = 1024;
constexpr std::size_t kBlockSize = CKIBBlowfish::kBlockSize;

enum class Direction { Hide, Show };

void Read(std::istream& in, std::string& bytes, std::size_t count) {
  bytes.resize(count);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(count)).good()) Raise(VORN_E_CRYPTO_IO);
}

void Write(std::ostream& out, std::string_view bytes) {
  if (!out.write(bytes.data(), std::ssize(bytes))) Raise(VORN_E_CRYPTO_IO);
}

std::int32_t WriteLength(std::istream& in, std::ostream& out) {
  const auto length = Narrow<std::int32_t>(IOUtils::GetStreamSize(in, false));
  std::string field;
  AppendLittleEndian(field, Narrow<DWORD>(length));
  Write(out, field);
  return length;
}

std::int32_t ReadLength(std::istream& in) {
  std::string field;
  Read(in, field, sizeof(DWORD));
  const auto length = static_cast<std::int32_t>(ReadLittleEndian<DWORD>(field));
  // These few count as one block, of which a negative number of bytes would be content.
  if (length < 0 && length > -static_cast<std::int32_t>(kBlockSize)) ThrowOverflow(true);
  return length;
}

void Process(Direction direction, std::istream& in, std::ostream& out, const ObfuscatorKey& key) {
  if (!in.good() || !out.good()) Raise(VORN_E_CRYPTO_IO);
  const bool hiding = direction == Direction::Hide;
  const std::int32_t length = hiding ? WriteLength(in, out) : ReadLength(in);
  if (length < 1) Raise(VORN_E_CRYPTO_IO);

  CKIBBlowfish cipher(CKIBBlowfish::Mode::Cbc, key.GetBytes());
  std::string chunk;
  for (std::size_t rest = length; rest > 0;) {
    const std::size_t plainSize = std::min(rest, kChunkSize);
    const std::size_t cipherSize = (plainSize + kBlockSize - 1) / kBlockSize * kBlockSize;
    Read(in, chunk, hiding ? plainSize : cipherSize);
    if (hiding) {
      chunk.resize(cipherSize);
      if (!cipher.Encrypt(chunk)) Raise(VORN_E_ENCRYPT);
    } else {
      if (!cipher.Decrypt(chunk)) Raise(VORN_E_DECRYPT);
      chunk.resize(plainSize);
    }
    Write(out, chunk);
    rest -= plainSize;
  }
}

}  // namespace

void Obfuscator::Hide(std::istream& in, std::ostream& out, bool embedKeyCheck,
                      const ObfuscatorKey& key) {
  Process(Direction::Hide, in, out, key);
  if (embedKeyCheck) Write(out, key.GetBytes());
}

std::string Obfuscator::Hide(std::string_view plain, bool embedKeyCheck, const ObfuscatorKey& key) {
  ViewStream in(plain);
  std::ostringstream out;
  Hide(in, out, embedKeyCheck, key);
  return std::move(out).str();
}

void Obfuscator::Show(std::istream& in, std::ostream& out, bool embedKeyCheck,
                      const ObfuscatorKey& key) {
  Process(Direction::Show, in, out, key);
  if (!embedKeyCheck) return;
  // A missing or short key check is a wrong one, not a failed read.
  std::string check(ObfuscatorKey::kSize, '\0');
  in.read(check.data(), std::ssize(check));
  if (check != key.GetBytes()) Raise(VORN_E_UNEXPECTED);
}

std::string Obfuscator::Show(std::string_view hidden, bool embedKeyCheck,
                             const ObfuscatorKey& key) {
  ViewStream in(hidden);
  std::ostringstream out;
  Show(in, out, embedKeyCheck, key);
  return std::move(out).str();
}

}  // namespace ZazeDovo::Engine::Obfusign
