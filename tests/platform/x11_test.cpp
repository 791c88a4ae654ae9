// The X11 presentation under a private Xvfb server: pixels reach the screen, and what the
// server reports (buttons, keys, the window manager's close) arrives as window messages.
// gtest first: Xlib's macros (None, Bool) would break its templates.
#include "window_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    KitTestPumpFor(
        3000,
        [](void* p) {
          auto* c = static_cast<Ctx*>(p);
          for (const Seen& s : c->t->seen)
            if (s.message == c->m) return 1;
          return 0;
        },
        &ctx);
    KitTestPump();
  }
  static inline XvfbServer* server = nullptr;
  Display* x = nullptr;
};

// The work area is the desktop's when its window manager says it (_NET_WORKAREA, here a
// panel along the top), else the screen less a task bar strip at the bottom.
TEST_F(X11Test, TheWorkAreaIsTheDesktopsWhenItSaysOne) {
  Atom workArea = XInternAtom(x, "_NET_WORKAREA", False);
  struct Case {
    const char* name;
    std::vector<long> said;  // empty: no property
    RECT want;
  } cases[] = {
      {"nothing said", {}, {0, 0, 800, 600 - 32}},
      {"a panel along the top", {0, 27, 800, 573}, {0, 27, 800, 600}},
      {"a dock on the left, two desktops", {64, 0, 736, 600, 64, 0, 736, 600}, {64, 0, 800, 600}},
      {"an area off the screen is not believed", {0, 0, 1600, 1200}, {0, 0, 800, 600 - 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.said.empty()) {
      XDeleteProperty(x, DefaultRootWindow(x), workArea);
    } else {
      XChangeProperty(x, DefaultRootWindow(x), workArea, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(c.said.data()), static_cast<int>(c.said.size()));
    }
    XSync(x, False);
    RECT got{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &got, 0));
    EXPECT_TRUE(EqualRect(&got, &c.want)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
  XDeleteProperty(x, DefaultRootWindow(x), workArea);
  XSync(x, False);
}

TEST_F(X11Test, ThePixelsOfAWindowReachTheScreen) {
  HWND w = top(50, 40, 200, 120);
  on(w, WM_PAINT, solidPainter(RGB(255, 0, 0)));
  POINT origin{10, 10};
  ClientToScreen(w, &origin);
  EXPECT_EQ(awaitScreenPixel(origin.x, origin.y, 0xff0000ul), 0xff0000ul);
  // The title bar as the layer drew it.
  const COLORREF caption = KitTestWindowPixel(w, 60, 8);
  const unsigned long want =
      static_cast<unsigned long>(GetRValue(caption)) << 16 | GetGValue(caption) << 8 | GetBValue(caption);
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

// What another client of the server gets when it asks for the CLIPBOARD selection in
// `target`; "<none>" when no answer came within a few seconds.
std::string askClipboard(Display* x, Atom target) {
  ::Window asker = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
  Atom landing = XInternAtom(x, "TEST_LANDING", False);
  XConvertSelection(x, clipboard, target, landing, asker, CurrentTime);
  XFlush(x);
  std::string got = "<none>";
  XEvent e;
  for (int i = 0; i < 150; ++i) {
    if (XCheckTypedWindowEvent(x, asker, SelectionNotify, &e)) {
      got = "<refused>";
      if (e.xselection.property == 0) break;
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(x, asker, landing, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after, &data);
      if (format == 8) got = std::string(reinterpret_cast<char*>(data), count);
      if (format == 32) got = "atoms:" + std::to_string(count);
      if (data) XFree(data);
      break;
    }
    KitTestPumpFor(20, nullptr, nullptr);  // the layer answers while it dispatches
  }
  XDestroyWindow(x, asker);
  return got;
}

TEST_F(X11Test, TextSetOnTheClipboardIsTheServersClipboardSelection) {
  HWND w = top(50, 50, 100, 100);
  const char latin1[] = "caf\xe9 255 0";
  ASSERT_TRUE(OpenClipboard(w));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof latin1);
  std::memcpy(GlobalLock(block), latin1, sizeof latin1);
  ASSERT_EQ(SetClipboardData(CF_TEXT, block), block);
  CloseClipboard();
  EXPECT_NE(XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False)), 0u);
  EXPECT_EQ(askClipboard(x, XInternAtom(x, "UTF8_STRING", False)), "caf\xc3\xa9 255 0");
  EXPECT_EQ(askClipboard(x, XA_STRING), latin1);
  EXPECT_EQ(askClipboard(x, XInternAtom(x, "TARGETS", False)), "atoms:4");
  EXPECT_EQ(askClipboard(x, XA_INTEGER), "<refused>");
}

// Another client owns the selection, in a process of its own (the layer waits for its
// answer): a paste gets its text in Latin-1, and a copy in the layer takes the selection.
TEST_F(X11Test, TheClipboardOfAnotherClientIsReadAndTakenOver) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t owner = fork();
  if (owner == 0) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) _exit(2);
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    if (write(ready[1], "r", 1) != 1) _exit(3);
    const char text[] = "from X \xc3\xa4";
    // Waits on its connection for the layer's requests, five seconds at most.
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    while (XPending(d) || poll(&connection, 1, 5000) > 0) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionClear) _exit(0);
        if (e.type != SelectionRequest) continue;
        XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        if (r.target == utf8) {
          XChangeProperty(d, r.requestor, r.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
          reply.property = r.property;
        }
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
      }
    }
    _exit(1);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  HWND w = top(50, 50, 100, 100);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(w));
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "from X \xe4");
  EmptyClipboard();
  HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(mine), "mine", 5);
  SetClipboardData(CF_TEXT, mine);
  CloseClipboard();
  int status = -1;
  waitpid(owner, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other client lost the selection to us";
  close(ready[0]);
  close(ready[1]);
}

TEST_F(X11Test, AClipboardNobodyOwnsHasNoText) {
  HWND w = top(50, 50, 100, 100);
  ASSERT_EQ(XGetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False)), 0u);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  ASSERT_TRUE(OpenClipboard(w));
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  CloseClipboard();
}

}  // namespace
