// One idle turn of kithost run's loop with many windows open, as a tweak server with a
// thousand AGE views has them: the loop asks whether any top-level window is left, then
// dispatches what is pending (nothing). BM_IdleTurn asks as the loop does;
// BM_IdleTurnListingWindows lists the top-level windows to ask, as it did before. Compare
// windows:1000 with windows:1 of the same run. Each top-level window has kChildren children.
// KIT_BENCH_QUICK=1 opens 20 windows.
#include <benchmark/benchmark.h>
#include <kitwin.h>

#include <memory>
#include <vector>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/window.h"

namespace {

constexpr int kChildren = 8;

class Frame final : public UIWindow {
 public:
  using UIWindow::UIWindow;
};

// The windows stay open across the benchmarks; each asks for at least its count.
std::vector<std::unique_ptr<Frame>>& windows() {
  static std::vector<std::unique_ptr<Frame>> open;
  return open;
}

void openTopLevels(size_t count) {
  KitSetHeadless(1);
  KitKeepPixels(0);
  while (windows().size() < count * (1 + kChildren)) {
    auto& top = windows().emplace_back(
        std::make_unique<Frame>(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false));
    Frame* parent = top.get();
    parent->setFrame(RectArea(0, 0, 400, 300));
    parent->createWindow("DUIGenWin", "BenchView", nullptr);
    for (int c = 0; c < kChildren; ++c) {
      auto& child =
          windows().emplace_back(std::make_unique<Frame>(parent, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false));
      child->setFrame(RectArea(0, c * 30, 400, c * 30 + 30));
      child->createWindow("DUIGenWin", "BenchChild", nullptr);
    }
  }
  while (kitloop::dispatchPending() > 0) {
  }
}

void BM_IdleTurn(benchmark::State& state) {
  openTopLevels(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kitloop::anyTopLevelWindow());
    benchmark::DoNotOptimize(kitloop::dispatchPending());
  }
}

void BM_IdleTurnListingWindows(benchmark::State& state) {
  openTopLevels(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kitloop::topLevelWindows().empty());
    benchmark::DoNotOptimize(kitloop::dispatchPending());
  }
}

const int kMany = benchSize(1000, 20);

}  // namespace

// The windows add up over the runs: both with one window first, then both with many.
BENCHMARK(BM_IdleTurn)->Arg(1)->ArgName("windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTurnListingWindows)->Arg(1)->ArgName("windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTurn)->Arg(kMany)->ArgName("windows")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleTurnListingWindows)->Arg(kMany)->ArgName("windows")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
