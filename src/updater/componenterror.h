#pragma once

#include <functional>
#include <string>

#include "vorncore/result.h"

namespace ZazeDovo::Engine::Updater {

// Told of each component that fails, on the calling thread and before the next one is taken up.
// It may remove the component from the index that is being worked on.
using ComponentErrorCallback =
    std::function<void(vorn_result code, const char* message, const std::string& component)>;

}  // namespace ZazeDovo::Engine::Updater
