#include "common/threadstack.h"

#include <pthread.h>

#include <cstdint>

namespace ZazeDovo::Engine {
namespace {

struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;  // Both 0 when unknown.
};

// glibc reads /proc/self/maps to find the main thread's stack, so each thread asks only once: a
// thread's stack stays where it is for the thread's whole life.
StackBounds ReadStackBounds() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return {};
  void* low = nullptr;
  std::size_t size = 0;
  const int error = pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  if (error != 0) return {};
  const auto start = reinterpret_cast<std::uintptr_t>(low);
  return {start, start + size};
}

}  // namespace

// The frame's address, not a local's: under AddressSanitizer, locals may live on a heap.
std::optional<std::size_t> StackLeft() {
  thread_local const StackBounds bounds = ReadStackBounds();
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (frame <= bounds.low || frame >= bounds.high) return std::nullopt;
  return frame - bounds.low;
}

}  // namespace ZazeDovo::Engine
