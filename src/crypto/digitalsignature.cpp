/*
 * Signs and opens short inputs with RSA through OpenSSL's EVP interface, and moves keys in and out
 * as fixed-size records. Tables of parameter names drive both import and export, so one pair of
 * functions serves public and private records. Signing and opening likewise share one template
 * that differs only in the EVP calls passed to it. Key failures come back as null, false or
 * nullopt, while failures of the running digest raise. That digest keeps its own context, which
 * the signing methods never touch.
 */
#include "crypto/digitalsignature.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <array>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/fileutils.h"
#include "common/numeric.h"
#include "common/sha1.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

using BigNumber = SimpleAutoPtr<BIGNUM, BN_clear_free>;
using RsaKey = SimpleAutoPtr<EVP_PKEY, EVP_PKEY_free>;
using RsaContext = SimpleAutoPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

constexpr std::size_t kSlotSize = kPublicKeyRecordSize;
// An MPI opens with a four-byte big-endian length, which leaves 136 bytes of a slot for the
// number. A 128-byte modulus with its top bit set takes 129 of them, because a zero byte goes in
// front to keep the sign bit clear.
constexpr std::size_t kMpiLengthSize = 4;

// What the slots of a record hold. The modulus is the last one in both.
using Slots = std::span<const char* const>;
constexpr std::array kPublicSlots = {OSSL_PKEY_PARAM_RSA_N};
// The order here is the layout of the record, for import and export alike.
constexpr std::array kPrivateSlots = {
    OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,   OSSL_PKEY_PARAM_RSA_FACTOR2,
    OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
    OSSL_PKEY_PARAM_RSA_N};
static_assert(kPrivateSlots.size() * kSlotSize == kPrivateKeyRecordSize);

// The thread's OpenSSL error queue is the host's too: our failures must not stay in it.
class ScopedErrorMark final {
 public:
  ScopedErrorMark() { ERR_set_mark(); }
  ~ScopedErrorMark() { ERR_pop_to_mark(); }
  ScopedErrorMark(const ScopedErrorMark&) = delete;
  ScopedErrorMark& operator=(const ScopedErrorMark&) = delete;
};

// `slot` may run on to the end of the record. Bounding the length first keeps BN_mpi2bn within
// this slot; the filling after the number is not looked at.
BigNumber ReadSlot(std::string_view slot) {
  const auto length = ReadBigEndian<DWORD>(slot);
  if (length > kSlotSize - kMpiLengthSize) return nullptr;
  BigNumber number(BN_mpi2bn(AsBytes(slot), static_cast<int>(kMpiLengthSize + length), nullptr));
  if (number && BN_is_negative(number.get())) return nullptr;
  return number;
}

RsaKey ImportKey(std::string_view record, Slots slots) {
  const ScopedErrorMark mark;
  const SimpleAutoPtr<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free> builder(OSSL_PARAM_BLD_new());
  if (record.size() != slots.size() * kSlotSize || !builder) return nullptr;

  std::vector<BigNumber> numbers;  // The builder only refers to them.
  for (const char* name : slots) {
    const BigNumber& number = numbers.emplace_back(ReadSlot(record));
    if (!number || !OSSL_PARAM_BLD_push_BN(builder.get(), name, number.get())) return nullptr;
    record.remove_prefix(kSlotSize);
  }
  // ApplyKey sizes its output by kSignatureSize, so the modulus has to match it. Leading zeros do
  // not count: 1017 to 1024 bits pass.
  if (BN_num_bytes(numbers.back().get()) != kSignatureSize) return nullptr;
  if (!OSSL_PARAM_BLD_push_uint(builder.get(), OSSL_PKEY_PARAM_RSA_E, RSA_F4)) return nullptr;

  // This copies the numbers into the parameter array, so `numbers` must live at least until here.
  const SimpleAutoPtr<OSSL_PARAM, OSSL_PARAM_free> values(OSSL_PARAM_BLD_to_param(builder.get()));
  const RsaContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  const int selection = slots.size() == 1 ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR;
  EVP_PKEY* key = nullptr;
  const bool made = values && context && EVP_PKEY_fromdata_init(context.get()) > 0 &&
                    EVP_PKEY_fromdata(context.get(), &key, selection, values.get()) > 0;
  return RsaKey(made ? key : nullptr);
}

// Given a null pointer, OpenSSL allocates the number and the caller owns it. A missing key or
// parameter leaves it null.
BigNumber GetNumber(const RsaKey& key, const char* name) {
  BIGNUM* number = nullptr;
  if (key) EVP_PKEY_get_bn_param(key.get(), name, &number);
  return BigNumber(number);
}

std::optional<std::string> ExportKey(const RsaKey& key, Slots slots) {
  std::string record;
  for (const char* name : slots) {
    const BigNumber number = GetNumber(key, name);
    std::string slot(kSlotSize, '\0');
    // Without a buffer, BN_bn2mpi only returns the length it needs, so a number too long for the
    // slot is refused before anything is written.
    if (!number || BN_bn2mpi(number.get(), nullptr) > std::ssize(slot)) return std::nullopt;
    BN_bn2mpi(number.get(), AsWritableBytes(slot));
    record += slot;
  }
  return record;
}

