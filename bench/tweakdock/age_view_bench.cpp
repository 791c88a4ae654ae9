// Views of 1,000, 10,000 and 100,000 elements built from one recorded description, from the
// AGE_VIEW message to the first paint done, in three layouts: one section of one group, one
// section of groups of ten, and sections of one group of ten each; node lists of as many
// entries; and the paint of a scrolled view. At the end, the CPU time of each size against
// the size ten times smaller: a step that grows faster than what it builds shows there.
//
// Each round forgets the nodes it made, so every round starts from the same nodes.
// KIT_BENCH_QUICK=1 builds small ones, once each.
#include <benchmark/benchmark.h>
#include <kitwin_test.h>

#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/age_script_stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/frames/agewindowsections.h"

namespace {

// The editor keeps its trees, values, gadgets and window objects by design, some of them
// with nothing pointing to them once their window is gone; the leak checker of a sanitizer
// build does not count what the run allocates.
const KeptMemory keptForTheRun;

// How the elements of a view are laid out.
enum Layout { kOneGroup, kGroupsOfTen, kSectionsOfTen };
const char* const kLayoutNames[] = {"one group", "groups of ten", "sections of ten"};

constexpr int kPaintGroups = 100;

void putEditor(ScriptStream& s, int id, int value) {
  s.putInt(AGE_EDITOR).putString("value").putInts({AGE_TYPE_INT, id, value, 0, 100, 100});
}

void putGroup(ScriptStream& s, int first, int count) {
  s.putInt(AGE_GROUP).putString("group");
  for (int e = 0; e < count; ++e) putEditor(s, first + e, e);
  s.putInt(AGE_GROUP_END);
}

// The recording is what the stream would read.
std::vector<uint8_t> recording(ScriptStream& s) {
  std::vector<uint8_t> bytes;
  while (s.getPending() > 0) bytes.push_back(static_cast<uint8_t>(s.readByte()));
  return bytes;
}

// Integer editors 100 pixels wide, five to a row, in groups of `perGroup` elements, and
// those in sections of `perSection` groups.
std::vector<uint8_t> recordedView(int elements, int perGroup, int perSection) {
  ScriptStream s;
  s.putInt(AGE_VIEW).putString("bench").putInt(1);
  int groups = std::max(1, elements / perGroup);
  for (int g = 0; g < groups; ++g) {
    if (g % perSection == 0) s.putInt(AGE_SECTION).putInt(1).putString("section");
    putGroup(s, g * perGroup, std::min(perGroup, elements - g * perGroup));
    if (g % perSection == perSection - 1 || g == groups - 1) s.putInt(AGE_SECTION_END);
  }
  s.putInt(AGE_END);
  return recording(s);
}

std::vector<uint8_t> recordedView(int elements, Layout layout) {
  switch (layout) {
    case kOneGroup: return recordedView(elements, elements, 1);
    case kGroupsOfTen: return recordedView(elements, 10, elements);
    case kSectionsOfTen: return recordedView(elements, 10, 1);
  }
  return {};
}

// A node list of `entries` objects, each without children.
std::vector<uint8_t> recordedNodeList(int entries) {
  ScriptStream s;
  s.putInt(AGE_NODELIST).putString("objects");
  for (int id = 1; id <= entries; ++id) s.putInt(AGE_NODE).putInt(id).putString("object").putInt(0).putInt(AGE_END);
  s.putInt(AGE_END);
  return recording(s);
}

void setUp() {
  static bool done = [] {
    kitloop::forceHeadless();
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    return modMgr.load("tweakdock") != nullptr;
  }();
  if (!done) std::abort();
}

struct Round {
  uint64_t nodesBefore = nodeMgr.mark();
  ScriptStream wire;
  AgeViewFrame* view = nullptr;
  AgeNodesFrame* list = nullptr;

