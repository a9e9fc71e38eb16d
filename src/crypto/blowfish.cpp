#include "crypto/blowfish.h"

#include <openssl/bn.h>

#include <mutex>
#include <new>
#include <string>

#include "common/autoptr.h"
#include "common/bytes.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

constexpr std::size_t kRounds = FeistelTables::kRounds;

using BigNumber = SimpleAutoPtr<BIGNUM, BN_free>;

// Big-number arithmetic fails only for want of memory.
void Require(bool done) {
  if (!done) throw std::bad_alloc();
}

// factor * arctan(1 / x) in fixed point, by the series 1/x - 1/(3 x^3) + 1/(5 x^5) - ...
BigNumber ScaledArcCotangent(BN_ULONG factor, BN_ULONG x, int fractionBits) {
  BigNumber sum(BN_new());
  const BigNumber power(BN_new());
  const BigNumber term(BN_new());
  Require(sum && power && term && BN_set_word(power.get(), factor * x) &&
          BN_lshift(power.get(), power.get(), fractionBits));
  const auto divide = [](const BigNumber& number, BN_ULONG divisor) {
    Require(BN_div_word(number.get(), divisor) < divisor);
  };
  for (BN_ULONG odd = 1; !BN_is_zero(power.get()); odd += 2) {
    divide(power, x * x);
    Require(BN_copy(term.get(), power.get()));
    divide(term, odd);
    Require((odd % 4 == 1 ? BN_add : BN_sub)(sum.get(), sum.get(), term.get()));
  }
  return sum;
}

// The first bytes of the fraction of pi = 16 arctan(1/5) - 4 arctan(1/239).
std::string PiFraction(std::size_t size) {
  constexpr std::size_t kGuardBytes = 8;  // They take the rounding errors of all the terms.
  const auto fractionBits = static_cast<int>(8 * (size + kGuardBytes));
  const BigNumber pi = ScaledArcCotangent(16, 5, fractionBits);
  Require(BN_sub(pi.get(), pi.get(), ScaledArcCotangent(4, 239, fractionBits).get()));
  std::string digits(BN_num_bytes(pi.get()), '\0');
  BN_bn2bin(pi.get(), AsWritableBytes(digits));
  return digits.substr(1, size);
}

// Too slow to make as the library loads (see NeverDestroyed). A once flag, unlike a static, starts
// over in a child forked while another thread makes them, so that the child never waits for them.
const FeistelTables& StartingTables() {
  static constinit FeistelTables tables{};
  static constinit std::once_flag made;
  std::call_once(made, [] {
    tables = FeistelTables::From([digits = PiFraction(sizeof(FeistelTables))](std::size_t index) {
      return ReadBigEndian<DWORD>(digits, index * sizeof(DWORD));
    });
  });
  return tables;
}

DWORD F(const FeistelTables& tables, DWORD x) {
  return ((tables.Substitute(0, x) + tables.Substitute(1, x)) ^ tables.Substitute(2, x)) +
         tables.Substitute(3, x);
}

// Deciphering is enciphering with the subkeys in reverse order.
template <bool kReverse>
Block RunRounds(const FeistelTables& tables, Block block) {
  const auto subkey = [&](std::size_t i) { return tables.p[kReverse ? kRounds + 1 - i : i]; };
  for (std::size_t round = 0; round < kRounds; ++round) {
    const DWORD mixed = block.first ^ subkey(round);
    block = {block.second ^ F(tables, mixed), mixed};
  }
  return {block.second ^ subkey(kRounds + 1), block.first ^ subkey(kRounds)};
}

Block Load(BlowfishBlock bytes) {
  const std::string_view stored(bytes.data(), bytes.size());
  return {ReadBigEndian<DWORD>(stored), ReadBigEndian<DWORD>(stored, 4)};
}

void Store(Block block, BlowfishBlock bytes) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>(block.first >> (24 - 8 * i));
    bytes[i + 4] = static_cast<char>(block.second >> (24 - 8 * i));
  }
}

}  // namespace

BlowfishContext BlowfishSetKey(std::string_view key, DWORD mask) {
  if (key.empty()) Raise(VORN_E_INVALID_ARGUMENT);
  BlowfishContext context = StartingTables();
  for (std::size_t i = 0; i < context.s.size(); i += FeistelTables::kBoxSize) context.s[i] &= mask;

  std::string cycled(key);
  while (cycled.size() < sizeof(context.p)) cycled += key;
  for (std::size_t i = 0; i < context.p.size(); ++i) {
    context.p[i] ^= ReadBigEndian<DWORD>(cycled, i * sizeof(DWORD));
  }
  context.Expand(RunRounds<false>);
  return context;
}

void BlowfishEncryptBlock(const BlowfishContext& context, BlowfishBlock block) {
  Store(RunRounds<false>(context, Load(block)), block);
}

void BlowfishDecryptBlock(const BlowfishContext& context, BlowfishBlock block) {
  Store(RunRounds<true>(context, Load(block)), block);
}

}  // namespace ZazeDovo::Engine::Crypto
