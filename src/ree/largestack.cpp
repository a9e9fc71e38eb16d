#include "ree/largestack.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <new>

#include "common/neverdestroyed.h"
#include "common/sanitizers.h"
#include "common/threadowned.h"

#if defined(__SANITIZE_ADDRESS__) || VORN_CLANG_FEATURE(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define VORN_SWITCHES_FOR_ADDRESS_SANITIZER
#endif

namespace ZazeDovo::Engine::RegexEngine {
namespace {

constexpr std::size_t kLargeStackSize = std::size_t{64} << 20;

// AddressSanitizer must hear of each switch, or it takes the frames on one stack for an overflow of
// the other.
#ifdef VORN_SWITCHES_FOR_ADDRESS_SANITIZER
void StartSwitch(void** fakeStack, const void* bottom, std::size_t size) {
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void FinishSwitch(void* fakeStack, const void** bottom, std::size_t* size) {
  __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
}
#else
void StartSwitch(void**, const void*, std::size_t) {}
void FinishSwitch(void*, const void**, std::size_t*) {}
#endif

// makecontext can pass nothing but integers.
thread_local const std::function<void()>* pendingWork = nullptr;

void RunPendingWork() {
  const std::function<void()>& work = *pendingWork;
  const void* callersBottom = nullptr;
  std::size_t callersSize = 0;
  FinishSwitch(nullptr, &callersBottom, &callersSize);
  work();
  StartSwitch(nullptr, callersBottom, callersSize);  // This stack's last switch.
}

// Mapping a stack for each call would cost more than most searches.
const Common::ThreadOwned<MappedStack>& GetSpareStacks() {
  static const NeverDestroyed<Common::ThreadOwned<MappedStack>> stacks;
  return *stacks;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const auto& spareStacksAtLoad = GetSpareStacks();

}  // namespace

MappedStack::MappedStack(std::size_t size) : m_size(size) {
  void* start = mmap(nullptr, kGuardSize + size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  m_mapping = {static_cast<char*>(start), Unmap{kGuardSize + size}};
  if (mprotect(start, kGuardSize, PROT_NONE) != 0) throw std::bad_alloc();
}

void MappedStack::Unmap::operator()(char* mapping) const { munmap(mapping, size); }

void RunOnLargeStack(const std::function<void()>& work) {
  const MappedStack stack(kLargeStackSize);
  RunOnStack(stack.Get(), work);
}

// A host may still scan in a key destructor that runs after the one that freed the thread's spare
// stack.
void RunOnSpareStack(const std::function<void()>& work) {
  const MappedStack* stack = GetSpareStacks().Get(kSpareStackSize);
  if (!stack) return RunOnLargeStack(work);
  RunOnStack(stack->Get(), work);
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
  void* volatile fakeStack = nullptr;
  getcontext(&caller);  // Returns a second time when the work is done.
  if (!started) {
    started = true;
    void* callersFakeStack = nullptr;
    StartSwitch(&callersFakeStack, stack.data(), stack.size());
    fakeStack = callersFakeStack;
    setcontext(&callee);
  }
  FinishSwitch(fakeStack, nullptr, nullptr);
  pendingWork = outerWork;
}

}  // namespace ZazeDovo::Engine::RegexEngine
