#include "common/error.h"

#include "common/trace.h"

namespace ZazeDovo::Engine::Common::Error {

VornResultException::VornResultException(vorn_result code, const DebugInfo& site)
    : std::runtime_error("VornResultException"),
      m_info{code, site.file, site.line, site.function} {}

void Raise(vorn_result code, const DebugInfo& site) {
  Trace::WriteText(site, "Throwing vorn_result ", Hex{code});
  throw VornResultException(code, site);
}

void RaiseNullPointer(const DebugInfo& site) {
  Trace::WriteAssert(site, "Pointer verification failed");
  Raise(VORN_E_POINTER, site);
}

void TraceCurrentException(const DebugInfo& site) noexcept {
  if (!Trace::IsEnabled()) return;
  try {
    throw;
  } catch (const VornResultException& error) {
    Trace::WriteText(site, "Unhandled ZazeDovo::Engine::Common::Error::VornResultException: ",
                     Hex{error.GetResult()});
  } catch (const std::exception& error) {
    Trace::WriteText(site, "std::exception: ", error.what());
  } catch (...) {
    Trace::WriteText(site, "Unknown Exception!!!");
  }
}

}  // namespace ZazeDovo::Engine::Common::Error
