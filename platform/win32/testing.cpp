// The test interface on Windows. Input is injected with SendInput, so Windows itself picks
// the target window, activates, focuses, captures and translates keys; pumping is the
// message loop; pixels are read back from the window's device context.
#include <kitwin_test.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "connections.h"

namespace {

// Absolute SendInput coordinates run from 0 to 65535 across the primary screen, and Windows
// takes the pixel as value * extent / 65536 cut down. Rounded up, the value lands on the pixel
// asked for; rounded to nearest, it falls one short wherever the scale leaves a fraction below
// one half (303 of 1280 became 302).
LONG normalised(int value, int extent) {
  if (extent <= 1) return 0;
  return static_cast<LONG>((static_cast<int64_t>(value) * 65536 + extent - 1) / extent);
}

void sendMouse(POINT at, DWORD flags, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = normalised(at.x, GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = normalised(at.y, GetSystemMetrics(SM_CYSCREEN));
  input.mi.mouseData = data;
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
}

void sendKey(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

POINT clientPoint(HWND h, int x, int y) {
  POINT p{x, y};
  if (h) ClientToScreen(h, &p);
  return p;
}

DWORD buttonFlag(int button, bool down) {
  switch (button) {
    case KIT_RIGHT: return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    case KIT_MIDDLE: return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    default: return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  }
}

// The shift key goes down around a character that needs it, as a user types it.
bool needsShift(UINT vk, char ch) {
  if (!ch) return false;
  SHORT scan = VkKeyScanA(ch);
  return scan != -1 && LOBYTE(scan) == vk && (HIBYTE(scan) & 1);
}

int dispatchWaiting() {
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

// Injected input and the display's answers come in a little after the call that caused
// them: the queue counts as idle once it stays empty for this long.
constexpr DWORD kSettleMs = 30;

BOOL CALLBACK collectTopLevel(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

COLORREF pixelOf(HDC dc, int x, int y) { return dc ? GetPixel(dc, x, y) : CLR_INVALID; }

// The menu hook: Windows tells the owner of a pop-up menu of it (WM_INITMENUPOPUP) and of the
// menu's loop going idle, with the menu's window (WM_ENTERIDLE); a hook on the thread's sent
// messages hears both. Once the hook ran, a timer in the menu's loop ends the menu as soon as
// no input has waited for two settling times.
MenuHook menuHook = nullptr;
void* menuHookContext = nullptr;
HHOOK menuWatch = nullptr;
HMENU menuShown = nullptr;  // told by WM_INITMENUPOPUP, not yet handed to the hook
UINT_PTR quietTimer = 0;
int quietTicks = 0;

void stopQuietTimer() {
  if (quietTimer) KillTimer(nullptr, quietTimer);
  quietTimer = 0;
}

void CALLBACK endMenuOnceQuiet(HWND, UINT, UINT_PTR, DWORD) {
  if (HIWORD(GetQueueStatus(QS_INPUT))) {
    quietTicks = 0;
    return;
  }
  if (++quietTicks < 2) return;
  stopQuietTimer();
  EndMenu();
}

LRESULT CALLBACK watchMenus(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent) {
    if (sent->message == WM_INITMENUPOPUP) menuShown = reinterpret_cast<HMENU>(sent->wParam);
    if (sent->message == WM_EXITMENULOOP) stopQuietTimer();
    if (sent->message == WM_ENTERIDLE && sent->wParam == MSGF_MENU && menuShown) {
      const HMENU menu = menuShown;
      menuShown = nullptr;
      if (menuHook) menuHook(menu, reinterpret_cast<HWND>(sent->lParam), menuHookContext);
      stopQuietTimer();
      quietTicks = 0;
      quietTimer = SetTimer(nullptr, 0, kSettleMs, endMenuOnceQuiet);
    }
  }
  return CallNextHookEx(menuWatch, code, wParam, lParam);
}

}  // namespace

extern "C" {

void KitTestMouseDown(HWND h, int x, int y, int button) { sendMouse(clientPoint(h, x, y), buttonFlag(button, true)); }
void KitTestMouseUp(HWND h, int x, int y, int button) { sendMouse(clientPoint(h, x, y), buttonFlag(button, false)); }
void KitTestMouseMove(HWND h, int x, int y) { sendMouse(clientPoint(h, x, y), 0); }

void KitTestWheel(HWND h, int x, int y, int delta) {
  sendMouse(clientPoint(h, x, y), MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta));
}

void KitTestClick(HWND h, int x, int y) {
  KitTestMouseDown(h, x, y, KIT_LEFT);
  KitTestMouseUp(h, x, y, KIT_LEFT);
}

void KitTestFrameMouse(HWND h, int x, int y, int down, int up) {
  RECT r{};
  GetWindowRect(h, &r);
  const POINT p{r.left + x, r.top + y};
  if (!down && !up) sendMouse(p, 0);
  if (down) sendMouse(p, MOUSEEVENTF_LEFTDOWN);
  if (up) sendMouse(p, MOUSEEVENTF_LEFTUP);
}

// Keys go to the focus window, as typed by a user into its window, which is in front.
static void bringFocusToFront() {
  HWND focus = GetFocus();
  HWND top = focus ? GetAncestor(focus, GA_ROOT) : GetActiveWindow();
  if (top && GetForegroundWindow() != top) SetForegroundWindow(top);
}

void KitTestKeyDown(UINT vk, char ch) {
  bringFocusToFront();
  bool shift = needsShift(vk, ch);
  if (shift) sendKey(VK_SHIFT, true);
  sendKey(static_cast<WORD>(vk), true);
  if (shift) sendKey(VK_SHIFT, false);
}

void KitTestKeyUp(UINT vk) {
  bringFocusToFront();
  sendKey(static_cast<WORD>(vk), false);
}

void KitTestKey(UINT vk, char ch) {
  KitTestKeyDown(vk, ch);
  KitTestKeyUp(vk);
}

void KitTestType(const char* text) {
  for (const char* c = text; c && *c; ++c) {
    char ch = *c == '\n' ? '\r' : *c;
    SHORT scan = VkKeyScanA(ch);
    if (scan == -1) continue;  // not on this keyboard
    KitTestKey(LOBYTE(scan), ch);
  }
}

int KitTestPump(void) {
  int total = 0;
  for (int round = 0; round < 1000; ++round) {
    total += dispatchWaiting();
    MSG m;
    if (!KitWaitForEvents(kSettleMs) && !PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
  }
  return total;
}

int KitTestPumpFor(int ms, int (*done)(void*), void* context) {
  const DWORD start = GetTickCount();
  int total = 0;
  while (true) {
    total += dispatchWaiting();
    if (done && done(context)) break;
    const DWORD spent = GetTickCount() - start;
    if (spent >= static_cast<DWORD>(ms > 0 ? ms : 0)) break;
    KitWaitForEvents(static_cast<int>(std::min<DWORD>(static_cast<DWORD>(ms) - spent, 20)));
  }
  return total;
}

COLORREF KitTestClientPixel(HWND h, int x, int y) {
  if (!IsWindow(h)) return CLR_INVALID;
  RECT client{};
  GetClientRect(h, &client);
  if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return CLR_INVALID;
  UpdateWindow(h);
  HDC dc = GetDC(h);
  COLORREF c = pixelOf(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

COLORREF KitTestWindowPixel(HWND h, int x, int y) {
  if (!IsWindow(h) || (GetWindowLongPtrA(h, GWL_STYLE) & WS_CHILD)) return CLR_INVALID;
  UpdateWindow(h);
  HDC dc = GetWindowDC(h);
  COLORREF c = pixelOf(dc, x, y);
  ReleaseDC(h, dc);
  return c;
}

void KitTestSetMenuHook(MenuHook hook, void* context) {
  menuHook = hook;
  menuHookContext = context;
  if (hook && !menuWatch) menuWatch = SetWindowsHookExA(WH_CALLWNDPROC, watchMenus, nullptr, GetCurrentThreadId());
  if (!hook && menuWatch) {
    UnhookWindowsHookEx(menuWatch);
    menuWatch = nullptr;
    stopQuietTimer();
    menuShown = nullptr;
  }
}

void KitTestReset(void) {
  std::vector<HWND> tops;
  EnumThreadWindows(GetCurrentThreadId(), collectTopLevel, reinterpret_cast<LPARAM>(&tops));
  for (HWND h : tops)
    if (!kitwin32::isHelperWindow(h) && !kitwin32::isServedHelper(h) && IsWindow(h)) DestroyWindow(h);
  ReleaseCapture();
  kitwin32::dropHeldConnections();
  kitwin32::dropServedSockets();
  dispatchWaiting();
}

}  // extern "C"
