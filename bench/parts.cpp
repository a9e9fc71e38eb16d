// Messages of many small parts, against ordinary mail of their size and against a tiny message.

#include <memory>

#include "comparison.h"
#include "engine.h"
#include "memory.h"
#include "shapes.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr std::size_t kSize = 4'000'000;
constexpr std::size_t kTinySize = 100;
constexpr const char* kParts = "Parts";
constexpr double kKilobyte = 1024;
constexpr double kMegabyte = 1024 * kKilobyte;

// What a scan does, and its goals for a message of many parts.
struct Work {
  const char* name;
  bool runsExampleRuleSet;  // Else it builds every node kind.
  double timeGoal;          // Against an ordinary message of the same size.
  double kilobytesPerPart;  // Beyond what a tiny message needs.
};

constexpr Work kWorks[] = {{"ExampleRuleSet", true, 10, 1.5}, {"AllNodes", false, 20, 6}};

Messages Tiny() { return {Build(GetShape(kParts), kTinySize)}; }

// Its Lua states are made: the first scan costs no more than the others.
std::unique_ptr<Engine> Start(const Work& work) {
  auto engine = work.runsExampleRuleSet ? std::make_unique<Engine>(kExampleRuleSet)
                                        : std::make_unique<Engine>(kBuildAllNodes);
  Engine::Scan(Tiny());
  return engine;
}

void AgainstOrdinary(benchmark::State& state, const std::string& shape, const Work& work) {
  const auto engine = Start(work);
  Compare(state, work.timeGoal, TimeScan({Build(GetShape(shape), kSize)}),
          TimeScan({MakeOrdinaryMessage(kSize)}));
}

void MemoryPerPart(benchmark::State& state, const Work& work) {
  const Shape parts = GetShape(kParts);
  const auto engine = Start(work);
  const Messages tiny = Tiny();
  const Messages large = {Build(parts, kSize)};
  const double tinyGrowth = PeakGrowth(tiny);
  const double bytesPerPart =
      (PeakGrowth(state, large) - tinyGrowth) /
      (CountPieces(parts, large.front()) - CountPieces(parts, tiny.front()));
  Report(state, bytesPerPart / kKilobyte, work.kilobytesPerPart, " KB");
}

void MemoryOfParts(benchmark::State& state) {
  const auto engine = Start(kWorks[0]);
  Report(state, PeakGrowth(state, {Build(GetShape(kParts), 10'000'000)}) / kMegabyte, 400, " MB");
}
BENCHMARK(MemoryOfParts)->Name("MemoryOfParts/10MB/ExampleRuleSet")->Apply(Rounds<1>);

const bool kRegistered = [] {
  for (const Work& work : kWorks) {
    for (const std::string shape : {kParts, "EmptyParts"}) {
      const std::string name = "PartsAgainstOrdinary/" + shape + "/" + work.name;
      benchmark::RegisterBenchmark(name.c_str(), AgainstOrdinary, shape, work)->Apply(Rounds<2>);
    }
    const std::string name = std::string("MemoryPerPart/") + work.name;
    benchmark::RegisterBenchmark(name.c_str(), MemoryPerPart, work)->Apply(Rounds<1>);
  }
  return true;
}();

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
