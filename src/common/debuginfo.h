#pragma once

#include <source_location>

#include "vorncore/result.h"

namespace ZazeDovo::Engine::Common::Debug {

// A place in the source, and the result code raised there, if any.
struct DebugInfo : vorn_result_info {
  // As a default argument, this is the place of the call.
#ifdef __cpp_lib_source_location
  static constexpr DebugInfo Here(std::source_location site = std::source_location::current()) {
    return {{ 0, site.file_name(), static_cast<int>(site.line()), site.function_name() }};
  }
#else  // Clang 14 gives the function's name without its signature.
  static constexpr DebugInfo Here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                  const char* function = __builtin_FUNCTION()) {
    return {{0, file, line, function}};
  }
#endif
};

}  // namespace ZazeDovo::Engine::Common::Debug

namespace ZazeDovo::Engine {
using Common::Debug::DebugInfo;
}
