#pragma once

#include <utility>

namespace ZazeDovo::Engine {

// Holds process-wide state as a function-local static. The value is never destroyed, because
// threads may still use it while the process runs its exit handlers.
//
// Each such static of the engine is made as the library loads: its source file calls the getter
// from a load-time initializer. A child forked while another thread was making one would find it
// half made, and wait for it for good. The getter still makes it when a use comes first, so that
// nothing depends on the order of static initialisation.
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
