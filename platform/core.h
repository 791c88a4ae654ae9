// The layer's state: the window tree, the message queue, input state and device contexts.
// One thread uses all of it, as on Windows.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "paint.h"

namespace kitwin {

class Presenter;

struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
  HINSTANCE instance = nullptr;
  int windowExtra = 0;
};

struct ScrollBar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  bool tracking = false;
  int trackPos = 0;
};

// Window-relative rectangles of a window's parts.
struct Parts {
  RECT caption{};
  RECT closeButton{};
  RECT vbar{};
  RECT hbar{};
  RECT corner{};  // between the two bars
  RECT client{};
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  Window* parent = nullptr;       // WS_CHILD windows only
  HWND owner = nullptr;           // the parent given to a top-level window
  std::vector<Window*> children;  // bottom of the z-order first
  RECT rect{};                    // in the parent's client coordinates, or on the screen for top-level windows
  LONG_PTR userData = 0;
  std::vector<LONG_PTR> extra;
  HFONT font = nullptr;
  bool enabled = true;
  RECT update{};  // client coordinates
  bool erase = false;
  bool frameDirty = true;    // set through markFrameDirty, which lists the window
  bool frameListed = false;  // in State::frameList
  bool paintListed = false;  // in State::paintList
  ScrollBar vbar;
  ScrollBar hbar;
  std::unique_ptr<Surface> surface;  // top-level windows only
  bool destroying = false;
  bool presented = false;   // has a presenter window
  bool sizeOnShow = false;  // an overlapped window hears its first WM_SIZE when first shown

  bool isChild() const { return (style & WS_CHILD) && parent; }
  int width() const { return rect.right - rect.left; }
  int height() const { return rect.bottom - rect.top; }
};

enum class RawKind { MouseDown, MouseUp, MouseMove, Wheel, KeyDown, KeyUp, FocusIn, FocusOut, Resized };

// A device event not yet turned into a window message: the target is found when it is taken
// from the queue, after everything posted before it has been handled.
struct RawInput {
  RawKind kind = RawKind::MouseMove;
  int button = 0;  // 0 left, 1 right, 2 middle
  POINT screen{};
  UINT vk = 0;
  unsigned char ch = 0;
  int delta = 0;          // wheel: 120 a notch, away from the user positive
  HWND window = nullptr;  // focus and size changes: the top-level window they concern
  SIZE size{};
};

struct QueueItem {
  MSG msg{};
  std::optional<RawInput> raw;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
  bool pending = false;
};

enum class GdiKind { Brush, Pen, Font, Region };

struct GdiObject {
  GdiKind kind = GdiKind::Brush;
  COLORREF color = 0;
  bool hollow = false;  // NULL_BRUSH, NULL_PEN, PS_NULL
  bool stock = false;
  int selections = 0;  // how many live DCs have it selected
  RECT region{};
};

struct DeviceContext {
  HWND window = nullptr;  // null: the screen; measures text, draws nothing
  bool paint = false;     // from BeginPaint: limited to the paint rectangle
  RECT paintRect{};
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{};
  std::optional<RECT> clip;  // client coordinates
  // The visible rectangles in surface coordinates, valid while `geometry` matches.
  std::vector<RECT> visible;
  uint64_t geometry = ~0ull;
  POINT origin{};  // the client origin on the surface
};

// What the layer tracks while the mouse button is held on a part it draws itself.
struct FrameDrag {
  enum Part { None, VArrowUp, VArrowDown, VPage, VThumb, HArrowUp, HArrowDown, HPage, HThumb, Close, Caption };
  Part part = None;
  HWND window = nullptr;
  int grab = 0;  // thumb: the press's offset inside the thumb; caption: x, y offsets
  int grabY = 0;
  int repeatCode = -1;  // the scroll code a held arrow or track repeats
};

