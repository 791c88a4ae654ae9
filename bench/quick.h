// Benchmark sizes: the full figures by default; KIT_BENCH_QUICK=1 makes every benchmark
// small enough for a smoke run that only shows it still works.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool benchQuick() {
  const char* flag = std::getenv("KIT_BENCH_QUICK");
  return flag && *flag && std::strcmp(flag, "0") != 0;
}

template <class T>
T benchSize(T full, T quick) {
  return benchQuick() ? quick : full;
}

#include <benchmark/benchmark.h>

// For benchmarks that choose their own iteration count: in the smoke run, once.
inline void onceWhenQuick(benchmark::internal::Benchmark* b) {
  if (benchQuick()) b->Iterations(1);
}
