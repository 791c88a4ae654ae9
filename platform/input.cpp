// Mouse and keys: finding the target window, activation, focus and capture.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core.h"
#include "input.h"

namespace kitwin {

namespace {

// Both limits are inclusive: a second press exactly 500 ms later and 4 pixels away on each axis
// still makes a double click.
constexpr DWORD kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;
// Indexed by raw.button, 0 left, 1 right, 2 middle, the same order as the tables in buttonMessage.
constexpr UINT kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

// Expects a point already known to lie in w's rectangle, and descends until no visible child holds
// it. Child rectangles are relative to the parent's client area: with the client origin at (100,
// 80), screen point (130, 95) is tested against them as (30, 15). A point on w's own frame yields
// w.
Window* childAt(Window& w, POINT screen) {
  POINT local = screen;
  POINT origin = clientOnScreen(w);
  local.x -= origin.x;
  local.y -= origin.y;
  const RECT c = partsOf(w).client;
  const RECT client{0, 0, c.right - c.left, c.bottom - c.top};
  if (!PtInRect(&client, local)) return &w;
  // The last child is the topmost, so the search runs backwards and the first hit wins.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && PtInRect(&(*it)->rect, local)) return childAt(**it, screen);
  return &w;
}

// activate moves a window to the back of topLevels, so searching from the back meets the frontmost
// window first.
Window* windowAt(POINT screen) {
  auto& tops = state().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (((*it)->style & WS_VISIBLE) && PtInRect(&(*it)->rect, screen)) return childAt(**it, screen);
  return nullptr;
}

bool inClient(Window& w, POINT screen) {
  POINT o = clientOnScreen(w);
  const RECT c = partsOf(w).client;
  return screen.x >= o.x && screen.y >= o.y && screen.x < o.x + c.right - c.left && screen.y < o.y + c.bottom - c.top;
}

// A disabled window takes no input, and neither does anything inside it.
bool takesInput(const Window* w) {
  // The climb ends at the first window that is not a child, so a disabled owner does not block a
  // top-level window.
  for (; w; w = w->isChild() ? w->parent : nullptr)
    if (!w->enabled) return false;
  return true;
}

// Reads the stored key state, which mouseMessage updates first: a left press therefore carries
// MK_LBUTTON in its own message and its release does not.
WPARAM mouseKeys() {
  const auto& k = state().keys;
  WPARAM m = 0;
  if (k[VK_LBUTTON] & 0x80) m |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) m |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) m |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) m |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) m |= MK_CONTROL;
  return m;
}

