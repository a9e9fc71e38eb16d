// Each hostile shape at 4 MB against a tenth of itself, with every node kind built.

#include "comparison.h"
#include "engine.h"
#include "shapes.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr std::size_t kSize = 4'000'000;

void Hostile(benchmark::State& state, const Shape& shape) {
  const Engine engine(kBuildAllNodes);
  Compare(state, 13, TimeScan({Build(shape, kSize)}), TimeScan({Build(shape, kSize / 10)}));
}

void Register(const std::string& family, void (*measure)(benchmark::State&, const Shape&),
              void (*rounds)(benchmark::internal::Benchmark*)) {
  for (const Shape& shape : GetShapes()) {
    benchmark::RegisterBenchmark((family + shape.name).c_str(), measure, shape)->Apply(rounds);
  }
}

const bool kRegistered = (Register("Hostile/", Hostile, Rounds<5>), true);

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
