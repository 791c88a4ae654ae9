/*
 * Ties window objects to native windows and lays children out by docking. A shared window
 * procedure looks the handle up in a map and passes the message to the object's virtual
 * processMessage; what that leaves alone goes through returnMessage to the parent or to Windows. A
 * size change stores the new client area and then docks the children, whose own size messages
 * carry the layout further down the tree. The maps and windowBeingCreated are shared without a
 * lock, so the windows belong on one thread. An object needs its style and parent set before
 * createWindow.
 */
#include "hostkit/window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "hostkit/app.h"
#include "hostkit/loop.h"

namespace {

// Never destroyed: window procedures may still run while statics are torn down.
std::unordered_map<HWND, UIWindow*>& windowsByHandle() {
  static auto* map = new std::unordered_map<HWND, UIWindow*>;
  return *map;
}

// The top-level ones apart: the host's loop asks whether any is left at every turn, and
// with a thousand views open a walk over all windows was most of an idle turn.
std::unordered_map<HWND, UIWindow*>& topLevelsByHandle() {
  static auto* map = new std::unordered_map<HWND, UIWindow*>;
  return *map;
}

// The child test reads the object's style, so the style must be final before the native window is
// created.
void remember(HWND handle, UIWindow* window) {
  windowsByHandle()[handle] = window;
  if (!window->isChild()) topLevelsByHandle()[handle] = window;
}

// Erasing a handle that is not there does nothing, so this may run more than once for a window.
void forget(HWND handle) {
  windowsByHandle().erase(handle);
  topLevelsByHandle().erase(handle);
}

// The object whose CreateWindowEx is running: its first messages arrive before the call
// returns the handle.
UIWindow* windowBeingCreated = nullptr;

LRESULT CALLBACK toolkitWindowProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  UIWindow* window = UIWindow::fromHandle(handle);
  // The first message of a new window finds no entry in the map; the object waiting in
  // windowBeingCreated is bound to the handle here, so that its processMessage hears even the
  // creation messages.
  if (!window && windowBeingCreated) {
    window = windowBeingCreated;
    window->hWnd = handle;
    remember(handle, window);
  }
  if (!window) return DefWindowProcA(handle, message, wParam, lParam);
  LRESULT result = window->processMessage(handle, message, wParam, lParam);
  // WM_NCDESTROY as well: a window whose creation failed hears only that.
  if (message == WM_DESTROY || message == WM_NCDESTROY) {
    forget(handle);
    // The object is used again after its processMessage has returned, so it must not be deleted
    // while it handles its own destruction.
    if (window->hWnd == handle) window->hWnd = nullptr;
  }
  return result;
}

void registerClass(const char* name, HBRUSH background) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = toolkitWindowProc;
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  RegisterClassA(&windowClass);
}

constexpr int kDefaultMinimum = 16;

// Windows' default hands a wheel turn to the parent and scrolls nothing; a toolkit window
// with a vertical scroll bar scrolls as its arrows would, three lines a notch.
LRESULT wheelScroll(HWND window, int delta) {
  constexpr int kLinesPerNotch = 3;
  // Whole notches only: a delta of 120 gives 3 lines up, -240 gives 6 down, and anything short of
  // 120 divides to 0 and scrolls nothing.
  const int lines = delta / WHEEL_DELTA * kLinesPerNotch;
  // A scroll handler may destroy the window, so it is checked again before each message.
  for (int i = 0; i < std::abs(lines) && IsWindow(window); ++i)
    SendMessageA(window, WM_VSCROLL, lines < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
  if (lines && IsWindow(window)) SendMessageA(window, WM_VSCROLL, SB_ENDSCROLL, 0);
  return 0;
}

// Reads the live style, not the object's field, so a scroll bar added or removed after creation
// counts.
bool hasVerticalBar(HWND window) { return GetWindowLongPtrA(window, GWL_STYLE) & WS_VSCROLL; }

}  // namespace

// The map has no useful order, so the handles are sorted by creation number, oldest first.
std::vector<HWND> kitloop::topLevelWindows() {
  std::vector<std::pair<uint64_t, HWND>> found;
  for (const auto& [handle, window] : topLevelsByHandle()) found.emplace_back(window->creationNumber, handle);
  std::sort(found.begin(), found.end());
  std::vector<HWND> handles;
  for (const auto& entry : found) handles.push_back(entry.second);
  return handles;
}

