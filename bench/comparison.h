#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string_view>

// Machines differ and are noisy, so every result is a ratio within one run.
namespace ZazeDovo::Engine::Bench {

// The time that `work` takes.
double Seconds(const std::function<void()>& work);

// The processor time that `work` takes on the calling thread, in the kernel too, without the
// waits for the disk.
double ThreadSeconds(const std::function<void()>& work);

// The least that each gave.
struct Bests {
  double work;
  double yardstick;
};

// Lets the two run in turn, each giving its time, and reports the ratio of their best times.
Bests Compare(benchmark::State& state, double goal, const std::function<double()>& work,
              const std::function<double()>& yardstick);

// Shows a figure beside the most that it should be, each followed by the unit, such as " MB".
void Report(benchmark::State& state, double figure, double goal, std::string_view unit = "");

// For BENCHMARK(...)->Apply: that many rounds of a comparison.
template <int Count>
void Rounds(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(Count)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace ZazeDovo::Engine::Bench
