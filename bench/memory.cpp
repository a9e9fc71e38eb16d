#include "memory.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>

#include "common/fileutils.h"
#include "comparison.h"
#include "engine.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr std::string_view kResident = "VmRSS:";
constexpr std::string_view kPeakResident = "VmHWM:";

double ReadBytes(std::string_view field) {
  const std::string status = FileUtils::ReadFile("/proc/self/status").value();
  return 1024 * std::stod(status.substr(status.find(field) + field.size()));
}

// Gives back what earlier measurements have freed, and starts the peak anew.
void ForgetEarlierUse() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double TimedPeakGrowth(const Messages& messages, double& seconds) {
  ForgetEarlierUse();
  const double before = ReadBytes(kResident);
  seconds = Seconds([&] { Engine::Scan(messages); });
  return ReadBytes(kPeakResident) - before;
}

void PeakMemory(benchmark::State& state) {
  const Engine engine(kBuildAllNodes);
  const Messages messages = {GenerateMessage(10'000'000, 0)};
  Report(state, PeakGrowth(state, messages) / messages.front().size(), 15);
}
BENCHMARK(PeakMemory)->Apply(Rounds<1>);

void ScanAndReload(std::size_t scans) {
  for (std::size_t done = 0; done < scans; done += Corpus().size()) {
    Engine::Scan(Corpus());
    Engine::Reload();
  }
}

void MemoryGrowth(benchmark::State& state) {
  const Engine engine(kBuildUsualNodes);
  ForgetEarlierUse();
  ScanAndReload(10'000);
  const double early = ReadBytes(kResident);
  while (state.KeepRunning()) state.SetIterationTime(Seconds([] { ScanAndReload(190'000); }));
  Report(state, ReadBytes(kResident) / early, 1.05);
}
BENCHMARK(MemoryGrowth)->Apply(Rounds<1>);

}  // namespace

double PeakGrowth(const Messages& messages) {
  double seconds = 0;
  return TimedPeakGrowth(messages, seconds);
}

double PeakGrowth(benchmark::State& state, const Messages& messages) {
  double most = 0;
  while (state.KeepRunning()) {
    double seconds = 0;
    most = std::max(most, TimedPeakGrowth(messages, seconds));
    state.SetIterationTime(seconds);
  }
  return most;
}

}  // namespace ZazeDovo::Engine::Bench