bool kitloop::anyTopLevelWindow() { return !topLevelsByHandle().empty(); }

void registerToolkitClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  registerClass("DUIGenWin", CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  registerClass("DUIClearWin", nullptr);
}

// ---- UIFrame

UIFrame::UIFrame() : Node("UIWindow") {}

void UIFrame::setFrame(const RectArea& area) {
  frame = area;
  if (hWnd) MoveWindow(hWnd, frame.left, frame.top, frame.width(), frame.height(), TRUE);
}

// ---- UIWindow

UIWindow::UIWindow() = default;

UIWindow::UIWindow(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_) {
  initFrame(parent, layout_, style_, exStyle_, flag_);
}

void UIWindow::initFrame(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_) {
  parentWindow = parent;
  layout = layout_;
  style = style_;
  exStyle = exStyle_;
  flag = flag_;
  // The link depends on the style and parent assigned above; a top-level window never enters its
  // parent's list.
  if (isChild()) linkToParent();
}

UIWindow::~UIWindow() {
  if (hWnd) {
    HWND handle = hWnd;
    // Forgotten before DestroyWindow, so that the messages this sends no longer find an object
    // that is half torn down.
    forget(handle);
    hWnd = nullptr;
    DestroyWindow(handle);
  }
  unlinkFromParent();
  // Child objects may outlive this one; they must not reach back into it.
  for (UIWindow* child = firstChildWindow; child;) {
    UIWindow* next = child->nextSiblingWindow;
    child->parentWindow = nullptr;
    child->nextSiblingWindow = nullptr;
    child = next;
  }
  firstChildWindow = nullptr;
}

void UIWindow::unlinkFromParent() {
  if (!parentWindow) return;
  // Walks the addresses of the links rather than the windows, so the first child and a later one
  // are taken out the same way.
  for (UIWindow** link = &parentWindow->firstChildWindow; *link; link = &(*link)->nextSiblingWindow) {
    if (*link == this) {
      *link = nextSiblingWindow;
      break;
    }
  }
  nextSiblingWindow = nullptr;
}

void UIWindow::linkToParent() {
  if (!parentWindow) return;
  UIWindow** link = &parentWindow->firstChildWindow;
  while (*link) {
    // Already in the list: a repeated initFrame neither adds the window twice nor changes its
    // place. New children go to the end, and docking depends on that order.
    if (*link == this) return;
    link = &(*link)->nextSiblingWindow;
  }
  *link = this;
  nextSiblingWindow = nullptr;
}

void UIWindow::sizeWindow(int width, int height, int minimum) {
  sizeWidth = width;
  sizeHeight = height;
  sizeMinimum = minimum;
}

UIWindow* UIWindow::fromHandle(HWND window) {
  if (!window) return nullptr;
  auto& map = windowsByHandle();
  auto found = map.find(window);
  return found == map.end() ? nullptr : found->second;
}

HWND UIWindow::createWindow(const char* className, const char* title, HMENU menu) {
  if (hWnd) return hWnd;  // one native window per object at a time
  registerToolkitClasses();
  if (title) setName(title);
  HWND parent = parentWindow ? parentWindow->hWnd : nullptr;
  DWORD createStyle = style;
#ifdef _WIN32
  if (kitloop::messagesOnly()) {
    // Nothing is shown, so there is nothing to draw children on; the top level still hears
    // its messages, socket notices and timers.
    if (isChild()) return nullptr;
    parent = HWND_MESSAGE;
    createStyle &= ~WS_VISIBLE;
  }
#endif
  // A handler may create another window while this one is being created; the outer object is put
  // back once the inner call returns.
  UIWindow* outer = windowBeingCreated;
  windowBeingCreated = this;
  HWND created = CreateWindowExA(exStyle, className, title ? title : "", createStyle, frame.left, frame.top,
                                 frame.width(), frame.height(), parent, menu, nullptr, nullptr);
  windowBeingCreated = outer;
  if (!created) return nullptr;
  // Normally toolkitWindowProc has set the handle already. This covers a class with another window
  // procedure, which never binds the object.
  if (hWnd != created) {
    hWnd = created;
    remember(created, this);
  }
  static uint64_t windowsCreated = 0;
  creationNumber = ++windowsCreated;
  // Read here as well, so the client size is right even if no WM_SIZE reached updateSizes during
  // creation.
  RECT client{};
  GetClientRect(hWnd, &client);
  clientWidth = client.right - client.left;
  clientHeight = client.bottom - client.top;
  // A child takes part in docking only once it has a native window, so the parent's layout has to
  // be redone now.
  if (isChild() && parentWindow) parentWindow->resizeChildren();
  return hWnd;
}

