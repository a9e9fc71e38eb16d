#pragma once

#include <utility>

namespace ZazeDovo::Engine {

// Holds process-wide state as a function-local static. The value is built on first use and never
// destroyed, because threads may still use it while the process runs its exit handlers.
template <class T>
class NeverDestroyed final {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args) : m_value(new T(std::forward<Args>(args)...)) {}
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& operator*() const { return *m_value; }
  T* operator->() const { return m_value; }

 private:
  T* m_value;
};

}  // namespace ZazeDovo::Engine
