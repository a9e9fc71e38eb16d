#include "support/threads.h"

#include <pthread.h>

#include <future>
#include <thread>
#include <vector>

#include "common/error.h"

namespace ZazeDovo::Engine {
namespace {

#ifdef __SANITIZE_ADDRESS__  // Its red zones make every frame several times as large.
constexpr std::size_t kSmallStackSize = std::size_t{1024} << 10;
#elif defined(__SANITIZE_THREAD__)  // It keeps its own state of a thread on that thread's stack.
constexpr std::size_t kSmallStackSize = std::size_t{2048} << 10;
#else
constexpr std::size_t kSmallStackSize = std::size_t{256} << 10;
#endif

}  // namespace

void RunOnSmallStack(const std::function<void()>& body) {
  using Task = std::packaged_task<void()>;
  Task task(body);
  const auto run = [](void* argument) -> void* {
    (*static_cast<Task*>(argument))();
    return nullptr;
  };
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSmallStackSize);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, run, &task);
  pthread_attr_destroy(&attributes);
  if (error != 0) Raise(VORN_E_FAIL);
  pthread_join(thread, nullptr);
  task.get_future().get();
}

void RunOnThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (int number = 0; number < count; ++number) threads.emplace_back(body, number);
}

}  // namespace ZazeDovo::Engine
