#include "crypto/kibblowfish.h"

#include <openssl/crypto.h>

#include <cstring>

#include "common/bytes.h"
#include "common/sha1.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

constexpr std::size_t kRounds = FeistelTables::kRounds;

// Constants of the file format: files hidden under other tables cannot be shown.
const FeistelTables& StartingTables() {
  static const FeistelTables tables = FeistelTables::From([](std::size_t index) {
    return ReadLittleEndian<DWORD>(Sha1("table " + std::to_string(index)).GetBytes());
  });
  return tables;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const FeistelTables& tablesAtLoad = StartingTables();

DWORD Round(const FeistelTables& tables, std::size_t round, DWORD half) {
  const DWORD x = half ^ tables.p[round];
  return (tables.Substitute(0, x) + tables.Substitute(1, x)) ^
         (tables.Substitute(2, x) + tables.Substitute(3, x));
}

Block operator^(Block a, Block b) { return {a.first ^ b.first, a.second ^ b.second}; }

Block Whitening(const FeistelTables& tables) { return {tables.p[kRounds + 1], tables.p[kRounds]}; }

Block EncryptBlock(const FeistelTables& tables, Block block) {
  for (std::size_t round = 0; round < kRounds; round += 2) {
    block.second ^= Round(tables, round, block.first);
    block.first ^= Round(tables, round + 1, block.second);
  }
  return block ^ Whitening(tables);
}

Block DecryptBlock(const FeistelTables& tables, Block block) {
  block = block ^ Whitening(tables);
  for (std::size_t round = kRounds; round > 0; round -= 2) {
    block.first ^= Round(tables, round - 1, block.second);
    block.second ^= Round(tables, round - 2, block.first);
  }
  return block;
}

template <class Transform>
bool TransformBlocks(std::span<char> bytes, Transform transform) {
  static_assert(sizeof(Block) == CKIBBlowfish::kBlockSize);
  if (bytes.size() % sizeof(Block) != 0) return false;
  for (std::size_t offset = 0; offset < bytes.size(); offset += sizeof(Block)) {
    const std::string_view stored(&bytes[offset], sizeof(Block));
    const Block block =
        transform({ReadLittleEndian<DWORD>(stored), ReadLittleEndian<DWORD>(stored, 4)});
    std::memcpy(&bytes[offset], &block, sizeof(Block));
  }
  return true;
}

}  // namespace

CKIBBlowfish::CKIBBlowfish(Mode mode, std::string_view key)
    : m_tables(StartingTables()), m_mode(mode) {
  SetKey(key);
}

CKIBBlowfish::~CKIBBlowfish() { OPENSSL_cleanse(&m_tables, sizeof(m_tables)); }

void CKIBBlowfish::SetKey(std::string_view key) {
  if (key.empty() || key.size() % sizeof(DWORD) != 0) Raise(VORN_E_INVALID_ARGUMENT);
  for (std::size_t i = 0; i < m_tables.p.size(); ++i) {
    m_tables.p[i] ^= ReadLittleEndian<DWORD>(key, i * sizeof(DWORD) % key.size());
  }
  m_tables.Expand(EncryptBlock);
}

bool CKIBBlowfish::Encrypt(std::span<char> bytes) {
  return TransformBlocks(bytes, [this](Block plain) {
    const Block cipher = EncryptBlock(m_tables, plain ^ m_chain);
    if (m_mode == Mode::Cbc) m_chain = cipher;
    return cipher;
  });
}

bool CKIBBlowfish::Decrypt(std::span<char> bytes) {
  return TransformBlocks(bytes, [this](Block cipher) {
    const Block plain = DecryptBlock(m_tables, cipher) ^ m_chain;
    if (m_mode == Mode::Cbc) m_chain = cipher;
    return plain;
  });
}

}  // namespace ZazeDovo::Engine::Crypto
