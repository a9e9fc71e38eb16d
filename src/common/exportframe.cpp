#include "common/exportframe.h"

#include "common/error.h"
#include "common/forksafety.h"

namespace ZazeDovo::Engine::Common::Error {
namespace {

vorn_result_info FromUnknownPlace(vorn_result code) {
  return {code, "Unknown file", -1, "Unknown function"};
}

}  // namespace

vorn_result_info DescribeCurrentException(const DebugInfo& site) noexcept {
  TraceCurrentException(site);
  try {
    throw;
  } catch (const VornResultException& error) {
    return error.GetInfo();
  } catch (const std::exception&) {
    return FromUnknownPlace(VORN_E_STD_EXCEPTION);
  } catch (...) {
    return FromUnknownPlace(VORN_E_UNKNOWN_EXCEPTION);
  }
}

bool RefusedInForkHandlers(vorn_result_info& outcome, const DebugInfo& site) noexcept {
  if (!Threads::InForkHandlers()) return false;
  outcome = {VORN_E_UNEXPECTED, site.file, site.line, site.function};
  return true;
}

}  // namespace ZazeDovo::Engine::Common::Error
