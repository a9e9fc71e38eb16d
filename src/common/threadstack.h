#pragma once

#include <cstddef>
#include <optional>

namespace ZazeDovo::Engine {

// The bytes of the calling thread's stack that lie below the caller's frame. Nothing when that
// cannot be told: the system does not report the thread's stack, or the caller runs on a stack
// that the thread has switched to. Cheap after the first call on a thread.
std::optional<std::size_t> StackLeft();

}  // namespace ZazeDovo::Engine
