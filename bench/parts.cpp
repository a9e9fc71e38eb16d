// Messages of many small parts against ordinary mail of their size. Only their first 1,000 parts
// are parsed, so the rest costs what the text of an epilogue costs.

#include <memory>

#include "comparison.h"
#include "engine.h"
#include "memory.h"
#include "shapes.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr const char* kShapes[] = {"Parts", "EmptyParts"};
constexpr std::size_t kTinySize = 100;

struct Size {
  const char* name;
  std::size_t bytes;
};

constexpr Size kSizes[] = {{"4MB", 4'000'000}, {"10MB", 10'000'000}};

// What a scan does, and its goal against an ordinary message of the same size.
struct Work {
  const char* name;
  bool runsExampleRuleSet;  // Else it builds every node kind.
  double timeGoal;
};

constexpr Work kWorks[] = {{"ExampleRuleSet", true, 2}, {"AllNodes", false, 3}};

// Its Lua states are made: the first scan costs no more than the others.
std::unique_ptr<Engine> Start(const Work& work) {
  auto engine = work.runsExampleRuleSet ? std::make_unique<Engine>(kExampleRuleSet)
                                        : std::make_unique<Engine>(kBuildAllNodes);
  const Messages tiny = {Build(GetShape(kShapes[0]), kTinySize)};
  Engine::Scan(tiny);
  return engine;
}

void AgainstOrdinary(benchmark::State& state, const std::string& shape, const Size& size,
                     const Work& work) {
  const auto engine = Start(work);
  Compare(state, work.timeGoal, TimeScan({Build(GetShape(shape), size.bytes)}),
          TimeScan({MakeOrdinaryMessage(size.bytes)}));
}

// HostileMemory gives the figure at 4 MB.
void MemoryOfParts(benchmark::State& state, const std::string& shape) {
  const auto engine = Start(kWorks[1]);
  const Messages messages = {Build(GetShape(shape), kSizes[1].bytes)};
  Report(state, PeakGrowth(state, messages) / messages.front().size(), 20);
}

const bool kRegistered = [] {
  for (const std::string shape : kShapes) {
    for (const Work& work : kWorks) {
      for (const Size& size : kSizes) {
        const std::string name =
            "PartsAgainstOrdinary/" + shape + "/" + size.name + "/" + work.name;
        benchmark::RegisterBenchmark(name.c_str(), AgainstOrdinary, shape, size, work)
            ->Apply(Rounds<3>);
      }
    }
    const std::string name = "MemoryOfParts/" + shape + "/" + kSizes[1].name + "/AllNodes";
    benchmark::RegisterBenchmark(name.c_str(), MemoryOfParts, shape)->Apply(Rounds<1>);
  }
  return true;
}();

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
