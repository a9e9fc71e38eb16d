#include "sharedcounter/sharedcounter_posix.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>

#include "common/error.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr int kProjectId = 'S';
constexpr int kNoSemaphore = -1;
// Each round finds the semaphore in place, and then gone: another owner removed it in between.
constexpr int kOpenRounds = 3;

// The flags of semget. Scanners of other users must be able to read, and an owner must be able to
// write what it takes over.
enum sem_owner_t {
  kMaker = IPC_CREAT | IPC_EXCL | 0664,
  kSuccessor = 0664,
  kObserver = 0444,
};

// The argument of semctl, which its caller has to define.
union semun {
  int val;
  seminfo* info;
};

key_t GetKey(const std::string& keyPath) {
  const key_t key = ftok(keyPath.c_str(), kProjectId);
  if (key == -1) Raise(VORN_E_FAIL);
  return key;
}

// What a call on the id of a semaphore that has been removed fails with.
bool IsGone(int error) { return error == EINVAL || error == EIDRM; }

}  // namespace

SharedCounter::SharedCounter(std::string keyPath, DWORD revision) : m_keyPath(std::move(keyPath)) {
  Open();
  if (m_maker != 0) Set(revision);
}

SharedCounter::~SharedCounter() { Release(); }

// IPC_INFO reads the system's limits, whatever semaphore the id names.
DWORD SharedCounter::GetMaxValue() {
  seminfo limits{};
  if (semctl(0, 0, IPC_INFO, semun{.info = &limits}) == -1) Raise(VORN_E_SEMAPHORE_LIMIT);
  return limits.semvmx;
}

DWORD SharedCounter::GetValueAfter(DWORD value) { return value < GetMaxValue() ? value + 1 : 0; }

DWORD SharedCounter::GetValue() const {
  const int value = semctl(m_id, 0, GETVAL);
  if (value == -1) Raise(VORN_E_FAIL);
  return value;
}

void SharedCounter::Set(DWORD value) {
  if (semctl(m_id, 0, SETVAL, semun{.val = static_cast<int>(value)}) == -1) Fail("semctl(SETVAL)");
}

void SharedCounter::Publish(DWORD revision) {
  const int value = semctl(m_id, 0, GETVAL);
  if (value != -1) {
    const DWORD next = GetValueAfter(value);
    if (semctl(m_id, 0, SETVAL, semun{.val = static_cast<int>(next)}) != -1) return;
  }
  if (!IsGone(errno)) Fail("semctl()");
  VORN_TRACE("Warning. The shared counter has gone; opening it again at revision ", revision);
  Open();
  Set(revision);
}

void SharedCounter::Open() {
  m_maker = 0;
  const key_t key = GetKey(m_keyPath);
  for (int round = 0; round < kOpenRounds; ++round) {
    m_id = semget(key, 1, kMaker);
    if (m_id != kNoSemaphore) {
      m_maker = getpid();
      return;
    }
    if (errno != EEXIST) break;
    VORN_TRACE("Warning. Unable to open semaphore with IPC_EXCL as owner, trying again: ", EEXIST);
    m_id = semget(key, 1, kSuccessor);
    if (m_id != kNoSemaphore || errno != ENOENT) break;
  }
  if (m_id == kNoSemaphore) Fail("semget()");
}

// Scanners do better without a counter than with a wrong one.
void SharedCounter::Fail(const char* call) const {
  const int error = errno;
  VORN_TRACE("Error calling ", call, ": ", error);
  Release();
  Raise(VORN_E_FAIL);
}

void SharedCounter::Release() const noexcept {
  if (m_id == kNoSemaphore || getpid() != m_maker || semctl(m_id, 0, IPC_RMID) != -1) return;
  const int error = errno;
  VORN_TRACE("Release failed while calling ::semctl()", error);
}

bool SharedCounterObserver::SetSemId() {
  m_id = semget(GetKey(m_keyPath), 1, kObserver);
  if (m_id == kNoSemaphore) return false;
  if (ReadValue()) return true;
  m_id = kNoSemaphore;  // The id may come back for another semaphore.
  return false;
}

bool SharedCounterObserver::ReadValue() {
  const int value = semctl(m_id, 0, GETVAL);
  if (value == -1) return false;
  m_lastValue = value;
  return true;
}

// A scan decides on the value it read, whether or not an updater removes the counter before the
// decision is made, just as when the scan had begun a moment earlier.
DWORD SharedCounterObserver::GetValue() {
  if (ReadValue() || SetSemId() || m_lastValue) return *m_lastValue;
  const int error = errno;
  VORN_TRACE("Error. Unable to open semaphore: ", error);
  Raise(VORN_E_FAIL);
}

DWORD SharedCounterObserver::GetNextValue() {
  if (!SetSemId()) Raise(VORN_E_UNEXPECTED);
  return SharedCounter::GetValueAfter(*m_lastValue);
}

}  // namespace ZazeDovo::Engine::Updater
