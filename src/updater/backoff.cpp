/*
 * Works out how long to wait after an error and does the waiting, which another thread can cut
 * short. RecordError sets the interval, DrawWait may lengthen it, and Wait sleeps until the time
 * is up or Terminate is called. The mutex guards only the termination flag, so calls that record
 * errors and draw waits must not overlap.
 */
#include "updater/backoff.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>

#include "common/random.h"

namespace ZazeDovo::Engine::Updater {
namespace {

// These lists go by libcurl's numbers, some of which it has since given to other errors.
constexpr std::array kStopCodes = {VORN_E_HTTP(1), VORN_E_HTTP(2),  VORN_E_HTTP(3),
                                   VORN_E_HTTP(4), VORN_E_HTTP(40), VORN_E_UPDATE_RELOAD};
constexpr std::array kLongWaitCodes = {
    VORN_E_HTTP(7),  VORN_E_HTTP(15),   VORN_E_HTTP(16),     VORN_E_HTTP(22),
    VORN_E_HTTP(42), VORN_E_HTTP_OTHER, VORN_E_UPDATE_APPLY, VORN_E_UPDATE_CALLBACK};
constexpr std::array kComponentDamageCodes = {VORN_E_MANIFEST_MISSING, VORN_E_PATCH_SOURCE,
                                              VORN_E_RULESET_LOAD, VORN_E_UPDATE_APPLY};

constexpr int kMaxDoublings = 5;
constexpr int kSpreadSeconds = 600;

bool IsAmong(std::span<const vorn_result> codes, vorn_result code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

int GetRetryInterval(vorn_result code) { return IsAmong(kLongWaitCodes, code) ? 120 : 60; }

}  // namespace

bool IsStopCode(vorn_result code) { return IsAmong(kStopCodes, code); }

bool IsComponentDamage(vorn_result code) { return IsAmong(kComponentDamageCodes, code); }

void BackOff::RecordError(vorn_result code) {
  if (code != m_lastError) {
    m_lastError = code;
    m_retryInterval = GetRetryInterval(code);
    // A different error starts over: 60, 120, 60 when the code changes after one repeat.
    m_errorRepeatCount = 0;
  } else if (m_errorRepeatCount < kMaxDoublings) {
    // Five doublings at most take 60 to 1920 and 120 to 3840.
    m_retryInterval *= 2;
    ++m_errorRepeatCount;
  }
}

int BackOff::DrawWait() const {
  // Component damage adds less than 600 seconds at random, so that instances do not all retry
  // together.
  return m_retryInterval + (IsComponentDamage(m_lastError)
                                ? static_cast<int>(Common::DrawRandom() % kSpreadSeconds)
                                : 0);
}

void BackOff::Wait(int seconds) {
  std::unique_lock lock(m_mutex);
  // The predicate catches spurious wake-ups, and ends the wait at once if termination came first.
  m_terminated.Get().wait_for(lock, seconds * m_second, [this] { return m_terminate; });
}

void BackOff::Terminate() {
  const std::scoped_lock lock(m_mutex);
  m_terminate = true;
  m_terminated.Get().notify_all();
}

void BackOff::Rearm() {
  // Until this is called, every later Wait returns immediately.
  const std::scoped_lock lock(m_mutex);
  m_terminate = false;
}

}  // namespace ZazeDovo::Engine::Updater
