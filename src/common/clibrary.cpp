#include "common/clibrary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <mutex>
#include <thread>
#include <utility>

#include "common/neverdestroyed.h"

namespace ZazeDovo::Engine::Common {
namespace {

constexpr std::time_t kQuarterHour = 15 * 60;

// The threads that ZoneReadsOutsideTheMutex marks, each in a slot of its own, and how many found
// none free. A fork handler reads them, where a thread-local variable might take memory.
class ZoneReaders final {
 public:
  static constexpr int kUnlisted = -1;

  // Gives the slot, or kUnlisted.
  int Add() {
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
      std::thread::id free;
      if (m_slots[slot].compare_exchange_strong(free, std::this_thread::get_id())) {
        return static_cast<int>(slot);
      }
    }
    ++m_unlisted;
    return kUnlisted;
  }

  void Remove(int slot) {
    if (slot == kUnlisted) {
      --m_unlisted;
    } else {
      m_slots[slot] = std::thread::id();
    }
  }

  bool MarkOtherThanThisThread() const {
    const std::thread::id self = std::this_thread::get_id();
    return m_unlisted > 0 || std::ranges::any_of(m_slots, [&](const auto& slot) {
             const std::thread::id marked = slot;
             return marked != std::thread::id() && marked != self;
           });
  }

 private:
  std::array<std::atomic<std::thread::id>, 4> m_slots;
  std::atomic<int> m_unlisted = 0;
};

// Only the fork handler writes `kept` and `keptOffset`, in a child, while it has no other thread;
// the threads that the child starts later read them without the mutex.
struct Zone {
  Threads::ForkSafeMutex mutex;
  std::time_t quarter = -1;  // The quarter hour since the epoch for which offset holds.
  long offset = 0;
  ZoneReaders readers;
  bool kept = false;  // In a child that may find the C library's zone lock held for good.
  long keptOffset = 0;
  const Threads::AfterForkInChild afterFork{[this] {
    if (kept || !readers.MarkOtherThanThisThread()) return;
    keptOffset = offset;
    kept = true;
  }};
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
  if (zone.kept) return zone.keptOffset;
  const std::scoped_lock lock(zone.mutex);
  ReadIfDue(zone, now);
  return zone.offset;
}

void ZoneReadsOutsideTheMutex::Begin() {
  if (std::exchange(m_marked, true)) return;
  m_slot = GetZone().readers.Add();
}

void ZoneReadsOutsideTheMutex::End() {
  if (!std::exchange(m_marked, false)) return;
  GetZone().readers.Remove(m_slot);
}

void SetLocaleFromEnvironment() {
  const std::scoped_lock lock(GetCLibraryMutex());
  std::setlocale(LC_ALL, "");
}

}  // namespace ZazeDovo::Engine::Common
