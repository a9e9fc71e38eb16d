/*
 * Checks that a forked child can use locks and conditions that other threads of the parent were
 * using. Each test sets up the threads, forks through RunInChild and judges by the child's return
 * value. Only the forking thread exists in the child, so a lock held by another thread would never
 * be released there.
 */
#include "common/forksafety.h"

#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Threads {
namespace {

// Another thread holds the lock until it is let go, which it never is in the child.
template <class Mutex>
class HeldByAnotherThread final {
 public:
  explicit HeldByAnotherThread(Mutex& mutex)
      : m_thread([&mutex, go = m_go.get_future(), held = &m_held]() mutable {
          const std::scoped_lock lock(mutex);
          held->set_value();
          go.wait();
        }) {
    // The constructor returns once the lock is taken, so a fork after it is sure to meet a held
    // mutex.
    EXPECT_EQ(m_held.get_future().wait_for(kTestWait), std::future_status::ready)
        << "The other thread never took the lock.";
  }
  ~HeldByAnotherThread() { m_go.set_value(); }

 private:
  std::promise<void> m_held;
  std::promise<void> m_go;
  // Declared last: the promises exist before the thread starts, and it is joined before they are
  // destroyed.
  std::jthread m_thread;
};

TEST(ForkSafety, AChildCanTakeALongHeldMutexThatAnotherThreadHeld) {
  LongHeldMutex mutex;
  const HeldByAnotherThread held(mutex);
  EXPECT_EQ(RunInChild([&] {
              const std::scoped_lock lock(mutex);
              return true;
            }),
            ChildEnd::Succeeded);
}

TEST(ForkSafety, TheForkingThreadKeepsWhatItHeld) {
  LongHeldMutex mutex;
  const std::scoped_lock lock(mutex);
  EXPECT_EQ(RunInChild([&] {
              // Tried from a second thread, because the holder may lock this mutex again, as the
              // next step does.
              const bool othersWait =
                  !std::async(std::launch::async, [&] { return mutex.try_lock(); }).get();
              mutex.lock();
              mutex.unlock();
              return othersWait;
            }),
            ChildEnd::Succeeded);
}

// The fork waits for the short section, and a condition forgets the parent's waiter.
TEST(ForkSafety, AForkWaitsForAShortSectionAndTheChildFindsItFree) {
  ForkSafeMutex mutex;
  ForkSafeCondition condition;
  bool done = false;
  std::jthread waiter([&] {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(condition.Get().wait_for(lock, kTestWait, [&] { return done; }))
        << "The waiter was never woken.";
  });
  std::atomic<pid_t> forker = 0;
  std::promise<void> held;
  std::jthread shortSection([&] {
    const std::scoped_lock lock(mutex);
    held.set_value();
    // Until the fork waits for the section.
    EXPECT_TRUE(WaitUntil([&] { return forker != 0; }, kTestWait));
    // The section ends only when the forking thread sleeps, which shows that the fork is waiting
    // for it.
    EXPECT_TRUE(WaitUntilAsleep(forker, kTestWait));
  });
  ASSERT_EQ(held.get_future().wait_for(kTestWait), std::future_status::ready)
      << "The short section never began.";
  int cleanedUp = 0;
  // Runs on the child's copy of the counter: 1 there, still 0 in the parent at the end.
  const AfterForkInChild cleanup([&] { ++cleanedUp; });
  forker = gettid();
  EXPECT_EQ(RunInChild([&] {
              const std::scoped_lock lock(mutex);
              condition.Get().notify_all();
              return cleanedUp == 1;
            }),
            ChildEnd::Succeeded);
  {
    // Set under the mutex, so that the waiter cannot miss the change between its check and its
    // sleep.
    const std::scoped_lock lock(mutex);
    done = true;
  }
  condition.Get().notify_all();
  EXPECT_EQ(cleanedUp, 0);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Threads
