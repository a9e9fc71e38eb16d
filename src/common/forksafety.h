#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ZazeDovo::Engine::Threads {

// Hosts fork while other threads run: mail filters prefork, and a child may go on scanning. The
// child has only the thread that forked, so a lock that another thread held at that moment would
// stay locked in it for good, and a thread that it waits for would never end. The classes below
// keep the engine's locks usable in such a child.
//
// None of them may be made or destroyed while the thread holds a ForkSafeMutex: a fork that waits
// for that mutex holds their registry.

// Whether the process runs the handlers below at every fork. False only when the system had no room
// to register them; a child may then find any of the locks below held.
bool ForkHandlersInstalled();

// Whether this thread runs the handlers of a fork while the engine's hold its locks: from the
// engine's Prepare to its Parent or Child. A host's own handlers run inside that window when they
// were registered before the engine's, as a host that loads the library at run time does.
bool InForkHandlers();

// Takes part in every fork of the process while it lives. Prepare runs on the forking thread
// before the fork, Parent and Child after it in either process, in the opposite order.
class ForkHandler {
 public:
  ForkHandler(const ForkHandler&) = delete;
  ForkHandler& operator=(const ForkHandler&) = delete;

 protected:
  // Handlers of kind Outer prepare before those of kind Inner, so that a thread that holds an
  // outer lock may still take an inner one while a fork waits. In the child, those of kind Cleanup
  // come last, when every lock is usable again.
  enum class Kind { Outer, Inner, Cleanup };

  ForkHandler() = default;
  ~ForkHandler() = default;

  // Called by the final class at the end of its constructor and at the start of its destructor,
  // so that no fork finds it half made. Unregister waits for a fork in progress.
  void Register(Kind kind);
  void Unregister();

  virtual void Prepare() {}
  virtual void Parent() {}
  virtual void Child() {}

 private:
  friend struct ForkHandlerList;
  ForkHandler* m_previous = nullptr;
  ForkHandler* m_next = nullptr;
  Kind m_kind = Kind::Inner;
};

// A mutex for short critical sections, which never wait for a load, a host's callback or another
// thread. A fork waits until it is free and holds it across, so that it is free in both processes.
// An outer one may be held while an inner one is taken; no two of one kind nest.
class ForkSafeMutex final : private ForkHandler {
 public:
  enum class Nesting { Outer, Inner };

  explicit ForkSafeMutex(Nesting nesting = Nesting::Inner) {
    Register(nesting == Nesting::Outer ? Kind::Outer : Kind::Inner);
  }
  ~ForkSafeMutex() { Unregister(); }

  void lock() { m_mutex.lock(); }
  bool try_lock() { return m_mutex.try_lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  void Prepare() override { m_mutex.lock(); }
  void Parent() override { m_mutex.unlock(); }
  void Child() override { m_mutex.unlock(); }

  std::mutex m_mutex;
};

// A recursive mutex that a thread may hold for long, across a load or a host's callback. A fork
// does not wait for it. In the child it is free, unless the thread that forked held it, which then
// holds it there too.
class LongHeldMutex final : private ForkHandler {
 public:
  LongHeldMutex() { Register(Kind::Inner); }
  ~LongHeldMutex() { Unregister(); }

  void lock();
  bool try_lock();
  void unlock();

 private:
  void Child() override;

  // Not a recursive pthread mutex: that knows its owner by a thread number, which the forking
  // thread does not keep in the child.
  std::mutex m_mutex;
  std::atomic<std::thread::id> m_owner;
  int m_depth = 0;  // The owner's.
};

// A condition for waits on a ForkSafeMutex. In a child it has no waiters: those of the parent are
// forgotten, so that a notification does not wait for them.
class ForkSafeCondition final : private ForkHandler {
 public:
  ForkSafeCondition() { Register(Kind::Inner); }
  ~ForkSafeCondition() { Unregister(); }

  std::condition_variable_any& Get() { return *m_condition; }

 private:
  void Child() override;

  std::unique_ptr<std::condition_variable_any> m_condition =
      std::make_unique<std::condition_variable_any>();
};

// Keeps for the life of a child what it may not destroy, such as the handle of a thread that it
// does not have, whose destructor would wait for that thread: it is neither freed nor lost.
void KeepInChild(std::shared_ptr<const void> object);

// Runs `child` in every child forked while it lives, once the locks above are usable, to forget
// what the parent's other threads left: their handles and the flags that they would have lowered.
class AfterForkInChild final : private ForkHandler {
 public:
  explicit AfterForkInChild(std::function<void()> child) : m_child(std::move(child)) {
    Register(Kind::Cleanup);
  }
  ~AfterForkInChild() { Unregister(); }

 private:
  void Child() override { m_child(); }

  const std::function<void()> m_child;
};

}  // namespace ZazeDovo::Engine::Threads
