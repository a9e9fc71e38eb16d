#pragma once

#include <string>

namespace ZazeDovo::Engine::Updater {

class SharedCounterKey final {
 public:
  SharedCounterKey() = delete;

  // The path through which processes find the shared counter: the setting "sharedcounterkey", or
  // "/tmp". A setting that is no text raises VORN_E_POINTER.
  static std::string Get();
};

}  // namespace ZazeDovo::Engine::Updater