UINT buttonMessage(RawKind kind, int button, bool doubleClick) {
  static constexpr UINT down[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT dbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN};
  static constexpr UINT up[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  if (kind == RawKind::MouseMove) return WM_MOUSEMOVE;
  if (kind == RawKind::MouseUp) return up[button];
  return doubleClick ? dbl[button] : down[button];
}

bool isDoubleClick(const Window& w, const RawInput& raw) {
  State& s = state();
  const DWORD now = static_cast<DWORD>(nowMs());
  // The unsigned subtraction survives the clock wrapping: from 0xFFFFFF00 to 0x00000064 gives
  // 0x164, or 356 ms.
  const bool dbl = (w.cls && (w.cls->style & CS_DBLCLKS)) && s.lastClickWindow == w.handle &&
                   s.lastClickButton == raw.button && now - s.lastClickTime <= kDoubleClickMs &&
                   std::abs(raw.screen.x - s.lastClick.x) <= kDoubleClickSlop &&
                   std::abs(raw.screen.y - s.lastClick.y) <= kDoubleClickSlop;
  s.lastClickWindow = dbl ? nullptr : w.handle;  // a third click starts again
  s.lastClickButton = raw.button;
  s.lastClickTime = now;
  s.lastClick = raw.screen;
  return dbl;
}

std::optional<MSG> keyMessage(const RawInput& raw) {
  State& s = state();
  // Recorded before a target is sought, so GetKeyState is right even when no window takes the key.
  s.keys[raw.vk & 0xff] = raw.kind == RawKind::KeyDown ? 0x80 : 0;
  // Keys go to the focus window even inside a disabled one, as on Windows; with no focus,
  // to the active window as system keys.
  Window* w = findWindow(s.focus ? s.focus : s.active);
  if (!w || !w->enabled) return std::nullopt;
  // A repeat count of 1 in the low word and raw.ch from bit 16: a press with ch 0x41 gives
  // 0x00410001. A release also sets bits 30 and 31.
  LPARAM lp = 1 | (static_cast<LPARAM>(raw.ch) << 16);
  if (raw.kind == RawKind::KeyUp) lp |= static_cast<LPARAM>(0xC0000000u);
  const bool down = raw.kind == RawKind::KeyDown;
  const UINT message = s.focus ? (down ? WM_KEYDOWN : WM_KEYUP) : (down ? WM_SYSKEYDOWN : WM_SYSKEYUP);
  return MSG{w->handle, message, raw.vk, lp, 0, {}};
}

// A press activates its top-level window, which so takes the focus (see activate). Inside the
// active window the focus stays where it is, as on Windows: a control that wants the focus
// takes it in its own button handler.
bool pressActivates(Window& target, const RawInput& raw) {
  // activate runs window procedures that may destroy the target, so only the handle is kept across
  // it; false tells mouseMessage that the window is gone.
  const HWND h = target.handle;
  Window* top = topLevelOf(&target);
  if (top->exStyle & WS_EX_NOACTIVATE) return true;  // a menu: it never takes the activation
  if (top->handle != state().active) activate(top, WA_CLICKACTIVE);
  return findWindow(h) != nullptr;
}

std::optional<MSG> mouseMessage(const RawInput& raw) {
  State& s = state();
  s.cursor = raw.screen;
  if (raw.kind == RawKind::MouseDown || raw.kind == RawKind::MouseUp)
    s.keys[kButtonKeys[raw.button]] = raw.kind == RawKind::MouseDown ? 0x80 : 0;
  // While a frame drag is on, it swallows all mouse input, and no window gets a message from it.
  if (s.drag.part != FrameDrag::None) {
    if (raw.kind == RawKind::MouseMove) moveFrameDrag(raw.screen);
    if (raw.kind == RawKind::MouseUp) releaseFrameDrag(raw.screen);
    return std::nullopt;
  }
  // The capture window beats the one under the pointer; a stale capture handle falls back to the
  // hit test.
  Window* target = findWindow(s.capture);
  const bool captured = target != nullptr;
  if (!target) target = windowAt(raw.screen);
  if (!target || !takesInput(target)) return std::nullopt;
  const HWND h = target->handle;
  // Returned before activation and the client test, so the wheel activates nothing and works over
  // a frame too. The delta keeps its sign in the high word: -120 becomes 0xFF88.
  if (raw.kind == RawKind::Wheel)  // to the window under the pointer, in screen coordinates
    return MSG{h,
               WM_MOUSEWHEEL,
               MAKEWPARAM(mouseKeys(), static_cast<WORD>(static_cast<short>(raw.delta))),
               MAKELPARAM(static_cast<short>(raw.screen.x), static_cast<short>(raw.screen.y)),
               0,
               {}};
  if (raw.kind == RawKind::MouseDown && !pressActivates(*target, raw)) return std::nullopt;
  // Looked up again because the activation above may have run handlers, leaving the earlier
  // pointer dangling.
  target = findWindow(h);
  if (!target) return std::nullopt;
  // Without capture, only client points make messages; on the frame a left press goes to
  // pressFrame, in coordinates relative to the window's corner, and the rest is dropped. A
  // captured window gets points outside it as well.
  if (!captured && !inClient(*target, raw.screen)) {
    if (raw.kind == RawKind::MouseDown && raw.button == 0) {
      RECT outer;
      GetWindowRect(h, &outer);
      pressFrame(*target, POINT{raw.screen.x - outer.left, raw.screen.y - outer.top}, s.drag);
    }
    return std::nullopt;
  }
  // isDoubleClick overwrites the remembered click, so it must run for presses alone; a move or
  // release would spoil the pair.
  const bool dbl = raw.kind == RawKind::MouseDown && isDoubleClick(*target, raw);
  POINT origin = clientOnScreen(*target);
  // Far coordinates wrap to 16 bits in the message, as on Windows; the difference itself
  // must not overflow on the way.
  const int64_t x = int64_t{raw.screen.x} - origin.x, y = int64_t{raw.screen.y} - origin.y;
  // A captured pointer left of the client area gives negative coordinates: screen x 290 with
  // origin 300 is -10, stored as 0xFFF6.
  return MSG{h,           buttonMessage(raw.kind, raw.button, dbl),
             mouseKeys(), MAKELPARAM(static_cast<short>(x), static_cast<short>(y)),
             0,           {}};
}

}  // namespace

