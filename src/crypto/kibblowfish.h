#pragma once

#include <span>
#include <string_view>

#include "crypto/feisteltables.h"

namespace ZazeDovo::Engine::Crypto {

// The cipher of hidden files. It is built like Blowfish, but its tables, round function, use of
// the subkeys and byte order are its own. One object serves one stream in one direction.
class CKIBBlowfish final {
 public:
  static constexpr std::size_t kBlockSize = 8;

  // CBC starts from a zero chaining value, which carries over from one call to the next.
  enum class Mode { Ecb, Cbc };

  // Raises VORN_E_INVALID_ARGUMENT unless the key is one or more whole 32-bit words.
  CKIBBlowfish(Mode mode, std::string_view key);
  ~CKIBBlowfish();
  CKIBBlowfish(const CKIBBlowfish&) = delete;
  CKIBBlowfish& operator=(const CKIBBlowfish&) = delete;

  // In place. False, with nothing changed, unless `bytes` is whole blocks.
  [[nodiscard]] bool Encrypt(std::span<char> bytes);
  [[nodiscard]] bool Decrypt(std::span<char> bytes);

 private:
  void SetKey(std::string_view key);

  FeistelTables m_tables;
  Mode m_mode;
  Block m_chain;  // Stays zero in ECB mode.
};

}  // namespace ZazeDovo::Engine::Crypto
