#include "ree/largestack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <new>

#include "common/sanitizers.h"

#if defined(__SANITIZE_ADDRESS__) || VORN_CLANG_FEATURE(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define VORN_SWITCHES_FOR_ADDRESS_SANITIZER
#endif

namespace ZazeDovo::Engine::RegexEngine {
namespace {

constexpr std::size_t kLargeStackSize = std::size_t{64} << 20;

// Mapping a stack for each call would cost more than most searches. A key's destructor frees the
// thread's stack, not a thread_local one: glibc runs those before the key destructors, in which a
// host may still scan.
class SpareStacks final {
 public:
  SpareStacks() {
    if (pthread_key_create(&m_key, Free) != 0) throw std::bad_alloc();
  }
  ~SpareStacks() { pthread_key_delete(m_key); }  // At exit or unload; the threads' stacks stay.
  SpareStacks(const SpareStacks&) = delete;
  SpareStacks& operator=(const SpareStacks&) = delete;

  std::span<char> Get() const {
    auto* stack = static_cast<MappedStack*>(pthread_getspecific(m_key));
    if (!stack) {
      auto made = std::make_unique<MappedStack>(kSpareStackSize);
      if (pthread_setspecific(m_key, made.get()) != 0) throw std::bad_alloc();
      stack = made.release();  // The key owns it now.
    }
    return stack->Get();
  }

 private:
  static void Free(void* stack) { delete static_cast<MappedStack*>(stack); }

  pthread_key_t m_key{};
};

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

void RunOnSpareStack(const std::function<void()>& work) {
  static const SpareStacks stacks;
  RunOnStack(stacks.Get(), work);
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
