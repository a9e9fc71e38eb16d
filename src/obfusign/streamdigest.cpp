#include "obfusign/streamdigest.h"

#include <algorithm>
#include <array>
#include <istream>

#include "common/error.h"
#include "crypto/digitalsignature.h"

namespace ZazeDovo::Engine::Obfusign {

std::string DigestStream(std::istream& in, std::streamsize limit) {
  Crypto::CDigitalSignature digest;
  std::array<char, 1024> chunk;
  while (limit > 0 && in.good()) {
    const std::streamsize count =
        in.read(chunk.data(), std::min<std::streamsize>(limit, chunk.size())).gcount();
    digest.UpdateDigest(std::string_view(chunk.data(), count));
    limit -= count;
  }
  if (in.bad()) Raise(VORN_E_CRYPTO_IO);
  return digest.FinalDigest();
}

}  // namespace ZazeDovo::Engine::Obfusign
