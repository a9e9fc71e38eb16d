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

// The one writer. It makes the semaphore, or takes over one that is in place, another updater's
// or one that an owner left behind. Only the owner that made it removes it, at its end and at a
// write that fails, and never in a child that a fork made, where it is the parent's.
class SharedCounter final {
 public:
  // Sets a semaphore that it makes to `revision`. One in place keeps its value, whatever it is, as
  // a value that wraps tells nothing of which is later: the scanners that follow it stay on their
  // revision, and the next Publish names the one after it.
  SharedCounter(std::string keyPath, DWORD revision);
  ~SharedCounter();
  SharedCounter(const SharedCounter&) = delete;
  SharedCounter& operator=(const SharedCounter&) = delete;

  // The value that follows `value`: the next one, or 0 after the largest.
  static DWORD GetValueAfter(DWORD value);
  static DWORD GetMaxValue();

  DWORD GetValue() const;
  void Set(DWORD value);

  // Raises the value by one. A semaphore that has gone, removed by its maker or from outside, is
  // made again, or taken over when another owner has made one since, and set to `revision`, which
  // scanners then load.
  void Publish(DWORD revision);

 private:
  void Open();
  [[noreturn]] void Fail(const char* call) const;
  void Release() const noexcept;

  std::string m_keyPath;
  int m_id = -1;
  pid_t m_maker = 0;  // The process whose owner made the semaphore, or none.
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

  // What the owner's next Publish will write. Raises VORN_E_UNEXPECTED without a counter.
  DWORD GetNextValue();

 private:
  bool ReadValue();

  std::string m_keyPath;
  int m_id = -1;
  std::optional<DWORD> m_lastValue;
};

}  // namespace ZazeDovo::Engine::Updater
