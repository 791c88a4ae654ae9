// Console prints once a debug pane listens: each goes to the console it replaced (here a
// stream that drops the bytes) and into the pane, which repaints at the next dispatch.
#include <benchmark/benchmark.h>
#include <kitwin.h>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "hostkit/window.h"

namespace {

class Discard : public Stream {
 public:
  void writeBytes(const void*, int) override {}
};

class Frame final : public UIWindow {
 public:
  using UIWindow::UIWindow;
};

// The pane of a server nobody watches (headless, no pixels kept: kithost run without
// screenshots), against the same prints into the console alone.
void printInto(benchmark::State& state, bool pane, bool pixels) {
  KitSetHeadless(1);
  KitKeepPixels(pixels ? 1 : 0);
  Discard discard;
  Stream* saved = sysCon;
  sysCon = &discard;
  Frame frame(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
  frame.setFrame(RectArea(0, 0, 570, 206));
  frame.createWindow("DUIGenWin", "BenchFrame", nullptr);
  if (pane) gsys.createDebugStream(&frame);
  const int perDispatch = static_cast<int>(state.range(0));
  int line = 0;
  for (auto _ : state) {
    for (int i = 0; i < perDispatch; ++i) sysCon->print("tweakdock: client %d sent 1234 bytes\n", ++line);
    kitloop::dispatchPending();
  }
  state.SetItemsProcessed(state.iterations() * perDispatch);
  sysCon = saved;
  KitKeepPixels(1);
}

void BM_PrintsIntoAPane(benchmark::State& state) { printInto(state, true, true); }
void BM_PrintsIntoAPaneNobodySees(benchmark::State& state) { printInto(state, true, false); }
void BM_PrintsIntoTheConsoleAlone(benchmark::State& state) { printInto(state, false, false); }
BENCHMARK(BM_PrintsIntoAPane)->Arg(1)->Arg(100)->Apply(onceWhenQuick);
BENCHMARK(BM_PrintsIntoAPaneNobodySees)->Arg(1)->Arg(100)->Apply(onceWhenQuick);
BENCHMARK(BM_PrintsIntoTheConsoleAlone)->Arg(1)->Arg(100)->Apply(onceWhenQuick);

}  // namespace

BENCHMARK_MAIN();
