// Measures the engine against its goals; docs/performance.md explains them.
// Usage: bench [BENCHMARK OPTION...] [MAIL FOLDER]

#include <benchmark/benchmark.h>

#include <iostream>

#include "mail.h"

using namespace ZazeDovo::Engine::Bench;

int main(int argc, char** argv) try {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) {
    Corpus() = ReadMessages(argv[1]);
    if (Corpus().empty()) throw std::runtime_error("The folder has no .eml files.");
  } else {
    for (unsigned i = 0; i < 500; ++i) Corpus().push_back(GenerateMessage(1000 + 25 * i, i));
  }
  benchmark::RunSpecifiedBenchmarks();
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::cerr << "bench: " << error.what() << '\n';
  return EXIT_FAILURE;
}
