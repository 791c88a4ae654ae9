// A generated JMP file of N triangles imported into a shape of N collision triangles,
// against `wc -w` over the same file in the same run. KIT_BENCH_QUICK=1 takes 10k and 100k.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/polymark/jmp_files.h"
#include "bench/quick.h"
#include "hostkit/module.h"
#include "hostkit/shape.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

namespace {

using jmpfiles::corner;
using jmpfiles::kNames;
using jmpfiles::nameOf;
using jmpfiles::shuffledOrder;

// Everything the benchmarks need for one triangle count. It is built once and shared by all
// benchmarks that ask for that count.
struct Fixture {
  std::string path;          // triangles in the shape's order
  std::string shuffledPath;  // the same lines, shuffled
  BaseShape shape;
};

// A std::map never moves its elements on insertion, so a Fixture reference handed out earlier
// stays valid when another count is added.
std::map<int, Fixture>& fixtures() {
  static std::map<int, Fixture> made;
  return made;
}

void removeFiles() {
  for (auto& [count, fx] : fixtures()) {
    std::remove(fx.path.c_str());
    std::remove(fx.shuffledPath.c_str());
  }
}

// Returns the fixture for this count and builds it on first use. Callers fetch it before their
// timing loop, so writing the files and filling the shape is not measured.
Fixture& fixture(int count) {
  auto found = fixtures().find(count);
  if (found != fixtures().end()) return found->second;
  // Registered once, while the map is still empty, so this test has to come before the insertion
  // below. The map was already constructed by the lookup above, and exit handlers run in reverse
  // order, so removeFiles runs before the map is destroyed.
  if (fixtures().empty()) std::atexit(removeFiles);
  Fixture& fx = fixtures()[count];
  std::string stem = "/tmp/kit_jmp_bench_" + std::to_string(getpid()) + "_" + std::to_string(count);
  fx.path = stem + ".jmp";
  fx.shuffledPath = stem + "_shuffled.jmp";
  jmpfiles::writeJmp(fx.path, jmpfiles::inOrder(count));
  jmpfiles::writeJmp(fx.shuffledPath, shuffledOrder(count));
  for (int i = 0; i < count; ++i) fx.shape.collTris.add(corner(i, 0), corner(i, 1), corner(i, 2), nameOf(i).c_str());
  return fx;
}

// Loads the plugin and adds the 64 MiB heap on the first call only; later calls return the same
// index. runImports calls it before timing starts.
int importHeap() {
  static const int index = [] {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("polymark");
    return gsys.addHeap("jmp bench", 64 << 20);
  }();
  return index;
}

void runImports(benchmark::State& state, const std::string& path, BaseShape& shape) {
  int heap = importHeap();
  Stream* savedConsole = sysCon;
  // The console is switched off for the loop, so console output is not part of the import time,
  // and is put back afterwards.
  sysCon = nullptr;
  for (auto _ : state) {
    // The order matters: the heap is selected before the filter and stream are created, deselected
    // before the stream is deleted, and reset last, when the stream is gone. Each iteration so
    // starts with an empty heap, and the whole cycle is timed.
    gsys.useHeap(heap);
    auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc("polymark"));
    RandomAccessStream* in = gsys.openFile(path.c_str(), true, true);
    filter->importShape(&shape, *in);
    gsys.useHeap(-1);
    delete in;
    gsys.getHeap(heap)->reset();
  }
  sysCon = savedConsole;
  // Every triangle is found, so each one has its word: ground_0 sound_0 effect_0 is bit 25.
  if (shape.collTris[0].info.attribute != 0x2000000u) state.SkipWithError("triangle 0 was not tagged");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Import(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  runImports(state, fx.path, fx.shape);
}

// A file whose triangles come in another order than the shape's.
void BM_ImportShuffled(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  // Uses the same shape as BM_Import, so the two differ only in the order of the triangle lines in
  // the file.
  runImports(state, fx.shuffledPath, fx.shape);
}

void BM_WcWords(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  // Each iteration starts a shell and wc, so the cost of starting them is part of the time. The
  // count itself is thrown away.
  std::string command = "wc -w " + fx.path + " > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("wc failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lookups alone, in file order, for the triangles of a shape of N.
void BM_FindCollTri(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < count; ++i) {
      // The name is built inside the timed loop, so each lookup here includes making a string,
      // unlike in the shuffled variants.
      std::string name = nameOf(i);
      found += fx.shape.findCollTri(corner(i, 0), corner(i, 1), corner(i, 2), name.c_str()) != nullptr;
    }
    // Requires every lookup to hit, so a quick miss cannot pass for a fast lookup. It also uses
    // the results, which keeps the calls from being optimised away.
    if (found != count) state.SkipWithError("a triangle was not found");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same lookups in a shuffled order: no help from the file following the shape.
void BM_FindCollTriShuffled(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  int count = static_cast<int>(state.range(0));
  std::vector<int> order = shuffledOrder(count);
  std::vector<std::string> names;
  // Names repeat every kNames triangles, so a table of 16 replaces building one per lookup:
  // triangle 35 uses names[35 % 16] = names[3], the same text as nameOf(35).
  for (int k = 0; k < kNames; ++k) names.push_back(nameOf(k));
  for (auto _ : state) {
    int found = 0;
    for (int i : order) {
      found +=
          fx.shape.findCollTri(corner(i, 0), corner(i, 1), corner(i, 2), names[size_t(i % kNames)].c_str()) != nullptr;
    }
    if (found != count) state.SkipWithError("a triangle was not found");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same shuffled lookups in batches of the second argument (the filter makes them 16 at a time).
void BM_FindCollTrisShuffled(benchmark::State& state) {
  Fixture& fx = fixture(static_cast<int>(state.range(0)));
  int count = static_cast<int>(state.range(0));
  std::vector<int> order = shuffledOrder(count);
  std::vector<std::string> names;
  for (int k = 0; k < kNames; ++k) names.push_back(nameOf(k));
  // Bounds the two arrays on the stack, so the batch argument must lie between 1 and 64; at 0 the
  // loop over start would never advance.
  constexpr size_t kMaxBatch = 64;
  size_t kBatch = static_cast<size_t>(state.range(1));
  for (auto _ : state) {
    int found = 0;
    CollTriKey keys[kMaxBatch];
    CollTriInfo* results[kMaxBatch];
    for (size_t start = 0; start < order.size(); start += kBatch) {
      // The last batch may be short: 10,000 triangles in batches of 32 make 312 full ones and a
      // last one of 16.
      size_t n = std::min(kBatch, order.size() - start);
      for (size_t k = 0; k < n; ++k) {
        int i = order[start + k];
        // The key holds a bare pointer to the name, so it points into names, which outlives the
        // batch call. The c_str() of a temporary string would dangle by then.
        keys[k] = CollTriKey{corner(i, 0), corner(i, 1), corner(i, 2), names[size_t(i % kNames)].c_str()};
      }
      fx.shape.collTris.findCollTris(keys, n, results);
      for (size_t k = 0; k < n; ++k) found += results[k] != nullptr;
    }
    if (found != count) state.SkipWithError("a triangle was not found");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// These two stand above the registrations because objects at namespace scope in one source file
// are initialised from top to bottom, and the BENCHMARK lines read the values before main runs.
const int64_t kSmall = benchSize(100000, 10000);
const int64_t kLarge = benchSize(1000000, 100000);

void sizes(benchmark::internal::Benchmark* b) {
  // Wall-clock time is needed for wc, which works in a child process that the benchmark's own CPU
  // time does not include. The others use the same clock so that the figures can be compared.
  b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Takes two arguments, so it cannot use sizes(): two triangle counts times three batch sizes give
// six runs, with the count in range(0) and the batch in range(1).
BENCHMARK(BM_FindCollTrisShuffled)
    ->ArgsProduct({{kSmall, kLarge}, {8, 16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FindCollTriShuffled)->Apply(sizes);
BENCHMARK(BM_FindCollTri)->Apply(sizes);
BENCHMARK(BM_Import)->Apply(sizes);
BENCHMARK(BM_ImportShuffled)->Apply(sizes);
BENCHMARK(BM_WcWords)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
