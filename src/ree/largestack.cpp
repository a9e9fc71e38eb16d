#include "ree/largestack.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <new>

#include "common/autoptr.h"

namespace ZazeDovo::Engine::RegexEngine {
namespace {

constexpr std::size_t kStackSize = std::size_t{64} << 20;
constexpr std::size_t kGuardSize = std::size_t{64} << 10;

void UnmapStack(char* mapping) { munmap(mapping, kGuardSize + kStackSize); }

// The stack grows down, toward the guard at the start of the mapping.
SimpleAutoPtr<char, UnmapStack> MapStack() {
  void* start = mmap(nullptr, kGuardSize + kStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  SimpleAutoPtr<char, UnmapStack> mapping(static_cast<char*>(start));
  if (mprotect(start, kGuardSize, PROT_NONE) != 0) throw std::bad_alloc();
  return mapping;
}

// makecontext can pass nothing but integers.
thread_local const std::function<void()>* pendingWork = nullptr;

void RunPendingWork() { (*pendingWork)(); }

}  // namespace

void RunOnLargeStack(const std::function<void()>& work) {
  const auto mapping = MapStack();
  RunOnStack({mapping.get() + kGuardSize, kStackSize}, work);
}

// Not swapcontext, which AddressSanitizer intercepts and warns about.
void RunOnStack(std::span<char> stack, const std::function<void()>& work) {
  ucontext_t caller{};
  ucontext_t callee{};
  getcontext(&callee);
  callee.uc_stack.ss_sp = stack.data();
  callee.uc_stack.ss_size = stack.size();
  callee.uc_link = &caller;
  makecontext(&callee, RunPendingWork, 0);

  const std::function<void()>* outerWork = pendingWork;
  pendingWork = &work;
  volatile bool started = false;
  getcontext(&caller);  // Returns a second time when the work is done.
  if (!started) {
    started = true;
    setcontext(&callee);
  }
  pendingWork = outerWork;
}

}  // namespace ZazeDovo::Engine::RegexEngine
