#pragma once

#include <ctime>

#include "common/forksafety.h"

namespace ZazeDovo::Engine::Common {

// The C library guards its time zone and its locale with locks of its own, which a fork does not
// reset: a child would wait for good for one that a thread of the parent held. So the engine calls
// localtime_r, gmtime_r, mktime, strftime and setlocale only while it holds this mutex, which a
// fork waits for, and holds it around those calls alone: never where Lua code, a host's callback
// or a trace line may run. Of the inner kind. Two kinds of call stay outside it, since every fork
// would then wait for the network: DNS lookups, and the zone functions that the HTTP library's TLS
// calls (see ZoneReadsOutsideTheMutex).
Threads::ForkSafeMutex& GetCLibraryMutex();

// Reads the zone again, TZ included, when a quarter hour has begun at `now` since it was last read,
// so that a change shows within 15 minutes: the C library reads TZ again only when asked. Call it
// while holding that mutex, before localtime_r.
void ReadZoneIfDue(std::time_t now);

// The local time's offset from UTC at `now`, in seconds east, as the C library's zone gives it.
// Any thread may ask; the zone is read once a quarter hour. A child forked on one thread while
// another was marked by a ZoneReadsOutsideTheMutex keeps the offset last read (0 if none): it
// never reads the zone for it again, nor waits for that mutex, which a thread of its own may hold
// for good while it waits for the zone's lock.
long GetZoneOffset(std::time_t now);

// Marks the calling thread, from Begin to End, as one that may call the C library's zone functions
// outside that mutex, as the HTTP library's TLS does for the times of certificates in each
// handshake. Holding the mutex there would make every fork wait for the network. A child forked
// meanwhile on another thread may find the zone's lock held for good, so GetZoneOffset no longer
// reads the zone there. Made marked; the object's end ends the mark. Only the marked thread may
// call Begin and End.
class ZoneReadsOutsideTheMutex final {
 public:
  ZoneReadsOutsideTheMutex() { Begin(); }
  ~ZoneReadsOutsideTheMutex() { End(); }
  ZoneReadsOutsideTheMutex(const ZoneReadsOutsideTheMutex&) = delete;
  ZoneReadsOutsideTheMutex& operator=(const ZoneReadsOutsideTheMutex&) = delete;

  // Each does nothing when the thread is marked, or not marked, already.
  void Begin();
  void End();

 private:
  int m_slot = 0;  // In the list of marked threads.
  bool m_marked = false;
};

// Sets the process's locale from the environment, as setlocale(LC_ALL, "") does.
void SetLocaleFromEnvironment();

}  // namespace ZazeDovo::Engine::Common
