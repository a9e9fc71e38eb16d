#pragma once

#include "common/debuginfo.h"

namespace ZazeDovo::Engine::Common {

// The parts of the library that call the host back. A callback may not start or end the part that
// called it: that would wait for the callback's own thread, or pull the part from under the call
// in progress. A call into the other part is no such danger, so each part has a mark of its own.
enum class Caller { Engine, Updater };

// Calls the host's `callback`, unless it is null, with the calling thread marked as inside a
// callback of `caller` until it returns or ends the thread. Callbacks may nest.
template <Caller caller, class Callback, class... Arguments>
void CallHost(Callback callback, Arguments... arguments);

// Whether the calling thread is inside a callback of `caller`.
bool IsInCallbackOf(Caller caller);

// Raises VORN_E_UNEXPECTED, at `site`, on a thread that is inside a callback of `caller`.
void RefuseInCallbackOf(Caller caller, const DebugInfo& site = DebugInfo::Here());

class InHostCallback final {
 public:
  explicit InHostCallback(Caller caller);
  ~InHostCallback();
  InHostCallback(const InHostCallback&) = delete;
  InHostCallback& operator=(const InHostCallback&) = delete;

 private:
  const Caller m_caller;
  const bool m_outer;  // Whether the thread was inside one already.
};

template <Caller caller, class Callback, class... Arguments>
void CallHost(Callback callback, Arguments... arguments) {
  if (!callback) return;
  const InHostCallback inside(caller);
  callback(arguments...);
}

}  // namespace ZazeDovo::Engine::Common

namespace ZazeDovo::Engine {
using Common::Caller;
using Common::CallHost;
using Common::IsInCallbackOf;
using Common::RefuseInCallbackOf;
}  // namespace ZazeDovo::Engine
