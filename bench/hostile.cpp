// Each hostile shape at 4 MB: its time against a tenth of itself, and its peak memory against its
// size, with every node kind built.

#include "comparison.h"
#include "engine.h"
#include "memory.h"
#include "shapes.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr std::size_t kSize = 4'000'000;

void Hostile(benchmark::State& state, const Shape& shape) {
  const Engine engine(kBuildAllNodes);
  Compare(state, 13, TimeScan({Build(shape, kSize)}), TimeScan({Build(shape, kSize / 10)}));
}

void HostileMemory(benchmark::State& state, const Shape& shape) {
  const Engine engine(kBuildAllNodes);
  const Messages messages = {Build(shape, kSize)};
  Report(state, PeakGrowth(state, messages) / messages.front().size(), 20);
}

void Register(const std::string& family, void (*measure)(benchmark::State&, const Shape&),
              void (*rounds)(benchmark::internal::Benchmark*)) {
  for (const Shape& shape : GetShapes()) {
    benchmark::RegisterBenchmark((family + shape.name).c_str(), measure, shape)->Apply(rounds);
  }
}

const bool kRegistered = (Register("Hostile/", Hostile, Rounds<5>),
                          Register("HostileMemory/", HostileMemory, Rounds<1>), true);

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
