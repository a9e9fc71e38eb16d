#include "common/auxiliary.h"

#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/time_parsers.hpp>
#include <chrono>
#include <cstdint>
#include <utility>

#include "common/error.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

// As timegm, without the C library's zone lock, which a fork does not reset, and in 64 bits where
// time_t has 32.
std::int64_t SecondsSinceEpoch(const std::tm& calendar) {
  using namespace std::chrono;
  const sys_days date(year(calendar.tm_year + 1900) / (calendar.tm_mon + 1) / calendar.tm_mday);
  const sys_seconds time =
      date + hours(calendar.tm_hour) + minutes(calendar.tm_min) + seconds(calendar.tm_sec);
  return time.time_since_epoch().count();
}

// Boost keeps the month names in a static of its own, made on the first date that names its
// month: made with the library (see NeverDestroyed).
[[maybe_unused]] const unsigned short monthNamesAtLoad =
    boost::date_time::month_str_to_ushort<boost::gregorian::greg_month>("jan");

}  // namespace

std::time_t Auxiliary::ConvertStringToDateTime(const std::string& text) {
  const std::tm calendar = boost::posix_time::to_tm(boost::posix_time::time_from_string(text));
  const std::int64_t seconds = SecondsSinceEpoch(calendar);
  // -1 is what timegm gives for a time that it cannot tell.
  if (seconds == -1 || !std::in_range<std::int32_t>(seconds)) Raise(VORN_E_UNEXPECTED);
  return static_cast<std::time_t>(seconds);
}

}  // namespace ZazeDovo::Engine::Common::Util
