#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "common/types.h"

// The shared counter tells every process on the machine which revision of the rule set an updater
// publishes. It is the value of a System V semaphore, and wraps to 0 after the system's largest
// one, so compare it only for equality. A key path that does not exist and a failed system call
// raise VORN_E_FAIL.
namespace ZazeDovo::Engine::Updater {

// The one writer. Its semaphore is removed with it, and by a write that fails, but not in a child
// that a fork made, where it is the parent's.
class SharedCounter final {
 public:
  // Takes over a semaphore that another owner has left behind.
  SharedCounter(const std::string& keyPath, DWORD initialValue);
  ~SharedCounter();
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;

  DWORD GetValue() const;
  DWORD GetMaxValue() const;
  void Increment();
  void Set(DWORD value);

 private:
  void Release() const noexcept;

  int m_id;
  pid_t m_owner;
};

// A reader, used by one thread. It never creates or changes the semaphore.
class SharedCounterObserver final {
 public:
  explicit SharedCounterObserver(std::string keyPath) : m_keyPath(std::move(keyPath)) {}

  // Opens the counter afresh and reads it, and tells whether there is one. A semaphore that its
  // owner removes between the two is none.
  bool SetSemId();

  // Opens the counter when needed, also after its owner has been replaced. Once this observer has
  // read a value, a counter that has gone since gives that value, as read a moment earlier.
  DWORD GetValue();

  // What the owner's next Increment will write. Raises VORN_E_UNEXPECTED without a counter.
  DWORD GetNextValue();

 private:
  bool ReadValue();

  std::string m_keyPath;
  int m_id = -1;
  std::optional<DWORD> m_lastValue;
};

}  // namespace ZazeDovo::Engine::Updater
