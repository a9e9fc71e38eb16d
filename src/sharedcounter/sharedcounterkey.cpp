/*
 * Takes the key from the configuration, or falls back to a fixed path and traces that, so a
 * missing setting is no error.
 */
#include "sharedcounter/sharedcounterkey.h"

#include "common/preferenceset.h"

namespace ZazeDovo::Engine::Updater {

std::string SharedCounterKey::Get() {
  if (const auto setting = Common::Config::GetConfigValue("sharedcounterkey")) {
    return std::string(*VerifyPointer(setting->GetIf<QzString>()));
  }
  constexpr const char* kDefaultKey = "/tmp";
  VORN_TRACE("Using default key for Shared Counter", kDefaultKey);
  return kDefaultKey;
}

}  // namespace ZazeDovo::Engine::Updater
