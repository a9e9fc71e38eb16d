/*
 * Times callables by wall clock or by the calling thread's processor clock, and turns two
 * alternating measurements into one ratio. Compare keeps the minimum of each side over the rounds
 * of the state and hands the quotient to Report, which writes it into the label.
 */
#include "comparison.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "common/numeric.h"

namespace ZazeDovo::Engine::Bench {

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ThreadSeconds(const std::function<void()>& work) {
  const auto now = [] {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
  };
  const double start = now();
  work();
  return now() - start;
}

Bests Compare(benchmark::State& state, double goal, const std::function<double()>& work,
              const std::function<double()>& yardstick) {
  double bestWork = INFINITY;
  double bestYardstick = INFINITY;
  while (state.KeepRunning()) {
    // Both run in every round, so a slow spell can hit either side. Only the work's seconds become
    // the iteration time.
    bestYardstick = std::min(bestYardstick, yardstick());
    const double seconds = work();
    bestWork = std::min(bestWork, seconds);
    state.SetIterationTime(seconds);
  }
  Report(state, bestWork / bestYardstick, goal);
  return {bestWork, bestYardstick};
}

void Report(benchmark::State& state, double figure, double goal, std::string_view unit) {
  // The unrounded figure is compared, and one equal to the goal is within it.
  state.SetLabel(FormatFixed(figure, 3) + std::string(unit) +
                 (figure <= goal ? ", within " : ", MISSES ") + FormatGeneral(goal, 3) +
                 std::string(unit));
}

}  // namespace ZazeDovo::Engine::Bench
