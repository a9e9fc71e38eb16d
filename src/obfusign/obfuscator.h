#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "obfusign/obfuscatorkey.h"

namespace ZazeDovo::Engine::Obfusign {

// A hidden file is the plain length (32 bits, little-endian), the zero-padded content enciphered
// in CBC mode and, if the writer embedded one, a key check. Nothing in the file says whether it
// did. The key check is the key itself and the content has no checksum, so hiding gives neither
// secrecy nor integrity.
class Obfuscator final {
 public:
  Obfuscator() = delete;

  // Raises VORN_E_CRYPTO_IO for empty input and when a stream fails; input of 2 GiB or more is a
  // range error. After a failure, discard the output.
  static void Hide(std::istream& in, std::ostream& out, bool embedKeyCheck,
                   const ObfuscatorKey& key);
  static std::string Hide(std::string_view plain, bool embedKeyCheck, const ObfuscatorKey& key);

  // Ignores whatever follows the hidden file. Raises VORN_E_CRYPTO_IO when it is cut short, its
  // length is below 1 (-7 to -1 is a range error) or a stream fails, and VORN_E_UNEXPECTED when
  // the key check differs. After a failure, discard the output.
  static void Show(std::istream& in, std::ostream& out, bool embedKeyCheck,
                   const ObfuscatorKey& key);
  static std::string Show(std::string_view hidden, bool embedKeyCheck, const ObfuscatorKey& key);
};

}  // namespace ZazeDovo::Engine::Obfusign