// With no digest set on the context, OpenSSL neither adds nor expects a DigestInfo.
template <auto Init, auto Operation>
std::optional<std::string> ApplyKey(const RsaKey& key, std::string_view input) {
  if (!key) return std::nullopt;
  const ScopedErrorMark mark;
  const RsaContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  std::string output(kSignatureSize, '\0');
  // Goes in as the room available and comes out as the bytes written: opening a signature over a
  // 20-byte digest shrinks the output from 128 to 20.
  std::size_t size = output.size();
  if (!context || Init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0 ||
      Operation(context.get(), AsWritableBytes(output), &size, AsBytes(input), input.size()) <= 0) {
    return std::nullopt;
  }
  output.resize(size);
  return output;
}

bool IsSound(const RsaKey& key) {
  const RsaContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  const BigNumber modulus = GetNumber(key, OSSL_PKEY_PARAM_RSA_N);
  return context && EVP_PKEY_check(context.get()) > 0 && modulus && BN_is_odd(modulus.get());
}

// Draws keys until one passes IsSound. A failed generation ends the loop too, and the null key
// goes back to the caller.
RsaKey GenerateKey() {
  const ScopedErrorMark mark;
  for (;;) {
    RsaKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", 8 * kSignatureSize));
    if (!key || IsSound(key)) return key;
  }
}

}  // namespace

CDigitalSignature::CDigitalSignature() : m_digest(EVP_MD_CTX_new()) { ResetDigest(); }

// The constructor comes through here as well, so a context that could not be allocated raises
// there and not at the first update.
void CDigitalSignature::ResetDigest() {
  if (!m_digest || !EVP_DigestInit(m_digest.get(), EVP_sha1())) Raise(VORN_E_SHA1_FAILED);
}

void CDigitalSignature::UpdateDigest(std::string_view bytes) {
  if (!EVP_DigestUpdate(m_digest.get(), bytes.data(), bytes.size())) Raise(VORN_E_SHA1_FAILED);
}

std::string CDigitalSignature::FinalDigest() {
  std::string digest(Sha1::kSize, '\0');
  if (!EVP_DigestFinal(m_digest.get(), AsWritableBytes(digest), nullptr)) Raise(VORN_E_SHA1_FAILED);
  // A finished context takes no more data until it is initialised again.
  ResetDigest();
  return digest;
}

std::optional<std::string> CDigitalSignature::SignDigest(std::string_view digest) const {
  // Type 1 padding takes at least 11 bytes, which leaves 128 - 11 = 117 for the input.
  if (digest.size() > kSignatureSize - RSA_PKCS1_PADDING_SIZE) return std::nullopt;
  return ApplyKey<EVP_PKEY_sign_init, EVP_PKEY_sign>(m_privateKey, digest);
}

std::optional<std::string> CDigitalSignature::OpenSignature(std::string_view signature) const {
  if (signature.size() != kSignatureSize) return std::nullopt;
  return ApplyKey<EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover>(m_publicKey, signature);
}

std::optional<std::string> CDigitalSignature::SignRecord(std::string_view record) const {
  return SignDigest(Sha1(record).GetBytes());
}

bool CDigitalSignature::VerifyRecord(std::string_view record, std::string_view signature) const {
  // An empty optional equals no string, so a missing key, a wrong length or bad padding all count
  // as a mismatch.
  return OpenSignature(signature) == Sha1(record).GetBytes();
}

std::optional<std::string> CDigitalSignature::ExportPublicKey() const {
  return ExportKey(m_publicKey, kPublicSlots);
}

std::optional<std::string> CDigitalSignature::ExportPrivateKey() const {
  return ExportKey(m_privateKey, kPrivateSlots);
}

bool CDigitalSignature::ImportPublicKey(std::string_view record) {
  m_publicKey = ImportKey(record, kPublicSlots);
  return m_publicKey != nullptr;
}

bool CDigitalSignature::ImportPrivateKey(std::string_view record) {
  m_privateKey = ImportKey(record, kPrivateSlots);
  return m_privateKey != nullptr;
}

// Both keys are built in locals before either member changes, so a failure leaves the present keys
// in place, unlike the single imports.
bool CDigitalSignature::ImportKeyPair(std::string_view record) {
  RsaKey privateKey = ImportKey(record, kPrivateSlots);
  if (!privateKey) return false;
  // The first import has established the size of 980, so this takes the slot at 840, the modulus,
  // which by itself is a public record.
  RsaKey publicKey = ImportKey(record.substr(record.size() - kSlotSize), kPublicSlots);
  if (!publicKey) return false;
  m_privateKey = std::move(privateKey);
  m_publicKey = std::move(publicKey);
  return true;
}

// The file is read on every call, so an unreadable one fails even after the seed has been added.
std::optional<KeyPair> CDigitalSignature::GenerateKeyPair(const std::string& seedPath) {
  const auto seed = FileUtils::ReadFile(seedPath);
  if (!seed) return std::nullopt;
  // Credited with no entropy: the pool must never rest on the file alone.
  if (!m_seeded) RAND_add(seed->data(), Narrow<int>(seed->size()), 0);
  m_seeded = true;

  // A null key needs no test of its own, since both exports return nullopt for it.
  const RsaKey key = GenerateKey();
  auto privateKey = ExportKey(key, kPrivateSlots);
  auto publicKey = ExportKey(key, kPublicSlots);
  if (!privateKey || !publicKey) return std::nullopt;
  return KeyPair{std::move(*privateKey), std::move(*publicKey)};
}

}  // namespace ZazeDovo::Engine::Crypto