  ~Round() {
    if (view && view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    if (list && list->hWnd) SendMessageA(list->hWnd, WM_CLOSE, 0, 0);
    nodeMgr.forgetSince(nodesBefore);
  }

  // Reads the view or node list and paints it.
  void build(const std::vector<uint8_t>& recorded) {
    wire.putBytes(recorded);
    auto* service = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
    service->open(&wire, nullptr);
    service->poll(0);
    view = static_cast<AgeViewFrame*>(nodeMgr.findNode("AgeView - bench", nullptr));
    list = static_cast<AgeNodesFrame*>(nodeMgr.findNode("AgeWindowNodes", nullptr));
    KitTestPump();
  }
  AgeSectionTree* right() const { return view->sectionTree->panelTree; }
  bool built() const {
    if (list) return list->nodeTree->root->Child() != nullptr;
    return view && view->sectionTree->root->Child() && right()->root->Child();
  }
};

void timeBuilds(benchmark::State& state, const std::vector<uint8_t>& recorded) {
  setUp();
  for (auto _ : state) {
    state.PauseTiming();
    {
      Round round;
      state.ResumeTiming();
      round.build(recorded);
      state.PauseTiming();
      if (!round.built()) state.SkipWithError("nothing was built");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildView(benchmark::State& state) {
  auto layout = static_cast<Layout>(state.range(1));
  state.SetLabel(kLayoutNames[layout]);
  timeBuilds(state, recordedView(static_cast<int>(state.range(0)), layout));
}

void BM_BuildNodeList(benchmark::State& state) {
  timeBuilds(state, recordedNodeList(static_cast<int>(state.range(0))));
}

void BM_PaintScrolledView(benchmark::State& state) {
  setUp();
  Round round;
  auto elements = static_cast<int>(state.range(0));
  round.build(recordedView(elements, elements / kPaintGroups, kPaintGroups));
  AgeSectionTree* right = round.right();
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  GetScrollInfo(right->hWnd, SB_VERT, &info);
  SendMessageA(right->hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, info.nMax / 2), 0);
  KitTestPump();
  if (right->scrollY == 0) state.SkipWithError("the view did not scroll");
  for (auto _ : state) {
    InvalidateRect(right->hWnd, nullptr, TRUE);
    UpdateWindow(right->hWnd);
  }
}

// The console table, then each build's time against the build ten times smaller in the
// same run (medians when there are repetitions). The builds run on one thread, so their
// CPU time is compared: on a shared machine it moves less than the time on the clock.
class StepReporter : public benchmark::ConsoleReporter {
 public:
  StepReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      std::string name = run.run_name.function_name;
      if (!(single || median) || run.error_occurred || name == "BM_PaintScrolledView") continue;
      // "BM_BuildView/1000/2": the size, and what else the arguments say.
      std::string args = run.run_name.args;
      size_t slash = args.find('/');
      long size = std::stol(args.substr(0, slash));
      std::string kind = name + (slash == std::string::npos ? "" : " (" + run.report_label + ")");
      times_[kind][size].push_back(run.GetAdjustedCPUTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [kind, bySize] : times_)
      for (auto& [size, times] : bySize) {
        auto smaller = bySize.find(size / 10);
        if (smaller == bySize.end()) continue;
        std::printf("%s: %ld against %ld: %.1fx (goal at most 12x)\n", kind.c_str(), size, size / 10,
                    median(times) / median(smaller->second));
      }
  }

 private:
  static double median(std::vector<double>& t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  std::map<std::string, std::map<long, std::vector<double>>> times_;
};

}  // namespace

void buildSizes(benchmark::internal::Benchmark* b, bool layouts) {
  std::vector<int64_t> sizes = benchQuick() ? std::vector<int64_t>{20, 200} : std::vector<int64_t>{1000, 10000, 100000};
  for (int64_t size : sizes) {
    if (!layouts) b->Arg(size);
    else
      for (int layout : {kOneGroup, kGroupsOfTen, kSectionsOfTen}) b->Args({size, layout});
  }
  if (benchQuick()) b->Iterations(1);
}

void viewSizes(benchmark::internal::Benchmark* b) {
  if (benchQuick()) {
    b->Arg(kPaintGroups * 2)->Iterations(1);
    return;
  }
  b->Arg(1000)->Arg(10000);
}

BENCHMARK(BM_BuildView)->Apply([](auto* b) { buildSizes(b, true); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildNodeList)->Apply([](auto* b) { buildSizes(b, false); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScrolledView)->Apply(viewSizes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  StepReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
