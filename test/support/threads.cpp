#include "support/threads.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/sanitizers.h"
#include "common/threadstack.h"
#include "ree/largestack.h"

#ifdef __SANITIZE_THREAD__
// Children that RunInChild makes start threads, as hosts' children do. Visible, since the
// sanitizer's run time looks for it among the program's dynamic symbols.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "die_after_fork=0";
}
#endif

namespace ZazeDovo::Engine {
namespace {

#ifdef __SANITIZE_ADDRESS__  // Its red zones make every frame several times as large.
constexpr std::size_t kSmallStackSize = std::size_t{1024} << 10;
#elif defined(__SANITIZE_THREAD__)  // It keeps its own state of a thread on that thread's stack.
constexpr std::size_t kSmallStackSize = std::size_t{2048} << 10;
#else
constexpr std::size_t kSmallStackSize = std::size_t{256} << 10;
#endif

// Exactly that size, where glibc could hand a new thread the cached stack of an ended one, up to
// four times as large.
void RunOnThreadWithStack(std::size_t size, const std::function<void()>& body) {
  const RegexEngine::MappedStack stack(size);
  using Task = std::packaged_task<void()>;
  Task task(body);
  const auto run = [](void* argument) -> void* {
    (*static_cast<Task*>(argument))();
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack.Get().data(), size);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, run, &task);
  pthread_attr_destroy(&attributes);
  if (error != 0) Raise(VORN_E_FAIL);
  pthread_join(thread, nullptr);
  task.get_future().get();
}

// ThreadSanitizer keeps its state of a thread, some 770 KiB, in thread-local storage, which glibc
// takes from the top of the thread's stack.
std::size_t SanitizerStateOnStack() {
  if (!kThreadSanitizer) return 0;
  static const std::size_t size = [] {
    constexpr std::size_t kProbeSize = std::size_t{4} << 20;
    std::size_t left = 0;
    RunOnThreadWithStack(kProbeSize, [&] { left = StackLeft().value(); });
    return kProbeSize - left;
  }();
  return size;
}

}  // namespace

void RunOnSmallStack(const std::function<void()>& body) {
  RunOnThreadWithStack(kSmallStackSize, body);
}

void RunOnStack(std::size_t size, const std::function<void()>& body) {
  RunOnThreadWithStack(size + SanitizerStateOnStack(), body);
}

void RunOnStackOfTheHost(std::size_t size, const std::function<void()>& body) {
  const RegexEngine::MappedStack stack(size);
  std::packaged_task<void()> task(body);
  RegexEngine::RunOnStack(stack.Get(), [&] { task(); });
  task.get_future().get();
}

namespace {

// A child process, since a stack that is too small crashes.
bool RunsOnStack(std::size_t size, const std::function<bool()>& body) {
  std::fflush(nullptr);  // Or the child may write out again what the parent has buffered.
  const pid_t child = fork();
  if (child < 0) Raise(VORN_E_FAIL);
  if (child == 0) {
    bool succeeded = false;
    try {
      RunOnStack(size, [&] { succeeded = body(); });
    } catch (...) {
    }
    _exit(succeeded ? 0 : 1);
  }
  const std::optional<int> status = WaitForChild(child);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

std::optional<std::size_t> SmallestStackFor(const std::function<bool()>& body,
                                            std::size_t largest) {
  constexpr std::size_t kStep = std::size_t{4} << 10;
  if (!RunsOnStack(largest, body)) return std::nullopt;
  std::size_t tooSmall = kStep * 4;  // Below what pthread_create takes.
  std::size_t fits = largest;
  while (fits - tooSmall > kStep) {
    const std::size_t middle = (tooSmall + fits) / 2 / kStep * kStep;
    (RunsOnStack(middle, body) ? fits : tooSmall) = middle;
  }
  return fits;
}

ChildEnd RunInChild(const std::function<bool()>& body, std::chrono::milliseconds limit) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) Raise(VORN_E_FAIL);
  if (child == 0) {
    bool succeeded = false;
    try {
      succeeded = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(succeeded ? 0 : 1);
  }
  const std::optional<int> status = WaitForChild(child, limit);
  if (!status) return ChildEnd::Hung;
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? ChildEnd::Succeeded : ChildEnd::Failed;
}

std::optional<int> WaitForChild(pid_t child, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == child) return status;
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  return std::nullopt;
}

bool WithoutNewThreads(const std::function<bool()>& body) {
  pthread_attr_t saved;
  pthread_attr_t huge;
  if (pthread_getattr_default_np(&saved) != 0 || pthread_attr_init(&huge) != 0) Raise(VORN_E_FAIL);
  const std::size_t page = 4096;
  pthread_attr_setstacksize(&huge, std::numeric_limits<std::size_t>::max() / page * page);
  pthread_setattr_default_np(&huge);
  pthread_attr_destroy(&huge);
  const struct Restore {
    pthread_attr_t& saved;
    ~Restore() {
      pthread_setattr_default_np(&saved);
      pthread_attr_destroy(&saved);
    }
  } restore{saved};
  try {
    std::jthread([] {});
  } catch (const std::system_error&) {
    return body();
  }
  Raise(VORN_E_UNEXPECTED);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitUntilAsleep(pid_t thread, std::chrono::milliseconds limit) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
  return WaitUntil(
      [&] {
        std::ifstream file(path);
        std::string stat;
        std::getline(file, stat);
        // The state follows the name, which is in parentheses and may hold any character.
        const std::size_t nameEnd = stat.rfind(')');
        return nameEnd != std::string::npos && stat.compare(nameEnd, 3, ") S") == 0;
      },
      limit);
}

bool Appears(const std::string& path) {
  return WaitUntil([&] { return std::filesystem::exists(path); }, kTestWait);
}

// It looks once a millisecond of processor time, and allocates nothing in between: a look
// allocates, and under AddressSanitizer a fork that comes while a thread is in the allocator leaves
// the child its lock.
std::string LuaWaitForFile(const std::string& path) {
  return "local deadline = os.time() + " + std::to_string(kTestWait.count()) +
         "\nrepeat\n"
         "  local pause = os.clock() + 0.001\n"
         "  repeat until os.clock() >= pause\n"
         "until io.open(" +
         path + ") or os.time() > deadline\n";
}

void StartUnjoinedThread(std::function<void()> body) {
  constexpr std::size_t kLargerThanAnyCachedStack = std::size_t{64} << 20;
  auto task = std::make_unique<std::function<void()>>(std::move(body));
  const auto run = [](void* argument) -> void* {
    (*std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(argument)))();
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kLargerThanAnyCachedStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, run, task.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) Raise(VORN_E_FAIL);
  task.release();
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (int number = 0; number < count; ++number) threads.emplace_back(body, number);
}

}  // namespace ZazeDovo::Engine
