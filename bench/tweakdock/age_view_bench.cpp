// Views of 1,000 and 10,000 elements in 100 groups, built from one recorded description:
// from the AGE_VIEW message to the first paint done, and the paint of the scrolled view.
//
// Each round forgets the nodes it made, so every round starts from the same nodes.
// KIT_BENCH_QUICK=1 builds one small view, once.
#include <benchmark/benchmark.h>
#include <kitwin_test.h>

#include <windows.h>

#include <vector>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/age_script_stream.h"
#include "tweakdock/agecode.h"
#include "tweakdock/agesection.h"
#include "tweakdock/agewindowsections.h"
#include "tweakdock/atxserviceage.h"

namespace {

// The editor keeps its trees, values, gadgets and window objects by design, some of them
// with nothing pointing to them once their window is gone; the leak checker of a sanitizer
// build does not count what the run allocates.
const KeptMemory keptForTheRun;

constexpr int kGroups = 100;

// One section of kGroups groups, the elements spread evenly: integer editors 100 pixels
// wide, five to a row.
std::vector<uint8_t> recordedView(int elements) {
  ScriptStream s;
  s.putInt(AGE_VIEW).putString("bench").putInt(1);
  s.putInt(AGE_SECTION).putInt(1).putString("all");
  for (int g = 0; g < kGroups; ++g) {
    s.putInt(AGE_GROUP).putString("group");
    for (int e = 0; e < elements / kGroups; ++e)
      s.putInt(AGE_EDITOR).putString("value").putInts({AGE_TYPE_INT, g * 1000 + e, e, 0, 100, 100});
    s.putInt(AGE_GROUP_END);
  }
  s.putInt(AGE_SECTION_END).putInt(AGE_END);
  // The recording is what the stream would read.
  std::vector<uint8_t> bytes;
  while (s.getPending() > 0) bytes.push_back(static_cast<uint8_t>(s.readByte()));
  return bytes;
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

  ~Round() {
    if (view && view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    nodeMgr.forgetSince(nodesBefore);
  }

  // Reads the view and paints it.
  void build(const std::vector<uint8_t>& recording) {
    wire.putBytes(recording);
    auto* service = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
    service->open(&wire, nullptr);
    service->poll(0);
    view = static_cast<AgeViewFrame*>(nodeMgr.findNode("AgeView - bench", nullptr));
    KitTestPump();
  }
  AgeSectionTree* right() const { return view->sectionTree->panelTree; }
};

void BM_BuildView(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> recording = recordedView(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    {
      Round round;
      state.ResumeTiming();
      round.build(recording);
      state.PauseTiming();
      if (!round.view || !round.right()->root->Child()) state.SkipWithError("no view was built");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PaintScrolledView(benchmark::State& state) {
  setUp();
  Round round;
  round.build(recordedView(static_cast<int>(state.range(0))));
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

}  // namespace

void viewSizes(benchmark::internal::Benchmark* b) {
  if (benchQuick()) {
    b->Arg(kGroups * 2)->Iterations(1);
    return;
  }
  b->Arg(1000)->Arg(10000);
}

BENCHMARK(BM_BuildView)->Apply(viewSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScrolledView)->Apply(viewSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