struct State {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  uintptr_t nextHandle = 0x10000;
  std::vector<Window*> topLevels;  // bottom of the z-order first
  // Windows that may have a frame to draw or a region to paint, so finding them costs what
  // is pending, not a walk over every window. Stale entries are dropped as they are met.
  std::vector<HWND> frameList;
  std::vector<HWND> paintList;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::deque<QueueItem> queue;
  bool quit = false;
  int quitCode = 0;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  uint64_t geometry = 1;  // bumped by every change of the tree or of a window's place
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7f00;
  std::unordered_map<HDC, std::unique_ptr<DeviceContext>> dcs;
  uintptr_t nextDc = 0x20000;
  std::unordered_map<GdiObject*, std::unique_ptr<GdiObject>> objects;
  FrameDrag drag;
  POINT cursor{};
  unsigned char keys[256] = {};
  DWORD lastClickTime = 0;
  POINT lastClick{};
  HWND lastClickWindow = nullptr;
  int lastClickButton = -1;
  std::optional<bool> headless;
  bool keepPixels = true;  // KitKeepPixels
  std::unique_ptr<Presenter> presenter;
  bool presenterTried = false;
};

State& state();

// ---- windows (window.cpp)
Window* findWindow(HWND h);
std::shared_ptr<Window> holdWindow(HWND h);
Window* topLevelOf(Window* w);
bool visibleOnScreen(const Window* w);  // it and every ancestor shown
Parts partsOf(const Window& w);
RECT clientOnSurface(const Window& w);  // the client area in surface coordinates
RECT windowOnSurface(const Window& w);
POINT clientOnScreen(const Window& w);  // the client origin on the screen
RECT screenRect();
// Visible rectangles of the client area (or of the whole window) in surface coordinates.
std::vector<RECT> visibleRects(const Window& w, bool wholeWindow);
void invalidate(Window& w, const RECT* clientRect, bool erase);
void invalidateParentArea(Window& w);
void validate(Window& w, const RECT* clientRect);
void touchGeometry();
// Whether top-level windows hold pixels: always on a display, in memory unless KitKeepPixels(0).
bool pixelsWanted();
// Gives a top-level window pixels (painted anew) or takes them away, as pixelsWanted says.
void keepPixelsOf(Window& top);
void markFrameDirty(Window& w);
// After a change of the parts around the client area (a scroll bar shown or hidden): the
// window is drawn anew and hears WM_SIZE when its client size changed.
void frameChanged(Window& w, const RECT& clientBefore);
// Whether `a` comes first in the order windows paint: top-level windows from the top of
// the z-order, each followed by its children (top first), parents before children.
bool paintsBefore(const Window& a, const Window& b);
void forEachWindow(const std::function<void(Window&)>& fn);

// ---- messages (message.cpp)
LRESULT sendTo(Window& w, UINT message, WPARAM wParam, LPARAM lParam);
void postRaw(const RawInput& raw);
void dropMessagesFor(HWND h);
void dropTimersFor(HWND h);
uint64_t nowMs();
int nextTimerDelay();  // -1 none
bool messageWaiting();

// ---- input (input.cpp)
std::optional<MSG> translateRaw(const RawInput& raw);
void activate(Window* w, int how);
void forgetWindow(HWND h);  // focus, capture and activation leave a dying window

// ---- frame and scroll bars (frame.cpp)
void drawFrame(Window& w);
void drawFrames();
bool pressFrame(Window& w, POINT windowPoint, FrameDrag& drag);
void moveFrameDrag(POINT screen);
void releaseFrameDrag(POINT screen);
ScrollBar* barOf(Window& w, int bar);

// ---- device contexts (gdi.cpp)
GdiObject* stockObject(int index);
void forgetDcsOf(HWND h);

// ---- icons (icons.cpp)
const Image* iconImage(HICON icon);

// ---- presentation (present.cpp)
Presenter* presenter();
void presentAll();
// Takes in what the display sent, without waiting.
void readDisplay();

}  // namespace kitwin
