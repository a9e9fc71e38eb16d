#pragma once

#include <mutex>

namespace ZazeDovo::Engine::Threads {

// Holds a recursive mutex until the end of the scope.
using ScopedLock = std::unique_lock<std::recursive_mutex>;

}  // namespace ZazeDovo::Engine::Threads
