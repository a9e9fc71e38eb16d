// Measures the engine against its goals; docs/performance.md explains them.
// Usage: bench [BENCHMARK OPTION...] [MAIL FOLDER]

#include <benchmark/benchmark.h>

#include <iostream>

#include "mail.h"

using namespace ZazeDovo::Engine::Bench;

int main(int argc, char** argv) try {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) {
    ReadCorpus(argv[1]);
  } else {
    GenerateCorpus();
  }
  benchmark::RunSpecifiedBenchmarks();
  return EXIT_SUCCESS;
} catch (const std::exception& error) {
  std::cerr << "bench: " << error.what() << '\n';
  return EXIT_FAILURE;
}
