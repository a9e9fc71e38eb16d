#include "common/clibrary.h"

#include <atomic>
#include <clocale>
#include <mutex>
#include <utility>

#include "common/neverdestroyed.h"

namespace ZazeDovo::Engine::Common {
namespace {

constexpr std::time_t kQuarterHour = 15 * 60;

// How many threads are marked by ZoneReadsOutsideTheMutex, and whether this one is.
constinit std::atomic<int> s_outside = 0;
constinit thread_local bool t_outside = false;

struct Zone {
  Threads::ForkSafeMutex mutex;
  std::time_t quarter = -1;  // The quarter hour since the epoch for which offset holds.
  long offset = 0;
  bool kept = false;  // In a child that may find the C library's zone lock held for good.
  const Threads::AfterForkInChild afterFork{
      [this] { kept = kept || s_outside > (t_outside ? 1 : 0); }};
};

Zone& GetZone() {
  static const NeverDestroyed<Zone> zone;
  return *zone;
}

// Made with the library: a ForkSafeMutex may not be made where a thread holds another.
[[maybe_unused]] const Zone& zoneAtLoad = GetZone();

// Zones change their offsets only as a quarter hour begins.
void ReadIfDue(Zone& zone, std::time_t now) {
  if (zone.kept || now / kQuarterHour == zone.quarter) return;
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

ZoneReadsOutsideTheMutex::ZoneReadsOutsideTheMutex() : m_outer(std::exchange(t_outside, true)) {
  if (!m_outer) ++s_outside;
}

ZoneReadsOutsideTheMutex::~ZoneReadsOutsideTheMutex() {
  if (m_outer) return;
  --s_outside;
  t_outside = false;
}

void SetLocaleFromEnvironment() {
  const std::scoped_lock lock(GetCLibraryMutex());
  std::setlocale(LC_ALL, "");
}

}  // namespace ZazeDovo::Engine::Common