void UIWindow::refreshWindow() {
  resizeChildren();
  if (hWnd) InvalidateRect(hWnd, nullptr, TRUE);
  for (UIWindow* child = firstChildWindow; child; child = child->nextSiblingWindow) {
    if (child->hWnd) child->refreshWindow();
  }
}

void UIWindow::updateSizes(int width, int height) {
  // The new size must be stored before resizeChildren, which starts from clientArea.
  clientWidth = width;
  clientHeight = height;
  followNativeFrame();
  resizeChildren();
}

// A top-level window moved or resized by its user: the frame follows it.
void UIWindow::followNativeFrame() {
  // A child's frame is in its parent's coordinates and set by layout; the screen rectangle read
  // below would spoil it.
  if (isChild() || !hWnd) return;
  RECT outer{};
  GetWindowRect(hWnd, &outer);
  frame = RectArea(outer.left, outer.top, outer.right, outer.bottom);
}

void UIWindow::activate(bool isActive) { active = isActive; }

void UIWindow::resizeChildren() {
  // Each docked child cuts its strip off `free`, so order matters. In 800 x 600, a top bar 30
  // high, then a left pane 200 wide, leave a fill window the rectangle 200, 30, 800, 600.
  RectArea free = clientArea();
  for (UIWindow* child = firstChildWindow; child; child = child->nextSiblingWindow) {
    if (!child->hWnd) continue;
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow; a
    // pane wider than the space left gets just that space.
    int wide = std::clamp(child->sizeWidth, 0, std::max(free.width(), 0));
    switch (child->layout) {
      case kLayoutTop: child->dockTop(free); break;
      case kLayoutBottom: {
        int high = std::clamp(child->sizeHeight, 0, std::max(free.height(), 0));
        child->frame = RectArea(free.left, free.bottom - high, free.right, free.bottom);
        free.bottom -= high;
        break;
      }
      case kLayoutLeft:
        child->frame = RectArea(free.left, free.top, free.left + wide, free.bottom);
        free.left += wide;
        break;
      case kLayoutRight:
        child->frame = RectArea(free.right - wide, free.top, free.right, free.bottom);
        free.right -= wide;
        break;
      case kLayoutFill:
        child->frame = free;
        // No width remains after a fill window, so children docked later come out with zero width.
        free.left = free.right;
        break;
      default: break;
    }
    child->resizeFrame();
  }
}

void UIWindow::dockTop(RectArea& free) {
  int high = std::clamp(sizeHeight, 0, std::max(free.height(), 0));
  frame = RectArea(free.left, free.top, free.right, free.top + high);
  free.top += high;
}

void UIWindow::resizeFrame() {
  if (hWnd) MoveWindow(hWnd, frame.left, frame.top, frame.width(), frame.height(), TRUE);
}

void UIWindow::closeChildren() {
  // Sent, not posted: the children have handled WM_CLOSE before the default handling destroys this
  // window and its native children with it. The objects stay in the list, so the walk can go on.
  for (UIWindow* child = firstChildWindow; child; child = child->nextSiblingWindow) {
    if (child->hWnd) SendMessageA(child->hWnd, WM_CLOSE, 0, 0);
  }
}

LRESULT UIWindow::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: updateSizes(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: followNativeFrame(); break;
    case WM_ACTIVATE: activate(LOWORD(wParam) != WA_INACTIVE); break;
    case WM_CLOSE: closeChildren(); break;
    default: break;
  }
  return returnMessage(window, message, wParam, lParam);
}