// What the display reported about a window itself, acted on in queue order.
void windowEvent(const RawInput& raw) {
  // The window may have been destroyed while the report waited in the queue.
  Window* w = findWindow(raw.window);
  if (!w) return;
  switch (raw.kind) {
    case RawKind::FocusIn:
      // activate restacks even the window that is already active, so a repeated report is stopped
      // here.
      if (state().active != raw.window) activate(w, WA_ACTIVE);
      break;
    case RawKind::FocusOut:
      // A late report about a window that is no longer active must not deactivate its successor.
      if (state().active == raw.window) activate(nullptr, WA_INACTIVE);
      break;
    case RawKind::Resized:
      if (w->width() != raw.size.cx || w->height() != raw.size.cy)
        SetWindowPos(raw.window, nullptr, 0, 0, raw.size.cx, raw.size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    default: break;
  }
}

// An empty result means the input was used up here or had no taker, so there is no message to
// deliver.
std::optional<MSG> translateRaw(const RawInput& raw) {
  switch (raw.kind) {
    case RawKind::KeyDown:
    case RawKind::KeyUp: return keyMessage(raw);
    case RawKind::FocusIn:
    case RawKind::FocusOut:
    case RawKind::Resized: windowEvent(raw); return std::nullopt;
    default: return mouseMessage(raw);
  }
}

// Takes a top-level window, or null to leave none active. The state changes before any message
// goes out, so handlers see the new active window and may call back into this function; hence the
// repeated lookups.
void activate(Window* w, int how) {
  State& s = state();
  const HWND next = w ? w->handle : nullptr;
  if (w) {
    auto& tops = s.topLevels;
    // Removing and appending raises the window to the top, even when it is already active.
    tops.erase(std::remove(tops.begin(), tops.end(), w), tops.end());
    tops.push_back(w);
    touchGeometry();
  }
  if (next == s.active) return;
  const HWND old = s.active;
  s.active = next;
  if (Window* o = findWindow(old)) {
    markFrameDirty(*o);
    sendTo(*o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(next));
  }
  Window* n = findWindow(next);
  // The old window's handler may have destroyed the next one or activated another; in the latter
  // case the nested call has done the rest. With no window left to activate, the focus is dropped.
  if (!n || s.active != next) {
    if (!n && s.focus) SetFocus(nullptr);
    return;
  }
  markFrameDirty(*n);
  sendTo(*n, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
  // The activated window gets the focus unless its handler already put it inside it.
  Window* f = findWindow(s.focus);
  // The active handle already equals next, so SetFocus does not call back into activate.
  if (findWindow(next) && s.active == next && (!f || topLevelOf(f) != findWindow(next))) SetFocus(next);
}

// Clears the handles without sending messages. A dead focus handle left behind would keep
// keyMessage from falling back to the active window.
void forgetWindow(HWND h) {
  State& s = state();
  if (s.focus == h) s.focus = nullptr;
  if (s.capture == h) s.capture = nullptr;
  if (s.active == h) s.active = nullptr;
  if (s.drag.window == h) s.drag = FrameDrag{};
  if (s.lastClickWindow == h) s.lastClickWindow = nullptr;
}

void deviceMouse(MouseAction action, int button, POINT screen) {
  RawInput raw;
  raw.kind = action == MouseAction::Down ? RawKind::MouseDown
             : action == MouseAction::Up ? RawKind::MouseUp
                                         : RawKind::MouseMove;
  // Keeps the button a valid index for the three-entry tables; 7 becomes 2.
  raw.button = std::clamp(button, 0, 2);
  raw.screen = screen;
  postRaw(raw);
}

void deviceWheel(POINT screen, int delta) {
  RawInput raw;
  raw.kind = RawKind::Wheel;
  raw.screen = screen;
  raw.delta = delta;
  postRaw(raw);
}

void deviceKey(bool down, UINT vk, unsigned char ch) {
  RawInput raw;
  raw.kind = down ? RawKind::KeyDown : RawKind::KeyUp;
  raw.vk = vk & 0xff;
  raw.ch = down ? ch : 0;
  postRaw(raw);
}

// Posted rather than acted on, so the window's own procedure decides what closing means.
void deviceClose(HWND h) { PostMessageA(h, WM_CLOSE, 0, 0); }

void deviceExposed(HWND h) {
  if (Window* w = findWindow(h); w && w->surface) w->surface->touch({0, 0, w->surface->width, w->surface->height});
}

// The display's reports are queued, never acted on inside the wait: the wait runs no
// window procedure, so a handler can never find itself nested in it.
void deviceFocus(HWND h, bool gained) {
  RawInput raw;
  raw.kind = gained ? RawKind::FocusIn : RawKind::FocusOut;
  raw.window = h;
  postRaw(raw);
}

void deviceResized(HWND h, int width, int height) {
  RawInput raw;
  raw.kind = RawKind::Resized;
  raw.window = h;
  raw.size = {width, height};
  postRaw(raw);
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

HWND SetFocus(HWND h) {
  State& s = state();
  Window* w = findWindow(h);
  if (h && !w) return nullptr;
  if (w) {
    Window* top = topLevelOf(w);
    // Activation may itself give the focus to the top-level window. The old focus is therefore
    // read only afterwards, and for a child that top window is then the one told it lost the
    // focus.
    if (top->handle != s.active) activate(top, WA_ACTIVE);
    if (!findWindow(h)) return nullptr;
  }
  const HWND old = s.focus;
  if (old == h) return old;
  s.focus = h;
  if (Window* o = findWindow(old)) sendTo(*o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  // A WM_KILLFOCUS handler may have moved the focus on; then the nested call has already notified
  // its window.
  if (s.focus == h)
    if (Window* n = findWindow(h)) sendTo(*n, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus(void) { return state().focus; }

HWND SetCapture(HWND h) {
  State& s = state();
  // An unknown handle changes nothing and returns the present capture; letting go is
  // ReleaseCapture's job.
  if (!findWindow(h)) return s.capture;
  const HWND old = s.capture;
  s.capture = h;
  if (old && old != h)
    if (Window* o = findWindow(old)) sendTo(*o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
  return old;
}

BOOL ReleaseCapture(void) {
  State& s = state();
  const HWND old = s.capture;
  // Cleared before the message, so a handler that calls GetCapture sees none.
  s.capture = nullptr;
  if (Window* o = findWindow(old)) sendTo(*o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) { return state().capture; }
HWND GetActiveWindow(void) { return state().active; }
HWND GetForegroundWindow(void) { return state().active; }

HWND SetActiveWindow(HWND h) {
  const HWND old = state().active;
  Window* w = findWindow(h);
  if (!w) return nullptr;
  activate(topLevelOf(w), WA_ACTIVE);
  return old;
}

// SetActiveWindow also returns null when nothing was active before, so the second test tells that
// success from a failure.
BOOL SetForegroundWindow(HWND h) { return SetActiveWindow(h) || state().active == h; }

BOOL GetCursorPos(LPPOINT p) {
  if (!p) return FALSE;
  *p = state().cursor;
  return TRUE;
}

// A held key gives a negative value; the low toggle bit is never set.
short GetKeyState(int vk) { return (state().keys[vk & 0xff] & 0x80) ? static_cast<short>(0x8000) : 0; }

HWND WindowFromPoint(POINT p) {
  Window* w = windowAt(p);
  return w ? w->handle : nullptr;
}

}  // extern "C"
