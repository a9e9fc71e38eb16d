#pragma once

#include <cstdint>

namespace ZazeDovo::Engine::Common {

// Pseudo-random numbers, for spreads and names, never for secrets. The C library's rand takes a
// lock that a fork does not reset, so the engine draws from these instead.
class RandomGenerator final {
 public:
  explicit RandomGenerator(std::uint64_t seed) : m_state(seed) {}

  std::uint64_t Next();

 private:
  std::uint64_t m_state;
};

// From the one generator of the process, seeded differently in each run when the library loads, and
// again in each child that the process forks, so that parent and child draw different numbers
// after the fork. Any thread may draw; it takes no lock.
std::uint64_t DrawRandom();

}  // namespace ZazeDovo::Engine::Common
