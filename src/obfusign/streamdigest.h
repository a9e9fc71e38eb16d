#pragma once

#include <ios>
#include <limits>
#include <string>

namespace ZazeDovo::Engine::Obfusign {

// The SHA-1 digest of the stream from its position to its end, or of `limit` bytes if there are
// that many. Raises VORN_E_CRYPTO_IO when the stream goes bad.
std::string DigestStream(std::istream& in,
                         std::streamsize limit = std::numeric_limits<std::streamsize>::max());

}  // namespace ZazeDovo::Engine::Obfusign
