// The X11 presentation under a private Xvfb server: pixels reach the screen, and what the
// server reports (buttons, keys, the window manager's close) arrives as window messages.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include "window_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "tests/support/xvfb.h"

namespace {

class X11Test : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    unsetenv("KIT_HEADLESS");
    server = new XvfbServer("800x600x24");
    if (!server->display().empty()) setenv("DISPLAY", server->display().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(server->display().empty()) << "Xvfb did not start (tools/deps.sh installs it): " << server->log();
    WindowTest::SetUp();
    KitSetHeadless(0);
    ASSERT_FALSE(KitIsHeadless()) << "the layer found no display";
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
    if (!server->display().empty()) {
      WindowTest::TearDown();
      KitSetHeadless(1);
    }
  }
  // The only top-level X window there is: no window manager runs on this server.
  ::Window ourWindow() {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
    ::Window w = n ? kids[n - 1] : 0;
    if (kids) XFree(kids);
    return w;
  }
  unsigned long screenPixel(int sx, int sy) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), sx, sy, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = image ? XGetPixel(image, 0, 0) : ~0ul;
    if (image) XDestroyImage(image);
    return p;
  }
  // The X server shows a window in its own time: look until the pixel is as expected, or give
  // up after a few seconds and hand back what is there.
  unsigned long awaitScreenPixel(int sx, int sy, unsigned long expected) {
    unsigned long p = screenPixel(sx, sy);
    for (int i = 0; i < 60 && p != expected; ++i) {
      settle();
      p = screenPixel(sx, sy);
    }
    return p;
  }
  // Until our window is on the screen, so events sent to it reach it (a few seconds at most).
  bool awaitShown() {
    for (int i = 0; i < 100; ++i) {
      XWindowAttributes a{};
      ::Window w = ourWindow();
      if (w && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) return true;
      KitTestPumpFor(30, nullptr, nullptr);
    }
    return false;
  }
  void settle() {
    XSync(x, False);
    KitTestPumpFor(150, nullptr, nullptr);
    XSync(x, False);
  }
  // Sends `e` to our window and dispatches until `awaited` has come (a few seconds at most).
  void send(XEvent e, long mask, UINT awaited) {
    e.xany.window = ourWindow();
    e.xany.display = x;
    XSendEvent(x, e.xany.window, False, mask, &e);
    XSync(x, False);
    struct Ctx {
      WindowTest* t;
      UINT m;
    } ctx{this, awaited};
    KitTestPumpFor(3000, [](void* p) {
      auto* c = static_cast<Ctx*>(p);
      for (const Seen& s : c->t->seen)
        if (s.message == c->m) return 1;
      return 0;
    }, &ctx);
    KitTestPump();
  }
  static inline XvfbServer* server = nullptr;
  Display* x = nullptr;
};

TEST_F(X11Test, ThePixelsOfAWindowReachTheScreen) {
  HWND w = top(50, 40, 200, 120);
  on(w, WM_PAINT, solidPainter(RGB(255, 0, 0)));
  POINT origin{10, 10};
  ClientToScreen(w, &origin);
  EXPECT_EQ(awaitScreenPixel(origin.x, origin.y, 0xff0000ul), 0xff0000ul);
  // The title bar as the layer drew it.
  const COLORREF caption = KitTestWindowPixel(w, 60, 8);
  const unsigned long want = static_cast<unsigned long>(GetRValue(caption)) << 16 | GetGValue(caption) << 8 | GetBValue(caption);
  EXPECT_EQ(awaitScreenPixel(50 + 60, 40 + 8, want), want);
  on(w, WM_PAINT, solidPainter(RGB(0, 0, 255)));
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_EQ(awaitScreenPixel(origin.x, origin.y, 0x0000fful), 0x0000fful) << "a repaint did not reach the screen";
}

TEST_F(X11Test, ButtonsKeysAndTheCloseRequestArriveAsMessages) {
  HWND w = top(50, 40, 200, 120);
  ASSERT_TRUE(awaitShown()) << "the window never showed on the X server";
  seen.clear();
  POINT client{0, 0};
  ClientToScreen(w, &client);
  XEvent e{};
  e.type = ButtonPress;
  e.xbutton.button = Button1;
  e.xbutton.x = client.x - 50 + 15;
  e.xbutton.y = client.y - 40 + 25;
  e.xbutton.same_screen = True;
  send(e, ButtonPressMask, WM_LBUTTONDOWN);
  std::vector<Seen> s = take({WM_LBUTTONDOWN});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(s[0].lParam), 15);
  EXPECT_EQ(GET_Y_LPARAM(s[0].lParam), 25);

  XEvent k{};
  k.type = KeyPress;
  k.xkey.keycode = XKeysymToKeycode(x, XK_a);
  k.xkey.same_screen = True;
  send(k, KeyPressMask, WM_CHAR);
  s = take({WM_KEYDOWN, WM_CHAR});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(s[1].wParam, static_cast<WPARAM>('a'));

  XEvent c{};
  c.type = ClientMessage;
  c.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  c.xclient.format = 32;
  c.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  send(c, NoEventMask, WM_CLOSE);
  EXPECT_EQ(take({WM_CLOSE}).size(), 1u);
  EXPECT_FALSE(IsWindow(w)) << "WM_CLOSE's default destroys the window";
}

}  // namespace
