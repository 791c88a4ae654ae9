// The test interface: device input at window points, pumping, pixels, and a clean start.
#include <cstring>

#include "core.h"
#include "events.h"
#include "kit/kitwin.h"
#include "kit/kitwin_test.h"
#include "input.h"

using namespace kitwin;

namespace {

// With a null window the point is taken as screen coordinates already.
POINT clientPoint(HWND h, int x, int y) {
  POINT p{x, y};
  if (h) ClientToScreen(h, &p);
  return p;
}

// (COLORREF)-1 stands for "no pixel": colorOf leaves the top byte zero, so no real colour can
// equal it.
COLORREF surfacePixel(Window* top, int x, int y) {
  if (!top || !top->surface || !top->surface->holdsPixels() || x < 0 || y < 0 || x >= top->surface->width ||
      y >= top->surface->height)
    return static_cast<COLORREF>(-1);
  return colorOf(top->surface->row(y)[x]);
}

// WM_QUIT is taken off the queue but neither dispatched nor counted, so a quit does not end the
// pumping. The limit stops a handler that keeps posting messages to itself from hanging the test.
int dispatchAll() {
  int n = 0;
  MSG m;
  while (n < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ++n;
  }
  return n;
}

}  // namespace

extern "C" {

void KitTestMouseDown(HWND h, int x, int y, int button) {
  deviceMouse(MouseAction::Down, button, clientPoint(h, x, y));
}
void KitTestMouseUp(HWND h, int x, int y, int button) { deviceMouse(MouseAction::Up, button, clientPoint(h, x, y)); }
void KitTestMouseMove(HWND h, int x, int y) { deviceMouse(MouseAction::Move, 0, clientPoint(h, x, y)); }

void KitTestWheel(HWND h, int x, int y, int delta) { deviceWheel(clientPoint(h, x, y), delta); }

void KitTestClick(HWND h, int x, int y) {
  KitTestMouseDown(h, x, y, KIT_LEFT);
  KitTestMouseUp(h, x, y, KIT_LEFT);
}

// The point counts from the window's outer top left corner, so it can reach the frame. Sums are
// made in 64 bits and clamped because left + x could overflow an int. Both flags give a press and
// then a release at one point; neither gives a move.
void KitTestFrameMouse(HWND h, int x, int y, int down, int up) {
  RECT r{};
  GetWindowRect(h, &r);
  const POINT p{clampCoordinate(static_cast<int64_t>(r.left) + x), clampCoordinate(static_cast<int64_t>(r.top) + y)};
  if (!down && !up) deviceMouse(MouseAction::Move, 0, p);
  if (down) deviceMouse(MouseAction::Down, 0, p);
  if (up) deviceMouse(MouseAction::Up, 0, p);
}

void KitTestKeyDown(UINT vk, char ch) { deviceKey(true, vk, static_cast<unsigned char>(ch)); }
void KitTestKeyUp(UINT vk) { deviceKey(false, vk, 0); }

void KitTestKey(UINT vk, char ch) {
  KitTestKeyDown(vk, ch);
  KitTestKeyUp(vk);
}

void KitTestType(const char* text) {
  for (const char* c = text; c && *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    UINT vk = u;
    // Letters share the key code of their capital while the character keeps its case: 'a' (97) is
    // sent as key 65 with character 'a'.
    if (u >= 'a' && u <= 'z') vk = u - 'a' + 'A';
    else if (u == '\r' || u == '\n') vk = VK_RETURN;
    KitTestKey(vk, *c == '\n' ? '\r' : *c);
  }
}

// Handlers may cause further messages, so rounds repeat until one dispatches nothing, or 1000 have
// run.
int KitTestPump(void) {
  int total = 0;
  for (int round = 0; round < 1000; ++round) {
    KitWaitForEvents(0);
    const int n = dispatchAll();
    total += n;
    if (n == 0) break;
  }
  return total;
}

// Dispatching and `done` come before the clock check, so both run at least once even when ms is
// zero or negative.
int KitTestPumpFor(int ms, int (*done)(void*), void* context) {
  const uint64_t end = nowMs() + static_cast<uint64_t>(ms > 0 ? ms : 0);
  int total = 0;
  while (true) {
    total += dispatchAll();
    if (done && done(context)) break;
    const uint64_t now = nowMs();
    if (now >= end) break;
    // Waits are cut to 20 ms so that `done` is asked again soon even when no event arrives.
    KitWaitForEvents(static_cast<int>(std::min<uint64_t>(end - now, 20)));
  }
  return total;
}

COLORREF KitTestClientPixel(HWND h, int x, int y) {
  Window* w = findWindow(h);
  if (!w) return static_cast<COLORREF>(-1);
  drawFrames();
  const RECT c = clientOnSurface(*w);
  // Checked against the client area first: a point outside it could still lie on the top-level
  // surface and would return a pixel of the frame or of another window.
  if (x < 0 || y < 0 || x >= c.right - c.left || y >= c.bottom - c.top) return static_cast<COLORREF>(-1);
  return surfacePixel(topLevelOf(w), c.left + x, c.top + y);
}

COLORREF KitTestWindowPixel(HWND h, int x, int y) {
  Window* w = findWindow(h);
  if (!w || w->isChild()) return static_cast<COLORREF>(-1);
  drawFrames();
  return surfacePixel(w, x, y);
}

void KitTestReset(void) {
  State& s = state();
  std::vector<HWND> tops;
  // Handles are collected first, so DestroyWindow is not called while walking the live list.
  for (Window* t : s.topLevels) tops.push_back(t->handle);
  for (HWND h : tops) DestroyWindow(h);
  resetSockets();
  // Cleared after the windows are destroyed, so whatever their handlers posted or started on the
  // way out goes too.
  s.timers.clear();
  s.queue.clear();
  s.quit = false;
  s.focus = s.capture = s.active = nullptr;
  s.drag = FrameDrag{};
  std::memset(s.keys, 0, sizeof s.keys);
  s.lastClickWindow = nullptr;
  s.keepPixels = true;
}

}  // extern "C"
