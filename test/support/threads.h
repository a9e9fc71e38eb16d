#pragma once

#include <functional>

namespace ZazeDovo::Engine {

// Runs `body` on a thread with a stack of 256 KiB, as frugal hosts have them. Passes on what it
// throws.
void RunOnSmallStack(const std::function<void()>& body);

// Runs `body` on that many threads at once, each with its own number, and waits for them.
void RunOnThreads(int count, const std::function<void(int)>& body);

}  // namespace ZazeDovo::Engine
