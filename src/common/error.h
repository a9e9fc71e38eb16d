#pragma once

#include <cxxabi.h>

#include <stdexcept>
#include <utility>

#include "common/debuginfo.h"
#include "vorncore/result.h"

namespace ZazeDovo::Engine::Common::Error {

// The engine's one exception: a result code and the place that raised it.
class VornResultException final : public std::runtime_error {
 public:
  VornResultException(vorn_result code, const DebugInfo& site);

  vorn_result GetResult() const { return m_info.code; }
  const vorn_result_info& GetInfo() const { return m_info; }

 private:
  vorn_result_info m_info;
};

// Traces the code and throws it as a VornResultException.
[[noreturn]] void Raise(vorn_result code, const DebugInfo& site = DebugInfo::Here());

// Traces a failed pointer verification and raises VORN_E_POINTER.
[[noreturn]] void RaiseNullPointer(const DebugInfo& site = DebugInfo::Here());

// Passes on a raw or smart pointer that is not null: VerifyPointer(parent)->GetName().
template <class Pointer>
Pointer VerifyPointer(Pointer&& pointer, const DebugInfo& site = DebugInfo::Here()) {
  if (!pointer) RaiseNullPointer(site);
  return std::forward<Pointer>(pointer);
}

// Traces the exception that is being handled. Call it only inside a handler.
void TraceCurrentException(const DebugInfo& site = DebugInfo::Here()) noexcept;

// Runs `body` and gives its result. An exception is handed to `onFailure`, which runs inside the
// handler and gives the result instead; but the unwinding of a thread that ends in pthread_exit or
// pthread_cancel passes on, releasing what the frames hold, so that the thread ends. Swallowing it
// would abort the process.
//
// The run time gives that handler no object to bind to, which the undefined-behaviour sanitizer
// takes for a null reference; it would also check the binding in every caller that inlines this.
// Clang knows no_sanitize only in this spelling.
template <class Body, class OnFailure>
__attribute__((noinline, no_sanitize("null"))) decltype(auto) CatchAll(Body&& body,
                                                                       OnFailure&& onFailure) {
  try {
    return body();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return onFailure();
  }
}

// Runs `body` and gives its result; an exception is traced, unless its thread is ending (see
// CatchAll), and passed on.
template <class Body>
decltype(auto) TraceAndRethrow(Body&& body, const DebugInfo& site = DebugInfo::Here()) {
  return CatchAll(body, [&]() -> decltype(body()) {
    TraceCurrentException(site);
    throw;
  });
}

// Runs `body`; an exception is traced and dropped, unless its thread is ending (see CatchAll).
// Tells whether the body ran to its end.
template <class Body>
bool TraceAndGoOn(Body&& body, const DebugInfo& site = DebugInfo::Here()) {
  return CatchAll(
      [&] {
        body();
        return true;
      },
      [&] {
        TraceCurrentException(site);
        return false;
      });
}

}  // namespace ZazeDovo::Engine::Common::Error

namespace ZazeDovo::Engine {
using Common::Error::CatchAll;
using Common::Error::Raise;
using Common::Error::RaiseNullPointer;
using Common::Error::TraceAndGoOn;
using Common::Error::TraceAndRethrow;
using Common::Error::TraceCurrentException;
using Common::Error::VerifyPointer;
using Common::Error::VornResultException;
}  // namespace ZazeDovo::Engine
