#pragma once

#include <chrono>

#include "common/forksafety.h"
#include "vorncore/result.h"

namespace ZazeDovo::Engine::Updater {

// Whether asking again cannot help, so that a service ends.
bool IsStopCode(vorn_result code);

// Whether the installed files of a component that failed in this way are in doubt.
bool IsComponentDamage(vorn_result code);

// The last failure, and how long a service waits after it: 60 or 120 seconds at first, doubled for
// each of five repetitions. Only Terminate may be called from another thread.
class BackOff final {
 public:
  // `second` is how long one second of a wait really takes.
  explicit BackOff(std::chrono::microseconds second = std::chrono::seconds(1)) : m_second(second) {}

  void RecordError(vorn_result code);
  void ClearError() { m_lastError = 0; }
  vorn_result GetLastError() const { return m_lastError; }

  // In seconds. Component damage adds up to ten minutes at random: a bad package fails on all
  // clients at once, and each will then ask for the whole component.
  int DrawWait() const;

  // Returns at once between a Terminate and the next Rearm.
  void Wait(int seconds);
  void Terminate();
  void Rearm();

 private:
  const std::chrono::microseconds m_second;
  vorn_result m_lastError = 0;
  int m_retryInterval = 0;
  int m_errorRepeatCount = 0;

  Threads::ForkSafeMutex m_mutex;
  Threads::ForkSafeCondition m_terminated;
  bool m_terminate = false;
};

}  // namespace ZazeDovo::Engine::Updater
