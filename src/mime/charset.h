#pragma once

#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Mime {

// Converts from the named character set as iconv does. Each invalid or cut-off byte gives one "?";
// under an unknown name, so does every byte above 0x7F. The name ends at its first NUL. A text of
// 2^31 bytes or more throws boost::numeric::positive_overflow.
std::string ConvertToUtf8(std::string_view text, std::string_view charset);

}  // namespace ZazeDovo::Engine::Mime
