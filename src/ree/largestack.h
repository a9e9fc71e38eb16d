#pragma once

#include <functional>
#include <span>

namespace ZazeDovo::Engine::RegexEngine {

// Runs `work` on the calling thread, but on a stack of 64 MiB that is mapped for this call.
// `work` must not throw. Throws std::bad_alloc when there is no room for the stack.
void RunOnLargeStack(const std::function<void()>& work);

// Runs `work` on the calling thread, but on `stack`, which grows down from its end, as a host that
// makes its own stacks with makecontext does. `work` must not throw.
void RunOnStack(std::span<char> stack, const std::function<void()>& work);

}  // namespace ZazeDovo::Engine::RegexEngine
