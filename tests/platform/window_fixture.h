// Windows of one test class whose procedure records every message and lets a test add
// behaviour per window and message.
#pragma once

#include <gtest/gtest.h>
#include <kitwin.h>
#include <kitwin_test.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class WindowTest : public ::testing::Test {
 public:
  using Handler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;

  static WindowTest* current;
  std::vector<Seen> seen;
  std::map<std::pair<HWND, UINT>, Handler> handlers;
  std::map<UINT, Handler> anyWindow;

 protected:
  void SetUp() override {
    KitSetHeadless(1);
    KitTestReset();
    current = this;
    WNDCLASSA c{};
    c.lpfnWndProc = &WindowTest::proc;
    c.lpszClassName = "KitTestWin";
    c.style = CS_DBLCLKS;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassA(&c);  // once per program; later calls fail harmlessly
  }
  void TearDown() override {
    KitTestReset();
    current = nullptr;
  }

  HWND top(int x, int y, int w, int h, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, const char* title = "test") {
    return CreateWindowExA(0, "KitTestWin", title, style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  HWND child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE, DWORD ex = 0) {
    return CreateWindowExA(ex, "KitTestWin", "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
  void on(HWND w, UINT message, Handler h) { handlers[{w, message}] = std::move(h); }

  // The messages seen since the last call, restricted to the given ones.
  std::vector<Seen> take(std::initializer_list<UINT> only) {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      for (UINT m : only)
        if (s.message == m) out.push_back(s);
    seen.clear();
    return out;
  }

  static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    WindowTest* t = current;
    if (!t) return DefWindowProcA(w, m, wp, lp);
    t->seen.push_back({w, m, wp, lp});
    auto it = t->handlers.find({w, m});
    if (it != t->handlers.end()) return it->second(w, wp, lp);
    auto any = t->anyWindow.find(m);
    if (any != t->anyWindow.end()) return any->second(w, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
  }
};

inline WindowTest* WindowTest::current = nullptr;

// Paints the client area of `w` with `color` whenever it gets WM_PAINT.
inline WindowTest::Handler solidPainter(COLORREF color) {
  return [color](HWND w, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HBRUSH b = CreateSolidBrush(color);
    RECT r;
    GetClientRect(w, &r);
    FillRect(dc, &r, b);
    EndPaint(w, &ps);
    DeleteObject(b);
    return 0;
  };
}
