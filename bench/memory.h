#pragma once

#include <benchmark/benchmark.h>

#include "mail.h"

// What the process holds in memory, as the kernel counts it.
namespace ZazeDovo::Engine::Bench {

// The most that the process held during a scan of the messages, beyond what it held before, in
// bytes. What earlier work has freed is given back first.
double PeakGrowth(const Messages& messages);

// The same, the most of all rounds of the state, each timed.
double PeakGrowth(benchmark::State& state, const Messages& messages);

}  // namespace ZazeDovo::Engine::Bench
