#pragma once

#include <memory>

namespace ZazeDovo::Engine::Common::Type {

// An owning pointer that releases through a functor.
template <class T, class Functor>
using AutoPtr = std::unique_ptr<T, Functor>;

template <auto Release>
struct ReleaseFunctor {
  template <class T>
  void operator()(T* pointer) const {
    Release(pointer);
  }
};

// An owning pointer that releases through a C function: SimpleAutoPtr<addrinfo, freeaddrinfo>.
template <class T, auto Release>
using SimpleAutoPtr = AutoPtr<T, ReleaseFunctor<Release>>;

}  // namespace ZazeDovo::Engine::Common::Type

namespace ZazeDovo::Engine {
using Common::Type::AutoPtr;
using Common::Type::SimpleAutoPtr;
}  // namespace ZazeDovo::Engine