LRESULT UIWindow::returnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows' default leaves a key where it is; the toolkit hands what a child window left
  // alone on to its parent, so a frame sees every key its gadgets do not handle.
  bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR;
  // The parent receives the key as a message of its own and may pass it on in turn, so an
  // unhandled key climbs to the top-level window.
  if (key && isChild() && parentWindow && parentWindow->hWnd)
    return SendMessageA(parentWindow->hWnd, message, wParam, lParam);
  if (message == WM_MOUSEWHEEL && hasVerticalBar(window)) return wheelScroll(window, GET_WHEEL_DELTA_WPARAM(wParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- AppWindow

AppWindow::AppWindow(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_)
    : UIWindow(parent, layout_, style_, exStyle_, flag_) {}

LRESULT AppWindow::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && !isChild()) {
    // The count is read anew at each turn, since a keyDown may change the number of applications.
    for (int i = 0; i < BaseApp::count(); ++i) BaseApp::at(i)->keyDown(static_cast<int>(wParam));
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

// ---- HorzSplitBar

HorzSplitBar::HorzSplitBar(UIWindow* window, UIWindow* pane_, COLORREF colour_, int side)
    : pane(pane_), colour(colour_) {
  paneOnLeft = side == 1 || (side != 2 && pane && pane->layout == kLayoutLeft);
  brush_ = CreateSolidBrush(colour);
  // The bar docks on the same side as its pane. Linked after it, it lands on the inner edge: a
  // left pane 200 wide puts the bar at 200 to 205.
  initFrame(window, paneOnLeft ? kLayoutLeft : kLayoutRight, WS_CHILD | WS_VISIBLE, 0, false);
  sizeWindow(kWidth, 0, 0);
  if (window && window->hWnd) createWindow("DUIClearWin", "HorzSplitBar", nullptr);
}

void HorzSplitBar::paint() {
  RECT update{};
  GetUpdateRect(hWnd, &update, FALSE);
  HDC dc = GetDC(hWnd);
  RECT all{0, 0, clientWidth, clientHeight};
  FillRect(dc, &all, brush_);
  ReleaseDC(hWnd, dc);
  // GetDC, unlike BeginPaint, leaves the update region as it is; without this call Windows would
  // keep sending WM_PAINT.
  ValidateRect(hWnd, &update);
}

// `xInParent` is the mouse in the parent's client coordinates, which stay put while the
// bar moves under the mouse.
void HorzSplitBar::drag(int xInParent) {
  if (!pane || !parentWindow) return;
  // Measured from where the drag began, so rounding and clamping do not add up. A pane 200 wide,
  // grabbed at 202 and dragged to 252, becomes 250 on the left or 150 on the right.
  int moved = xInParent - grabX_;
  int wanted = paneOnLeft ? grabWidth_ + moved : grabWidth_ - moved;
  int minimum = pane->sizeMinimum > 0 ? pane->sizeMinimum : kDefaultMinimum;
  // Leaves room for the bar and the same minimum beyond it: 800 wide with minimum 16 gives 779. In
  // a narrow window the maximum rises to the minimum, so the clamp stays valid.
  int maximum = std::max(minimum, parentWindow->clientWidth - kWidth - minimum);
  int width = std::clamp(wanted, minimum, maximum);
  if (width == pane->sizeWidth) return;
  pane->sizeWindow(width, pane->sizeHeight, pane->sizeMinimum);
  parentWindow->resizeChildren();
}

LRESULT HorzSplitBar::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The mouse position is relative to the bar, so adding the bar's left edge gives the parent's
  // coordinates. It is signed, as a captured mouse can be left of the bar, and means something
  // only for the mouse messages.
  int xInParent = frame.left + GET_X_LPARAM(lParam);
  switch (message) {
    case WM_PAINT: paint(); return 0;
    // Claims the background is erased; paint fills the whole bar anyway, and erasing first would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      dragging_ = true;
      grabX_ = xInParent;
      grabWidth_ = pane ? pane->sizeWidth : 0;
      // The bar is only a few pixels wide; capture keeps the moves and the button release coming
      // when the mouse leaves it.
      SetCapture(window);
      return 0;
    case WM_MOUSEMOVE:
      if (dragging_) drag(xInParent);
      return 0;
    case WM_LBUTTONUP:
      if (dragging_) {
        drag(xInParent);
        dragging_ = false;
        ReleaseCapture();
      }
      return 0;
    default: return UIWindow::processMessage(window, message, wParam, lParam);
  }
}
