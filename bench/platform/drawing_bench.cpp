// FillRect over a large area against a plain fill of the same pixels, and TextOut of cached
// glyphs.
#include <benchmark/benchmark.h>
#include <kitwin.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "bench/quick.h"

namespace {

constexpr int kSide = 1024;

LRESULT CALLBACK plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The window is made on the first call and kept for the whole run, so both drawing benchmarks
// share it. Headless mode is set before the window is created.
HWND canvas() {
  static HWND w = [] {
    KitSetHeadless(1);
    WNDCLASSA c{};
    c.lpfnWndProc = plainProc;
    c.lpszClassName = "KitBenchWin";
    RegisterClassA(&c);
    return CreateWindowExA(0, "KitBenchWin", "", WS_POPUP | WS_VISIBLE, 0, 0, kSide, kSide, nullptr, nullptr, nullptr,
                           nullptr);
  }();
  return w;
}

void BM_FillRect(benchmark::State& state) {
  HDC dc = GetDC(canvas());
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  // The right and bottom edges of a RECT are exclusive, so this covers 1024 x 1024 = 1,048,576
  // pixels, the number counted per iteration below.
  const RECT r{0, 0, kSide, kSide};
  for (auto _ : state) {
    FillRect(dc, &r, brush);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  DeleteObject(brush);
  ReleaseDC(canvas(), dc);
}
BENCHMARK(BM_FillRect)->Apply(onceWhenQuick);

// The same number of pixels written by a bare loop: the floor FillRect is measured against.
void BM_PlainFill(benchmark::State& state) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (auto _ : state) {
    // 0x0a141e is 10, 20, 30 in hex, the brush's colour with red in the highest of the three
    // bytes. The fill goes row by row over one contiguous buffer.
    for (int y = 0; y < kSide; ++y) std::fill_n(pixels.data() + static_cast<size_t>(y) * kSide, kSide, 0x0a141eu);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_PlainFill)->Apply(onceWhenQuick);

void BM_TextOutCachedGlyphs(benchmark::State& state) {
  HDC dc = GetDC(canvas());
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  // With a transparent background only the glyphs are drawn, so no background fill is mixed into
  // the time per glyph.
  SetBkMode(dc, TRANSPARENT);
  static const char line[] = "The quick brown fox jumps over the lazy dog 0123456789";
  // sizeof counts the terminating null, so one is taken off: 55 - 1 = 54 characters.
  const int n = static_cast<int>(sizeof line - 1);
  TextOutA(dc, 0, 0, line, n);  // fills the glyph cache
  int y = 0;
  for (auto _ : state) {
    TextOutA(dc, 4, y, line, n);
    y = (y + 13) % (kSide - 13);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("items = glyphs");
  ReleaseDC(canvas(), dc);
}
BENCHMARK(BM_TextOutCachedGlyphs)->Apply(onceWhenQuick);

}  // namespace

BENCHMARK_MAIN();
