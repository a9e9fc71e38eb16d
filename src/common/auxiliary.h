#pragma once

#include <ctime>
#include <string>

namespace ZazeDovo::Engine::Common::Util {

class Auxiliary final {
 public:
  Auxiliary() = delete;

  // Seconds since 1970 of a UTC time such as "2011-11-10 12:56:41". A text that is no time throws
  // a standard exception; the time -1 and one beyond signed 32 bits raise VORN_E_UNEXPECTED.
  static std::time_t ConvertStringToDateTime(const std::string& text);
};

}  // namespace ZazeDovo::Engine::Common::Util
