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

// The flags of semget. Scanners of other users must be able to read.
enum sem_owner_t {
  kOwner = IPC_CREAT | IPC_EXCL | 0664,
  kSuccessor = IPC_CREAT | 0664,
  kObserver = 0444,
};

// The argument of semctl, which its caller has to define.
union semun {
  int val;
  seminfo* info;
};

int GetSemIdImpl(const std::string& keyPath, sem_owner_t role) {
  const key_t key = ftok(keyPath.c_str(), kProjectId);
  if (key == -1) Raise(VORN_E_FAIL);
  return semget(key, 1, role);
}

// A failure shows at the owner's first write.
int OpenAsOwner(const std::string& keyPath) {
  const int id = GetSemIdImpl(keyPath, kOwner);
  if (id != kNoSemaphore) return id;
  const int error = errno;
  VORN_TRACE("Warning. Unable to open semaphore with IPC_EXCL as owner, trying again: ", error);
  return GetSemIdImpl(keyPath, kSuccessor);
}

DWORD GetSemVal(int id) {
  const int value = semctl(id, 0, GETVAL);
  if (value == -1) Raise(VORN_E_FAIL);
  return value;
}

DWORD GetMaxCounterValue(int id) {
  seminfo limits{};
  if (semctl(id, 0, IPC_INFO, semun{.info = &limits}) == -1) Raise(VORN_E_SEMAPHORE_LIMIT);
  return limits.semvmx;
}

DWORD ValueAfter(DWORD value, int id) { return value < GetMaxCounterValue(id) ? value + 1 : 0; }

}  // namespace

SharedCounter::SharedCounter(const std::string& keyPath, DWORD initialValue)
    : m_id(OpenAsOwner(keyPath)), m_owner(getpid()) {
  Set(initialValue);
}

SharedCounter::~SharedCounter() { Release(); }

DWORD SharedCounter::GetValue() const { return GetSemVal(m_id); }

DWORD SharedCounter::GetMaxValue() const { return GetMaxCounterValue(m_id); }

void SharedCounter::Increment() { Set(ValueAfter(GetValue(), m_id)); }

// Scanners do better without a counter than with a wrong one.
void SharedCounter::Set(DWORD value) {
  if (semctl(m_id, 0, SETVAL, semun{.val = static_cast<int>(value)}) != -1) return;
  const int error = errno;
  VORN_TRACE("Error calling semctl(): ", error);
  Release();
  Raise(VORN_E_FAIL);
}

void SharedCounter::Release() const noexcept {
  if (getpid() != m_owner || semctl(m_id, 0, IPC_RMID) != -1) return;
  const int error = errno;
  VORN_TRACE("Release failed while calling ::semctl()", error);
}

bool SharedCounterObserver::SetSemId() {
  m_id = GetSemIdImpl(m_keyPath, kObserver);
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
  return ValueAfter(*m_lastValue, m_id);
}

}  // namespace ZazeDovo::Engine::Updater
