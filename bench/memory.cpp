/*
 * Reads the resident memory of the process around scans and reloads, and reports growth against a
 * goal. A peak is measured by trimming the heap, resetting the kernel's high-water mark, scanning,
 * and subtracting the resident size from before; the long-running measurements compare or sample
 * the current size instead. The numbers cover the whole process, so anything else that allocates
 * meanwhile is counted too.
 */
#include "memory.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "common/fileutils.h"
#include "comparison.h"
#include "engine.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Bench {
namespace {

constexpr std::string_view kResident = "VmRSS:";
constexpr std::string_view kPeakResident = "VmHWM:";

// The kernel gives the value in kB, and stod skips the blanks and stops at the unit: "VmRSS: 2048
// kB" gives 2,097,152.
double ReadBytes(std::string_view field) {
  const std::string status = FileUtils::ReadFile("/proc/self/status").value();
  return 1024 * std::stod(status.substr(status.find(field) + field.size()));
}

// Gives back what earlier measurements have freed, and starts the peak anew.
void ForgetEarlierUse() {
  // Trimming comes first, because the reset sets the peak to the resident size of that moment.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

double TimedPeakGrowth(const Messages& messages, double& seconds) {
  ForgetEarlierUse();
  // The messages are already in memory here, so only what the scan adds is counted.
  const double before = ReadBytes(kResident);
  seconds = Seconds([&] { Engine::Scan(messages); });
  return ReadBytes(kPeakResident) - before;
}

void PeakMemory(benchmark::State& state) {
  const Engine engine(kBuildAllNodes);
  const Messages messages = {GenerateMessage(10'000'000, 0)};
  // Bytes of growth for each byte of the message: 120 MB for 10 MB would give 12.
  Report(state, PeakGrowth(state, messages) / messages.front().size(), 15);
}
BENCHMARK(PeakMemory)->Apply(Rounds<1>);

// Works in whole passes over the corpus, which must not be empty, or the loop would not end. With
// the 500 generated messages, 10,000 scans are 20 passes, each followed by a reload.
void ScanAndReload(std::size_t scans) {
  for (std::size_t done = 0; done < scans; done += Corpus().size()) {
    Engine::Scan(Corpus());
    Engine::Reload();
  }
}

void MemoryGrowth(benchmark::State& state) {
  const Engine engine(kBuildUsualNodes);
  ForgetEarlierUse();
  // Brings the process to its working size first, so that the ratio shows growth during the
  // 190,000 scans after it and not the cost of starting.
  ScanAndReload(10'000);
  const double early = ReadBytes(kResident);
  while (state.KeepRunning()) state.SetIterationTime(Seconds([] { ScanAndReload(190'000); }));
  Report(state, ReadBytes(kResident) / early, 1.05);
}
BENCHMARK(MemoryGrowth)->Apply(Rounds<1>);

constexpr int kHostThreads = 8;
constexpr int kHostPasses = 40;  // Over the corpus, on each thread.
constexpr auto kReloadPeriod = std::chrono::milliseconds(10);
constexpr int kReloadsPerSample = 10;
constexpr double kMegabyte = 1024 * 1024;
// The goal: the same figure of the engine of commit 4ae0228, measured once beside this one.
constexpr double kOldEngineHost = 7.65;

// Takes a copy, since nth_element reorders it. The values must not be empty; of an even number it
// gives the upper middle one, 3 for 1, 2, 3, 4.
double Median(std::vector<double> values) {
  std::ranges::nth_element(values, values.begin() + values.size() / 2);
  return values[values.size() / 2];
}

// What a host holds while eight threads scan the corpus and the rule set is reloaded every 10 ms,
// beyond what the engine held once started: the median of the second half of its samples.
void SteadyHost(benchmark::State& state) {
  const Engine engine(kExampleRuleSet);
  ForgetEarlierUse();
  const double started = ReadBytes(kResident);
  std::vector<double> samples;
  while (state.KeepRunning()) {
    // Counts the threads still scanning; the extra thread reloads until it reaches zero.
    std::atomic<int> scanning = kHostThreads;
    const auto scanOrReload = [&](int thread) {
      if (thread < kHostThreads) {
        for (int pass = 0; pass < kHostPasses; ++pass) Engine::Scan(Corpus());
        --scanning;
        return;
      }
      auto next = std::chrono::steady_clock::now();
      for (int reloads = 1; scanning > 0; ++reloads) {
        // Follows a fixed schedule, so the time a reload takes does not stretch the period.
        std::this_thread::sleep_until(next += kReloadPeriod);
        Engine::Reload();
        // Only this thread touches the samples until all are joined, so they need no lock.
        if (reloads % kReloadsPerSample == 0) samples.push_back(ReadBytes(kResident));
      }
    };
    state.SetIterationTime(Seconds([&] { RunOnThreads(kHostThreads + 1, scanOrReload); }));
  }
  // The samples are still in order of time here, so this drops the warm-up; Median would lose that
  // order.
  samples.erase(samples.begin(), samples.begin() + samples.size() / 2);
  Report(state, (Median(samples) - started) / kMegabyte, kOldEngineHost, " MB");
}
BENCHMARK(SteadyHost)->Apply(Rounds<1>);

}  // namespace

double PeakGrowth(const Messages& messages) {
  double seconds = 0;
  return TimedPeakGrowth(messages, seconds);
}

double PeakGrowth(benchmark::State& state, const Messages& messages) {
  double most = 0;
  while (state.KeepRunning()) {
    double seconds = 0;
    // Every round starts from a fresh peak, so the rounds do not add up.
    most = std::max(most, TimedPeakGrowth(messages, seconds));
    state.SetIterationTime(seconds);
  }
  return most;
}

}  // namespace ZazeDovo::Engine::Bench
