// The host's window toolkit: window objects over native windows, docking layout, split bars.
//
// A window object is created by its owner (the toolkit never frees one), set up with the
// constructor or initFrame, sized with setFrame or sizeWindow, and given its native window
// by createWindow. Closing a window ends its native window only; the object stays.
#pragma once

#include <windows.h>

#include "hostkit/node.h"

// A rectangle by its edges; right and bottom lie just outside it, as in Windows.
class RectArea {
 public:
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  RectArea() = default;
  RectArea(int left_, int top_, int right_, int bottom_) : left(left_), top(top_), right(right_), bottom(bottom_) {}

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const RectArea&) const = default;
};

// Layout codes: where a child window goes inside its parent's client area.
enum LayoutCode {
  kLayoutFrame = 0,    // keeps the frame that setFrame gave
  kLayoutTop = 11,     // docks along the top with the height that sizeWindow gave (dockTop)
  kLayoutBottom = 12,  // docks along the bottom with the height that sizeWindow gave
  kLayoutLeft = 13,    // docks at the left with the width that sizeWindow gave
  kLayoutRight = 14,   // docks at the right with the width that sizeWindow gave
  kLayoutFill = 15,    // fills what the docked windows before it left free
};

// A native window's handle and its frame: screen coordinates for a top-level window,
// the parent's client coordinates for a child.
class UIFrame : public Node {
 public:
  UIFrame();

  // Moves a live window at once; before createWindow the frame waits for it.
  void setFrame(const RectArea& area);

  HWND hWnd = nullptr;
  RectArea frame;
};

class UIWindow : public UIFrame {
 public:
  UIWindow();
  UIWindow(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  // Only for window objects the host owns; plug-ins never release theirs. Ends a live
  // native window and leaves the parent's list of children.
  ~UIWindow();
  UIWindow(const UIWindow&) = delete;
  UIWindow& operator=(const UIWindow&) = delete;
  // Does what the five-argument constructor does, for objects made by a default constructor.
  // `flag` is kept for the owner; the toolkit gives it no meaning.
  void initFrame(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  // The size used by docking: width for codes 13 and 14, height for 11 and 12. A split bar never
  // drags the window below `minimum` pixels (0: a small default).
  void sizeWindow(int width, int height, int minimum);

  // Lays the children out again and repaints the whole tree of windows.
  virtual void refreshWindow();
  // The client area changed to width x height; lays the children out again.
  virtual void updateSizes(int width, int height);
  // The top-level window became active (true) or inactive (false).
  virtual void activate(bool active);
  // The window procedure of this object; pass what it leaves alone on to the base. A key
  // that reaches the base of a child window goes on to its parent (the toolkit does this;
  // Windows' DefWindowProc leaves keys alone).
  virtual LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Windows' default handling of a message.
  virtual LRESULT returnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Places every child window by its layout code, in the order they were created.
  virtual void resizeChildren();
  // Moves the native window to `frame`.
  virtual void resizeFrame();
  // Creates the native window of a registered class ("DUIGenWin": grey background,
  // "DUIClearWin": no background); the title becomes the window text and the node name.
  virtual HWND createWindow(const char* className, const char* title, HMENU menu);
  // Docks this window along the top of `free` (layout code 11) and takes that strip from it.
  virtual void dockTop(RectArea& free);

  // The window object of a native window made by the toolkit, or null.
  static UIWindow* fromHandle(HWND window);

  UIWindow* parentWindow = nullptr;
  int layout = kLayoutFrame;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool flag = false;
  int sizeWidth = 0;
  int sizeHeight = 0;
  int sizeMinimum = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  bool active = false;
  uint64_t creationNumber = 0;  // orders the windows by creation

  // Child windows (WS_CHILD) in creation order; the toolkit keeps these links.
  UIWindow* firstChildWindow = nullptr;
  UIWindow* nextSiblingWindow = nullptr;

  bool isChild() const { return (style & WS_CHILD) != 0; }
  // The client area in client coordinates.
  RectArea clientArea() const { return RectArea(0, 0, clientWidth, clientHeight); }

 private:
  void linkToParent();
  void unlinkFromParent();
  void closeChildren();
  void followNativeFrame();
};

// An application's top-level window: keys that nothing in it handled reach every
// application's keyDown.
class AppWindow : public UIWindow {
 public:
  AppWindow() = default;
  AppWindow(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A bar on the inner edge of a docked pane; dragging it resizes the pane and lays the
// window out again. `side` 1 says the pane is docked at the left (the bar on its right
// edge), 2 at the right (the bar on its left edge); any other value follows the pane's
// layout code. The bar is a child of `window` created right away, docked beside the pane.
class HorzSplitBar : public UIWindow {
 public:
  HorzSplitBar(UIWindow* window, UIWindow* pane, COLORREF colour, int side);

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  static constexpr int kWidth = 5;
  UIWindow* pane;
  COLORREF colour;
  bool paneOnLeft;

 private:
  void paint();
  void drag(int xInParent);
  HBRUSH brush_ = nullptr;
  bool dragging_ = false;
  int grabX_ = 0;
  int grabWidth_ = 0;
};

// The toolkit's window classes; createWindow registers them when they are first needed.
void registerToolkitClasses();
