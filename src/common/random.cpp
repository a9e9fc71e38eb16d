#include "common/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "common/forksafety.h"

namespace ZazeDovo::Engine::Common {
namespace {

// SplitMix64: a counter that moves by a fixed odd step, and a mix of each of its values.
constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15;
constexpr std::uint64_t kFirstMultiplier = 0xBF58476D1CE4E5B9;
constexpr std::uint64_t kSecondMultiplier = 0x94D049BB133111EB;

std::uint64_t Mix(std::uint64_t value) {
  value = (value ^ (value >> 30)) * kFirstMultiplier;
  value = (value ^ (value >> 27)) * kSecondMultiplier;
  return value ^ (value >> 31);
}

std::uint64_t MakeSeed() {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == sizeof seed) return seed;
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return Mix(static_cast<std::uint64_t>(now)) ^ static_cast<std::uint64_t>(getpid());
}

std::atomic<std::uint64_t>& GetProcessState() {
  static std::atomic<std::uint64_t> state = MakeSeed();
  return state;
}

// Seeded with the library, so that no thread ever waits for the seeding, nor a child for good.
[[maybe_unused]] const std::atomic<std::uint64_t>& stateAtLoad = GetProcessState();

// Or parent and child would draw the same numbers after the fork. Seeding takes neither a lock nor
// memory, as a fork handler must not.
const Threads::AfterForkInChild reseedInChild([] {
  GetProcessState().store(MakeSeed(), std::memory_order_relaxed);
});

}  // namespace

std::uint64_t RandomGenerator::Next() { return Mix(m_state += kStep); }

std::uint64_t DrawRandom() {
  return Mix(GetProcessState().fetch_add(kStep, std::memory_order_relaxed) + kStep);
}

}  // namespace ZazeDovo::Engine::Common
