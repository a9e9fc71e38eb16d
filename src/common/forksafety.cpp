#include "common/forksafety.h"

#include <pthread.h>

#include <array>
#include <new>
#include <vector>

#include "common/neverdestroyed.h"

namespace ZazeDovo::Engine::Threads {
namespace {

constinit thread_local bool t_inForkHandlers = false;

}  // namespace

bool InForkHandlers() { return t_inForkHandlers; }

// The live handlers of each kind, in the order in which they were registered. The registry's own
// mutex is held from Prepare to Parent or Child, so that no handler goes away during a fork.
struct ForkHandlerList {
  using Kind = ForkHandler::Kind;

  std::mutex mutex;
  std::array<ForkHandler*, 3> first{};
  std::array<ForkHandler*, 3> last{};

  static ForkHandlerList& Get() {
    static const NeverDestroyed<ForkHandlerList> list;
    return *list;
  }

  void Add(ForkHandler& handler) {
    const auto kind = static_cast<std::size_t>(handler.m_kind);
    handler.m_previous = last[kind];
    handler.m_next = nullptr;
    (last[kind] ? last[kind]->m_next : first[kind]) = &handler;
    last[kind] = &handler;
  }

  void Remove(ForkHandler& handler) {
    const auto kind = static_cast<std::size_t>(handler.m_kind);
    (handler.m_previous ? handler.m_previous->m_next : first[kind]) = handler.m_next;
    (handler.m_next ? handler.m_next->m_previous : last[kind]) = handler.m_previous;
  }

  template <class Call>
  void Forward(Kind kind, Call call) {
    for (ForkHandler* handler = first[static_cast<std::size_t>(kind)]; handler;
         handler = handler->m_next) {
      call(*handler);
    }
  }

  template <class Call>
  void Backward(Kind kind, Call call) {
    for (ForkHandler* handler = last[static_cast<std::size_t>(kind)]; handler;
         handler = handler->m_previous) {
      call(*handler);
    }
  }

  static void OnPrepare() {
    ForkHandlerList& list = Get();
    list.mutex.lock();
    t_inForkHandlers = true;
    list.Forward(Kind::Outer, [](ForkHandler& handler) { handler.Prepare(); });
    list.Forward(Kind::Inner, [](ForkHandler& handler) { handler.Prepare(); });
  }

  static void OnParent() {
    ForkHandlerList& list = Get();
    list.Backward(Kind::Inner, [](ForkHandler& handler) { handler.Parent(); });
    list.Backward(Kind::Outer, [](ForkHandler& handler) { handler.Parent(); });
    list.mutex.unlock();
    t_inForkHandlers = false;
  }

  static void OnChild() {
    ForkHandlerList& list = Get();
    list.Backward(Kind::Inner, [](ForkHandler& handler) { handler.Child(); });
    list.Backward(Kind::Outer, [](ForkHandler& handler) { handler.Child(); });
    list.Forward(Kind::Cleanup, [](ForkHandler& handler) { handler.Child(); });
    list.mutex.unlock();
    t_inForkHandlers = false;
  }
};

// Registered once, before the first handler can be needed. Handlers registered after a fork has
// been prepared wait for it to end.
bool ForkHandlersInstalled() {
  static const bool installed =
      pthread_atfork(ForkHandlerList::OnPrepare, ForkHandlerList::OnParent,
                     ForkHandlerList::OnChild) == 0;
  return installed;
}

namespace {

std::vector<std::shared_ptr<const void>>& GetKeptInChild() {
  static const NeverDestroyed<std::vector<std::shared_ptr<const void>>> kept;
  return *kept;
}

// Made with the library (see NeverDestroyed).
[[maybe_unused]] const bool installedAtLoad = ForkHandlersInstalled();
[[maybe_unused]] const ForkHandlerList& listAtLoad = ForkHandlerList::Get();
[[maybe_unused]] const auto& keptAtLoad = GetKeptInChild();

}  // namespace

void ForkHandler::Register(Kind kind) {
  ForkHandlersInstalled();
  ForkHandlerList& list = ForkHandlerList::Get();
  const std::scoped_lock lock(list.mutex);
  m_kind = kind;
  list.Add(*this);
}

void ForkHandler::Unregister() {
  ForkHandlerList& list = ForkHandlerList::Get();
  const std::scoped_lock lock(list.mutex);
  list.Remove(*this);
}

void LongHeldMutex::lock() {
  if (m_owner != std::this_thread::get_id()) {
    m_mutex.lock();
    m_owner = std::this_thread::get_id();
  }
  ++m_depth;
}

bool LongHeldMutex::try_lock() {
  if (m_owner != std::this_thread::get_id()) {
    if (!m_mutex.try_lock()) return false;
    m_owner = std::this_thread::get_id();
  }
  ++m_depth;
  return true;
}

void LongHeldMutex::unlock() {
  if (--m_depth > 0) return;
  m_owner = std::thread::id();
  m_mutex.unlock();
}

// The mutex of a vanished owner is left as it is, not destroyed: that would wait for it.
void LongHeldMutex::Child() {
  if (m_owner == std::this_thread::get_id()) return;
  new (&m_mutex) std::mutex;
  m_owner = std::thread::id();
  m_depth = 0;
}

// Notifying the parent's waiters, or destroying the condition that they wait on, would wait for
// them.
void ForkSafeCondition::Child() {
  KeepInChild(std::exchange(m_condition, std::make_unique<std::condition_variable_any>()));
}

void KeepInChild(std::shared_ptr<const void> object) {
  GetKeptInChild().push_back(std::move(object));
}

}  // namespace ZazeDovo::Engine::Threads
