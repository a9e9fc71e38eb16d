#pragma once

#include <pthread.h>

#include <memory>
#include <utility>

namespace ZazeDovo::Engine::Common {

// One T for each thread that asks for it, made by its first Get and freed through a pthread key
// when the thread ends. A thread_local object would not do: glibc runs their destructors before
// those of keys, so one made by a host's key destructor would never be freed. Keep one of these
// for each T, never destroyed, as it must outlive the threads that use it.
template <class T>
class ThreadOwned final {
 public:
  ThreadOwned() { m_hasKey = pthread_key_create(&m_key, Free) == 0; }
  ThreadOwned(const ThreadOwned&) = delete;
  ThreadOwned& operator=(const ThreadOwned&) = delete;

  // The thread's T, made from `arguments` when it has none; null once the thread's T has been
  // freed, as in a key destructor that runs later, or when the key cannot hold it. Passes on
  // what making a T throws.
  template <class... Args>
  T* Get(Args&&... arguments) const {
    if (t_value || t_gone || !m_hasKey) return t_value;
    auto value = std::make_unique<T>(std::forward<Args>(arguments)...);
    if (pthread_setspecific(m_key, value.get()) != 0) return nullptr;
    return t_value = value.release();
  }

 private:
  static void Free(void* value) {
    t_value = nullptr;
    t_gone = true;
    delete static_cast<T*>(value);
  }

  // Neither needs a destructor of its own.
  static constinit thread_local T* t_value;
  static constinit thread_local bool t_gone;

  pthread_key_t m_key{};
  bool m_hasKey = false;
};

template <class T>
constinit thread_local T* ThreadOwned<T>::t_value = nullptr;
template <class T>
constinit thread_local bool ThreadOwned<T>::t_gone = false;

}  // namespace ZazeDovo::Engine::Common
