#include "common/clibrary.h"

#include <clocale>
#include <mutex>

#include "common/neverdestroyed.h"

namespace ZazeDovo::Engine::Common {
namespace {

struct Zone {
  Threads::ForkSafeMutex mutex;
  std::time_t quarter = -1;  // The quarter hour since the epoch for which offset holds.
  long offset = 0;
};

Zone& GetZone() {
  static const NeverDestroyed<Zone> zone;
  return *zone;
}

// Made with the library: a ForkSafeMutex may not be made where a thread holds another.
[[maybe_unused]] const Zone& zoneAtLoad = GetZone();

}  // namespace

Threads::ForkSafeMutex& GetCLibraryMutex() { return GetZone().mutex; }

// Zones change their offsets only as a quarter hour begins.
long GetZoneOffset(std::time_t now) {
  constexpr std::time_t kQuarterHour = 15 * 60;
  Zone& zone = GetZone();
  const std::scoped_lock lock(zone.mutex);
  if (now / kQuarterHour != zone.quarter) {
    std::tm local{};
    zone.offset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    zone.quarter = now / kQuarterHour;
  }
  return zone.offset;
}

void SetLocaleFromEnvironment() {
  const std::scoped_lock lock(GetCLibraryMutex());
  std::setlocale(LC_ALL, "");
}

}  // namespace ZazeDovo::Engine::Common
