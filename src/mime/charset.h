#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Mime {

// Converts texts to UTF-8, on one thread at a time. No result depends on an earlier call, but one
// object should serve a whole message: it keeps the character sets that it has met loaded.
class CharsetConverter final {
 public:
  // Converts from the named character set as iconv does. Each invalid or cut-off byte gives one
  // "?"; under an unknown name, so does every byte above 0x7F. The name ends at its first NUL. A
  // text of 2^31 bytes or more throws boost::numeric::positive_overflow.
  std::string ToUtf8(std::string_view text, std::string_view charset);

 private:
  // iconv unloads a character set soon after its last descriptor is closed, and loading takes a
  // hundred times as long as opening. These spent descriptors only stay open to prevent that.
  std::map<std::string, std::shared_ptr<void>> m_keptLoaded;
};

}  // namespace ZazeDovo::Engine::Mime
