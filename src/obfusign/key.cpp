#include "obfusign/key.h"

#include "common/fileutils.h"
#include "common/preferenceset.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Obfusign {

std::string ReadKeyFile(const std::string& path) {
  auto bytes = FileUtils::ReadFile(path);
  if (!bytes) {
    VORN_TRACE("Cannot read the key file ", path);
    Raise(VORN_E_CRYPTO_IO);
  }
  return std::move(*bytes);
}

std::string ReadConfiguredKeyFile(std::string_view setting) {
  const auto path = Common::Config::GetConfigText(setting);
  if (!path) {
    VORN_TRACE("The configuration has no ", setting);
    Raise(VORN_E_CRYPTO_IO);
  }
  return ReadKeyFile(*path);
}

}  // namespace ZazeDovo::Engine::Obfusign
