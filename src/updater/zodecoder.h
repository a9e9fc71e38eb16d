#pragma once

#include <cstdint>
#include <string_view>

#include "updater/componenterror.h"
#include "updater/zofiles.h"

namespace ZazeDovo::Engine::Mime {
class Entity;
}

namespace ZazeDovo::Engine::Updater {

// Reads an answer of the update server: a multipart whose binary attachments are hidden and signed
// packages. No package is deciphered, or comes out, unless its signature is the publisher's. The
// signature covers nothing else: status, period and names are anybody's word.
class ZoDecoder final {
 public:
  // A part that fails is reported, unless the callback is empty, and the others go on. An answer
  // that fails as a whole raises VORN_E_SERVER_STATUS or VORN_E_SERVER_ANSWER, VORN_E_UPDATE_APPLY
  // when it has more parts than a message is parsed into, or VORN_E_UNEXPECTED for a package
  // without a name.
  ZoDecoder(std::string_view response, const ComponentErrorCallback& onError);

  const ZoFiles& GetZoFiles() const { return m_files; }

  // In seconds; -1 when the server gave none.
  std::int32_t GetUpdatePeriod() const { return m_updatePeriod; }

 private:
  void ExtractUpdate(const Mime::Entity& part, const ComponentErrorCallback& onError);

  ZoFiles m_files;
  std::int32_t m_updatePeriod = -1;
};

}  // namespace ZazeDovo::Engine::Updater
