#include "common/auxiliary.h"

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/time_parsers.hpp>
#include <cstdint>
#include <utility>

#include "common/error.h"

namespace ZazeDovo::Engine::Common::Util {

std::time_t Auxiliary::ConvertStringToDateTime(const std::string& text) {
  std::tm calendar = boost::posix_time::to_tm(boost::posix_time::time_from_string(text));
  const std::time_t seconds = timegm(&calendar);
  if (seconds == -1 || !std::in_range<std::int32_t>(seconds)) Raise(VORN_E_UNEXPECTED);
  return seconds;
}

}  // namespace ZazeDovo::Engine::Common::Util
