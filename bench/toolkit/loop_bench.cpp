// How often kithost run calls appUpdate: the test application counts its updates over
// 120 of them and reports the time they took. The promise is at least 30 a second.
// KIT_BENCH_QUICK=1 runs it once over 10 updates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/quick.h"

namespace {

void BM_AppUpdatesPerSecond(benchmark::State& state) {
  std::string command = "TOOLAPP_CLOSE_AFTER=" + std::to_string(benchSize(120, 10)) + " TOOLAPP_REPORT=1 " + KIT_HOST +
                        " --plugins " + KIT_PLUGIN_DIR + " run toolapp --headless 2>&1";
  double rate = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      state.SkipWithError("cannot start kithost");
      return;
    }
    char line[256];
    int updates = 0;
    unsigned ms = 0;
    while (fgets(line, sizeof line, pipe)) std::sscanf(line, "toolApp: updates %d in %u ms", &updates, &ms);
    pclose(pipe);
    if (updates < 2 || ms == 0) {
      state.SkipWithError("toolapp reported no updates (is it built?)");
      return;
    }
    rate = (updates - 1) * 1000.0 / ms;
  }
  state.counters["updates_per_second"] = rate;
}
BENCHMARK(BM_AppUpdatesPerSecond)->Iterations(benchSize(3, 1))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
