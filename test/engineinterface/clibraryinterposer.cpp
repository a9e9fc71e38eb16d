/*
 * Stands in for C library functions and forwards each call to the next definition that dlsym
 * finds. But for time(), which only shifts the clock, the calls go through Hold, which takes a
 * lock and counts the thread first as waiting, then as inside. Tests read these counters to choose
 * the moment of a fork.
 */
#include "engineinterface/clibraryinterposer.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace ZazeDovo::Engine {
namespace {

constexpr auto kHeld = std::chrono::milliseconds(20);

std::atomic<int> inside = 0;
std::atomic<int> waiting = 0;
std::atomic<int> forksInside = 0;
std::atomic<std::time_t> clockAhead = 0;

pthread_mutex_t zoneLock = PTHREAD_MUTEX_INITIALIZER;

void CountTheForkIfAThreadIsInside() {
  if (inside > 0) ++forksInside;
}

template <class Body>
auto Hold(pthread_mutex_t& lock, const Body& body) {
  // Counted before the lock is tried, so that a thread that blocks here for good stays visible as
  // waiting.
  ++waiting;
  pthread_mutex_lock(&lock);
  --waiting;
  ++inside;
  std::this_thread::sleep_for(kHeld);
  // Its destructor runs after body has returned, so the real call is wholly under the lock. The
  // count falls before the unlock, so that a lock never has two threads counted as inside.
  const struct Release {
    pthread_mutex_t& lock;
    ~Release() {
      --inside;
      pthread_mutex_unlock(&lock);
    }
  } release{lock};
  return body();
}

}  // namespace

int ThreadsInsideTheCLibrary() { return inside; }

int ThreadsWaitingForTheCLibrary() { return waiting; }

void HoldTheZoneLockForGood() { pthread_mutex_lock(&zoneLock); }

void SetClockAhead(std::time_t seconds) { clockAhead = seconds; }

int ForksWhileAThreadWasInsideTheCLibrary() {
  // The static registers the handler once, however many threads call. As a prepare handler it runs
  // in the parent before the fork, so the parent sees the count.
  static const bool counting = pthread_atfork(CountTheForkIfAThreadIsInside, nullptr, nullptr) == 0;
  return counting ? forksInside.load() : 0;
}

}  // namespace ZazeDovo::Engine

// RTLD_NEXT skips the definition in this program, which would otherwise call itself without end.
// The static keeps the address after the first call.
#define VORN_NEXT(name) \
  static auto* const next = reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name))

// Calls the C library's function of that name under a lock of its own.
#define VORN_HOLD_AND_CALL(name, ...)                      \
  static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER; \
  VORN_NEXT(name);                                         \
  return ZazeDovo::Engine::Hold(lock, [&] { return next(__VA_ARGS__); })

// The same under the lock of the zone.
#define VORN_HOLD_ZONE_AND_CALL(name, ...) \
  VORN_NEXT(name);                         \
  return ZazeDovo::Engine::Hold(ZazeDovo::Engine::zoneLock, [&] { return next(__VA_ARGS__); })

// The program exports these, so that they stand in for the C library's in every library that it
// loads, the engine and Lua among them.
#pragma GCC visibility push(default)
extern "C" {

std::time_t time(std::time_t* result) noexcept {
  VORN_NEXT(time);
  // Passes null so that the real time is never stored in result: 900 seconds ahead, 1000 becomes
  // 1900 in both places.
  const std::time_t now = next(nullptr) + ZazeDovo::Engine::clockAhead;
  if (result) *result = now;
  return now;
}

std::tm* localtime_r(const std::time_t* time, std::tm* result) noexcept {
  VORN_HOLD_ZONE_AND_CALL(localtime_r, time, result);
}

std::tm* gmtime_r(const std::time_t* time, std::tm* result) noexcept {
  VORN_HOLD_ZONE_AND_CALL(gmtime_r, time, result);
}

std::time_t mktime(std::tm* date) noexcept { VORN_HOLD_ZONE_AND_CALL(mktime, date); }

std::time_t timegm(std::tm* date) noexcept { VORN_HOLD_ZONE_AND_CALL(timegm, date); }

std::size_t strftime(char* buffer, std::size_t size, const char* format,
                     const std::tm* date) noexcept {
  VORN_HOLD_AND_CALL(strftime, buffer, size, format, date);
}

char* setlocale(int category, const char* locale) noexcept {
  VORN_HOLD_AND_CALL(setlocale, category, locale);
}

int rand() noexcept { VORN_HOLD_AND_CALL(rand); }

void srand(unsigned seed) noexcept { VORN_HOLD_AND_CALL(srand, seed); }

long random() noexcept { VORN_HOLD_AND_CALL(random); }

}  // extern "C"
#pragma GCC visibility pop
