#pragma once

#include <functional>

namespace ZazeDovo::Engine::RegexEngine {

// Runs `work` on the calling thread, but on a stack of 64 MiB that is mapped for this call.
// `work` must not throw. Throws std::bad_alloc when there is no room for the stack.
void RunOnLargeStack(const std::function<void()>& work);

}  // namespace ZazeDovo::Engine::RegexEngine
