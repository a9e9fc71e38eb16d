#include "common/clibrary.h"

#include <clocale>
#include <mutex>

#include "common/neverdestroyed.h"

namespace ZazeDovo::Engine::Common {
namespace {

constexpr std::time_t kQuarterHour = 15 * 60;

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

// Zones change their offsets only as a quarter hour begins.
void ReadIfDue(Zone& zone, std::time_t now) {
  if (now / kQuarterHour == zone.quarter) return;
  tzset();
  std::tm local{};
  zone.offset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
  zone.quarter = now / kQuarterHour;
}

}  // namespace

Threads::ForkSafeMutex& GetCLibraryMutex() { return GetZone().mutex; }

void ReadZoneIfDue(std::time_t now) { ReadIfDue(GetZone(), now); }

long GetZoneOffset(std::time_t now) {
  Zone& zone = GetZone();
  const std::scoped_lock lock(zone.mutex);
  ReadIfDue(zone, now);
  return zone.offset;
}

void SetLocaleFromEnvironment() {
  const std::scoped_lock lock(GetCLibraryMutex());
  std::setlocale(LC_ALL, "");
}

}  // namespace ZazeDovo::Engine::Common
