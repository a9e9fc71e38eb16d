#pragma once

#include "common/debuginfo.h"
#include "common/error.h"
#include "vorncore/result.h"

namespace ZazeDovo::Engine::Common::Error {

// Traces the exception that is being handled and describes it for the host. Call it only inside a
// handler.
vorn_result_info DescribeCurrentException(const DebugInfo& site) noexcept;

// Whether the thread runs the handlers of a fork while the engine's hold its locks. Any call there
// could wait for a lock that the fork holds, and even a trace line would, so such a call is refused
// with VORN_E_UNEXPECTED, quietly.
bool RefusedInForkHandlers(vorn_result_info& outcome, const DebugInfo& site) noexcept;

// The frame of every exported C function: runs `body` and turns its outcome into the result code
// and, unless `info` is null, the host's record; only the end of the calling thread passes on to
// the host (see CatchAll). A call from the handlers of a fork is refused (see
// RefusedInForkHandlers). The body is handed the export's place, so that the failures of its own
// checks name the export and not a lambda:
//
//   return RunExport(info, VORN_OK, [&](const DebugInfo& site) { VerifyPointer(data, site); });
template <class Body>
vorn_result RunExport(vorn_result_info* info, vorn_result success, Body&& body,
                      const DebugInfo& site = DebugInfo::Here()) {
  vorn_result_info outcome{success, nullptr, 0, nullptr};
  if (!RefusedInForkHandlers(outcome, site)) {
    CatchAll([&] { body(site); }, [&] { outcome = DescribeCurrentException(site); });
  }
  if (info) *info = outcome;
  return outcome.code;
}

}  // namespace ZazeDovo::Engine::Common::Error

namespace ZazeDovo::Engine {
using Common::Error::RunExport;
}
