// Pixel rules of the drawing calls: rectangle and line edges, clipping, text and icons.
#ifndef _WIN32
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <limits>

#include <cstdio>
#include <string>

#include "window_fixture.h"
#include "tests/support/wine.h"
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's own count
#endif

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Gives each test a white 40 x 40 canvas and one DC on it. What a test selects or sets in that DC
// (pen, brush, clip region, text colours) stays for its later steps, `clear` included.
class PaintingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A pop-up without a border has a client area as large as the window, so the canvas is exactly
    // the 40 x 40 pixels that countOf scans.
    canvas = top(100, 100, 40, 40, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(canvas, nullptr);
    // Lets the window's first painting happen now, so that it can't come later and cover what a
    // test has drawn.
    KitTestPump();
    dc = GetDC(canvas);
    clear(kWhite);
  }
  void TearDown() override {
    ReleaseDC(canvas, dc);
    WindowTest::TearDown();
  }
  void clear(COLORREF c, HWND w = nullptr) {
    // Without a window the shared DC is used, so a clip region selected there limits the clearing
    // too; the clip region test relies on this. Another window gets a DC just for this call.
    HDC d = w ? GetDC(w) : dc;
    HBRUSH b = CreateSolidBrush(c);
    // Larger than the windows it is used on and starting left of and above them, so it also tries
    // to paint over a frame; clipping cuts off the rest.
    RECT all{-100, -100, 1000, 1000};
    FillRect(d, &all, b);
    DeleteObject(b);
    if (w) ReleaseDC(w, d);
  }
  // Scans 40 x 40 pixels whatever the window's size, so a fully covered canvas counts 1600.
  int countOf(COLORREF c, HWND w = nullptr) {
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) n += KitTestClientPixel(w ? w : canvas, x, y) == c;
    return n;
  }
  HWND canvas = nullptr;
  HDC dc = nullptr;
};

TEST_F(PaintingTest, FillRectCoversLeftAndTopButNotRightAndBottom) {
  struct Case {
    RECT given;
    RECT covered;
    const char* why;
  };
  // `covered` includes its left and top and leaves out its right and bottom. For the fill from
  // left 8 to right 3 the columns are 4 to 8, written as 4 and 9: five columns, as many as the
  // extent. The empty rectangle at the origin matches no pixel, since no x is both at least 0 and
  // below 0.
  const Case cases[] = {
      {{2, 3, 7, 9}, {2, 3, 7, 9}, "plain"},
      {{0, 0, 1, 1}, {0, 0, 1, 1}, "one pixel"},
      {{5, 5, 5, 9}, {0, 0, 0, 0}, "zero width draws nothing"},
      // A fill of a negative extent runs back from its start, which it includes.
      {{8, 4, 3, 9}, {4, 4, 9, 9}, "right left of left: from right + 1 to left"},
      {{2, 9, 6, 4}, {2, 5, 6, 10}, "bottom above top: from bottom + 1 to top"},
      {{-5, -5, 3, 2}, {0, 0, 3, 2}, "clipped at the client's top left"},
      {{35, 30, 60, 60}, {35, 30, 40, 40}, "clipped at the client's bottom right"},
  };
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    clear(kWhite);
    FillRect(dc, &c.given, black);
    const RECT& r = c.covered;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        // Checks each pixel of the canvas, so paint outside the rectangle fails as well. ASSERT
        // stops at the first wrong pixel instead of reporting hundreds.
        ASSERT_EQ(KitTestClientPixel(canvas, x, y), inside ? kBlack : kWhite) << x << "," << y;
      }
  }
}

TEST_F(PaintingTest, LineToLeavesOutItsEndPoint) {
  struct Case {
    POINT from, to;
    const char* why;
  };
  const Case cases[] = {
      {{2, 5}, {12, 5}, "rightwards"}, {{12, 7}, {2, 7}, "leftwards"}, {{4, 2}, {4, 20}, "downwards"},
      {{6, 20}, {6, 2}, "upwards"},    {{2, 2}, {12, 12}, "diagonal"}, {{20, 3}, {5, 9}, "shallow slope backwards"},
  };
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    clear(kWhite);
    MoveToEx(dc, c.from.x, c.from.y, nullptr);
    LineTo(dc, c.to.x, c.to.y);
    EXPECT_EQ(KitTestClientPixel(canvas, c.from.x, c.from.y), kBlack);
    EXPECT_EQ(KitTestClientPixel(canvas, c.to.x, c.to.y), kWhite);
    // A line has one pixel for each step along its longer axis, and none is added for the end
    // point. From (20, 3) to (5, 9) the steps are 15 across and 6 down, so 15 pixels.
    EXPECT_EQ(countOf(kBlack), std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y)));
  }
  // The current position moved to the end, so a second segment continues from there.
  clear(kWhite);
  // The first segment draws x 1 to 4 and leaves out (5, 1); the second starts there and draws y 1
  // to 4. Four and four make the 8 pixels counted below.
  MoveToEx(dc, 1, 1, nullptr);
  LineTo(dc, 5, 1);
  LineTo(dc, 5, 5);
  EXPECT_EQ(KitTestClientPixel(canvas, 5, 1), kBlack);
  EXPECT_EQ(KitTestClientPixel(canvas, 5, 5), kWhite);
  EXPECT_EQ(countOf(kBlack), 8);
  SelectObject(dc, old);
}

TEST_F(PaintingTest, FarCoordinatesAreClippedWithoutOverflowOrEndlessLoops) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The width, kMax - kMin, does not fit in an int, so the fill has to be clipped before any
  // extent is worked out in int.
  const RECT huge{kMin, kMin, kMax, kMax};
  FillRect(dc, &huge, black);
  EXPECT_EQ(countOf(kBlack), 40 * 40);
  clear(kWhite);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, 0, 0, nullptr);
  // The line falls one pixel for every two across, so it passes (2, 1) and leaves the canvas at
  // its right edge, still in the upper half. One pixel in each of the 40 columns gives the count
  // below.
  LineTo(dc, 200000000, 100000000);  // two hundred million steps, almost all off the surface
  EXPECT_EQ(KitTestClientPixel(canvas, 0, 0), kBlack);
  EXPECT_EQ(KitTestClientPixel(canvas, 2, 1), kBlack);
  EXPECT_EQ(countOf(kBlack), 40);
  // From here to SetPixel nothing is checked on the canvas: the calls only have to come back,
  // without overflow or a walk over billions of steps.
  MoveToEx(dc, kMin, kMin, nullptr);
  LineTo(dc, kMax, kMax);
  TextOutA(dc, kMax, kMax, "W", 1);
  TextOutA(dc, kMin, 0, "W", 1);
  SetPixel(dc, kMax, kMin, kBlack);
  // Off the surface GetPixel answers CLR_INVALID, which is -1 as a COLORREF.
  EXPECT_EQ(GetPixel(dc, kMax, 0), static_cast<COLORREF>(-1));
#ifndef _WIN32
  // Windows makes a pop-up as large as asked; the layer's windows hold their pixels in memory.
  HWND giant = top(0, 0, kMax, kMax, WS_POPUP);
  ASSERT_NE(giant, nullptr);
  RECT r;
  GetWindowRect(giant, &r);
  // The window was asked for at x 0, so its right edge is also its width.
  EXPECT_LE(r.right, 4096) << "a window's surface must fit in memory";
#endif
}

TEST_F(PaintingTest, RectangleOutlinesWithThePenInsideItsEdges) {
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // Covers x 2 to 7 and y 2 to 5, 24 pixels. The inside, x 3 to 6 and y 3 to 4, takes 8 of them in
  // the brush's black and leaves 16 for the pen's red.
  Rectangle(dc, 2, 2, 8, 6);
  EXPECT_EQ(KitTestClientPixel(canvas, 2, 2), kRed);
  EXPECT_EQ(KitTestClientPixel(canvas, 7, 5), kRed);
  EXPECT_EQ(KitTestClientPixel(canvas, 8, 5), kWhite);
  EXPECT_EQ(KitTestClientPixel(canvas, 3, 3), kBlack);
  EXPECT_EQ(countOf(kRed), 16);
  EXPECT_EQ(countOf(kBlack), 8);
  // The red pen has to leave the DC first, because DeleteObject refuses a selected one.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(PaintingTest, ASelectedPenIsNotFreedUnderTheDC) {
  if (underWine())
    GTEST_SKIP() << "Wine deletes a pen still selected into a DC and says TRUE, where Windows documents FALSE";
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SelectObject(dc, red);
  EXPECT_FALSE(DeleteObject(red)) << "a selected pen must not be freed under the DC";
  MoveToEx(dc, 2, 2, nullptr);
  LineTo(dc, 6, 2);
  EXPECT_EQ(KitTestClientPixel(canvas, 3, 2), kRed) << "the pen still draws";
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // Deleting works once another pen is selected, so the refusal above left the pen whole and still
  // owned by the test.
  EXPECT_TRUE(DeleteObject(red));
}

TEST_F(PaintingTest, SelectObjectHandsBackThePreviousObject) {
  HBRUSH a = CreateSolidBrush(kRed), b = CreateSolidBrush(kBlack);
  HGDIOBJ first = SelectObject(dc, a);
  // A new DC starts with the stock white brush.
  EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, b), a);
  // Putting the first brush back takes the last of the test's own out of the DC, so both can be
  // deleted below.
  EXPECT_EQ(SelectObject(dc, first), b);
  // A value that is no object's handle must be turned down with null.
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234567)), nullptr);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
}

TEST_F(PaintingTest, ClipRegionLimitsDrawingUntilRemoved) {
  HRGN region = CreateRectRgn(5, 5, 10, 12);
  EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
  DeleteObject(region);  // the DC keeps its own copy
  clear(kBlack);
  // The region takes in x 5 to 9 and y 5 to 11, so 5 x 7 = 35 pixels, although `clear` asks for
  // far more.
  EXPECT_EQ(countOf(kBlack), 5 * 7);
  EXPECT_EQ(KitTestClientPixel(canvas, 5, 5), kBlack);
  // Only x lies outside here: 10 is the first column past the region, while 11 is still its last
  // row.
  EXPECT_EQ(KitTestClientPixel(canvas, 10, 11), kWhite);
  RECT box;
  GetClipBox(dc, &box);
  const RECT expected{5, 5, 10, 12};
  EXPECT_TRUE(EqualRect(&box, &expected));
  SelectClipRgn(dc, nullptr);
  clear(kBlack);
  EXPECT_EQ(countOf(kBlack), 40 * 40);
}

TEST_F(PaintingTest, ClientDrawingStaysOffTheFrame) {
  HWND framed = top(10, 10, 120, 90, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL);
  KitTestPump();
  // One point lies in the title bar and one in the vertical scroll bar, both in window
  // coordinates. They are compared with themselves after the fill rather than with fixed colours,
  // so the test holds under any theme.
  const COLORREF caption = KitTestWindowPixel(framed, 40, 8);
  const COLORREF bar = KitTestWindowPixel(framed, 110, 50);
  clear(kRed, framed);
  EXPECT_EQ(KitTestWindowPixel(framed, 40, 8), caption);
  EXPECT_EQ(KitTestWindowPixel(framed, 110, 50), bar);
  EXPECT_EQ(KitTestClientPixel(framed, 0, 0), kRed);
  RECT client;
  GetClientRect(framed, &client);
  // The client rectangle leaves out its right and bottom, so its last pixel is one less each way.
  EXPECT_EQ(KitTestClientPixel(framed, client.right - 1, client.bottom - 1), kRed);
}

TEST_F(PaintingTest, ClipChildrenKeepsTheParentOffItsChildren) {
  for (bool clips : {true, false}) {
    SCOPED_TRACE(clips ? "WS_CLIPCHILDREN" : "no clipping");
    HWND parent = top(0, 0, 40, 40, WS_POPUP | WS_VISIBLE | (clips ? WS_CLIPCHILDREN : 0));
    HWND kid = child(parent, 10, 10, 10, 10);
    KitTestPump();
    // The order matters: the child is white before the parent draws black, so a black child pixel
    // can only come from the parent drawing over it.
    clear(kWhite, kid);
    clear(kBlack, parent);
    EXPECT_EQ(KitTestClientPixel(kid, 0, 0), clips ? kWhite : kBlack);
    // The last parent pixel before the child's corner at (10, 10).
    EXPECT_EQ(KitTestClientPixel(parent, 9, 9), kBlack);
    DestroyWindow(parent);
  }
}

// A new child goes under the siblings made before it, as on Windows.
TEST_F(PaintingTest, ClipSiblingsKeepsAChildOffTheSiblingAboveIt) {
  HWND parent = top(0, 0, 40, 40, WS_POPUP | WS_VISIBLE);
  // This child covers 10 to 29 each way in the parent and the next one 0 to 19, so they share the
  // square from 10 to 19.
  HWND above = child(parent, 10, 10, 20, 20, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  HWND below = child(parent, 0, 0, 20, 20, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  ASSERT_EQ(GetWindow(parent, GW_CHILD), above) << "the first child is the topmost";
  KitTestPump();
  // The upper child is painted first, so that the lower one would black out the shared square if
  // it were not clipped.
  clear(kRed, above);
  clear(kBlack, below);
  EXPECT_EQ(KitTestClientPixel(below, 5, 5), kBlack);
  // The upper child's (0, 0) is the lower one's (10, 10), inside the shared square.
  EXPECT_EQ(KitTestClientPixel(above, 0, 0), kRed) << "the lower sibling drew over the upper one";
}

#ifndef _WIN32
// The layer draws a frame when the window is shown, whenever it was marked: a window made
// hidden gets its title bar once shown, and one hidden while its frame changed gets it anew.
// (Windows draws its own frames, in its own colours.)
TEST_F(PaintingTest, FramesOfWindowsShownLaterAreDrawn) {
  const COLORREF activeCaption = RGB(0, 0, 0x80), inactiveCaption = RGB(0x80, 0x80, 0x80);
  // Made without WS_VISIBLE, so both windows start hidden.
  HWND first = top(0, 0, 200, 100, WS_OVERLAPPEDWINDOW, "first");
  HWND second = top(300, 0, 200, 100, WS_OVERLAPPEDWINDOW, "second");
  KitTestPump();
  EXPECT_EQ(KitTestWindowPixel(first, 120, 8), RGB(0xc0, 0xc0, 0xc0)) << "hidden: nothing drawn yet";
  ShowWindow(first, SW_SHOW);
  KitTestPump();
  EXPECT_EQ(KitTestWindowPixel(first, 120, 8), activeCaption);
  ShowWindow(first, SW_HIDE);
  ShowWindow(second, SW_SHOW);  // activating it makes the hidden one's caption inactive
  KitTestPump();
  EXPECT_EQ(KitTestWindowPixel(second, 120, 8), activeCaption);
  EXPECT_EQ(KitTestWindowPixel(first, 120, 8), activeCaption) << "a hidden window's frame waits";
  // SW_SHOWNA shows the window without activating it, so `second` stays active and this caption
  // has to come back inactive.
  ShowWindow(first, SW_SHOWNA);
  KitTestPump();
  EXPECT_EQ(KitTestWindowPixel(first, 120, 8), inactiveCaption);
}
#endif

#ifndef _WIN32
// Windows keeps every window's pixels itself; what a window holds here is the layer's own.
constexpr COLORREF kNoPixel = static_cast<COLORREF>(-1);  // CLR_INVALID

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // glibc counts blocks it maps directly from the system in hblkhd, apart from uordblks. A large
  // pixel buffer usually lands there, so the sum is needed to notice it.
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

// A program that never looks at pixels keeps none: windows still get every message and
// paint as before, reads find nothing, and the pixels come back painted when asked for.
TEST_F(PaintingTest, WithoutPixelsNothingIsHeldAndEverythingStillPaints) {
  seen.clear();
  KitKeepPixels(0);
  // Measured after the switch, so that pixels given back by it don't blur the comparison. The
  // difference is unsigned: a heap that shrank would wrap to a huge number and fail the check.
  const size_t before = heapInUse();
  HWND big = top(0, 0, 1000, 1000, WS_POPUP | WS_VISIBLE);
  // At four bytes a pixel the window would need 4,000,000 bytes. A limit of a quarter of that
  // leaves room for the window's own records.
  EXPECT_LT(heapInUse() - before, 1000u * 1000u) << "a 1000 x 1000 window holds 4 MB of pixels";
  HWND kid = child(big, 10, 10, 100, 100);
  COLORREF painted = 0;
  on(kid, WM_PAINT, [&painted](HWND w, WPARAM, LPARAM) -> LRESULT {
    PAINTSTRUCT ps;
    HDC painting = BeginPaint(w, &ps);
    RECT all{0, 0, 100, 100};
    FillRect(painting, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Read back straight after the fill, so `painted` tells whether drawing reached any pixels:
    // kNoPixel now, black once they are kept again.
    painted = GetPixel(painting, 5, 5);
    EndPaint(w, &ps);
    return 0;
  });
  KitTestPump();
  // One for the big window and one for its child; the canvas was painted in SetUp.
  EXPECT_EQ(take({WM_PAINT}).size(), 2u);
  EXPECT_EQ(painted, kNoPixel);
  EXPECT_EQ(KitTestClientPixel(kid, 5, 5), kNoPixel);
  // The process id keeps test runs side by side from using the same file.
  std::string shot = ::testing::TempDir() + "no_pixels_" + std::to_string(getpid()) + ".png";
  EXPECT_FALSE(KitSaveWindowPng(big, shot.c_str()));
  SetWindowPos(big, nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);  // resizing keeps none either
  KitTestPump();
  // The point still lies inside the window at its new size of 800 x 600.
  EXPECT_EQ(KitTestWindowPixel(big, 500, 500), kNoPixel);

  // Drops the paint messages of the resizing, so that the three counted below come from turning
  // the pixels back on.
  seen.clear();
  KitKeepPixels(1);
  KitTestPump();
  EXPECT_EQ(take({WM_PAINT}).size(), 3u) << "every window paints again, the canvas too";
  EXPECT_EQ(painted, kBlack);
  EXPECT_EQ(KitTestClientPixel(kid, 5, 5), kBlack);
  // The big window has no paint handler in this test, so this is its background; the child, at 10
  // to 109, lies clear of the point.
  EXPECT_EQ(KitTestClientPixel(big, 500, 500), RGB(255, 255, 255));
  EXPECT_TRUE(KitSaveWindowPng(big, shot.c_str()));
  std::remove(shot.c_str());
  HWND later = top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  EXPECT_EQ(KitTestClientPixel(later, 5, 5), RGB(255, 255, 255));
}
#endif

TEST_F(PaintingTest, DefaultGuiFontMeasuresTheLetterW) {
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE w{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "W", 1, &w));
#ifndef _WIN32
  // The layer's font; Windows measures with whatever font it has.
  EXPECT_EQ(w.cx, 10);
  EXPECT_EQ(w.cy, 12);
#endif
  EXPECT_GT(w.cx, 4);
  EXPECT_GT(w.cy, 8);
  SIZE two{};
  GetTextExtentPoint32A(dc, "WW", 2, &two);
  // Widths simply add up, with no kerning between the letters: 20 for the layer's font.
  EXPECT_EQ(two.cx, 2 * w.cx);
  EXPECT_EQ(two.cy, w.cy);
  // Starts at -1 so that the zeros must have been written by the call.
  SIZE none{-1, -1};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "", 0, &none));
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0) << "no text has no line height either";
}

TEST_F(PaintingTest, TransparentTextLeavesTheBackgroundBetweenGlyphs) {
  for (int mode : {TRANSPARENT, OPAQUE}) {
    SCOPED_TRACE(mode == TRANSPARENT ? "transparent" : "opaque");
    // Red differs from both the white text background and the black ink, so each can be told apart
    // in the pixels.
    clear(kRed);
    SetBkMode(dc, mode);
    SetBkColor(dc, kWhite);
    SetTextColor(dc, kBlack);
    TextOutA(dc, 2, 2, "H", 1);
    SIZE e;
    GetTextExtentPoint32A(dc, "H", 1, &e);
    // The cell's top left corner lies above the letter: untouched glyph ink there.
    EXPECT_EQ(KitTestClientPixel(canvas, 2, 2), mode == TRANSPARENT ? kRed : kWhite);
    // The text starts at x 2, so 2 + e.cx is the first column past it, and even the opaque
    // background stops before it.
    EXPECT_EQ(KitTestClientPixel(canvas, 2 + e.cx, 2), kRed) << "nothing right of the extent";
    int dark = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const COLORREF c = KitTestClientPixel(canvas, x, y);
        // Anti-aliased ink is rarely pure black, so anything below 80 in all three channels
        // counts. Red and white backgrounds both fail on their red channel.
        dark += GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80;
      }
    EXPECT_GT(dark, 10) << "the stems of the H are near-solid ink";
  }
}

// The program's own instance handle, which its embedded icons load from.
HINSTANCE programInstance() {
#ifdef _WIN32
  return GetModuleHandleA(nullptr);
#else
  // dlopen with null gives a handle to the main program and takes a reference, which dlclose
  // returns at once, so callers have nothing to release.
  HINSTANCE self = dlopen(nullptr, RTLD_NOW);
  if (self) dlclose(self);  // the program itself stays loaded
  return self;
#endif
}

TEST_F(PaintingTest, IconsDrawWithTheirTransparency) {
  HINSTANCE self = programInstance();
  ASSERT_NE(self, nullptr);
  HICON icon = LoadIconA(self, MAKEINTRESOURCE(901));
  ASSERT_NE(icon, nullptr) << "the icon embedded by kit_embed_icons is not found";
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCE(901)), icon) << "an icon loads once";
  EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCE(902)), nullptr);
  // A non-null value that is no loaded module must give null too, not fall back on the program's
  // icons.
  EXPECT_EQ(LoadIconA(reinterpret_cast<HINSTANCE>(0x40), MAKEINTRESOURCE(901)), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(901)), nullptr) << "no instance means the system's own icons";

  const COLORREF green = RGB(0, 200, 0);
  clear(green);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(KitTestClientPixel(canvas, 0, 0), green) << "a transparent pixel drew";
  EXPECT_EQ(KitTestClientPixel(canvas, 6, 6), kRed);
  // Green drops from 200 to 100 and blue rises from 0 to 128, as full blue at about half alpha
  // does over this background.
  EXPECT_EQ(KitTestClientPixel(canvas, 3, 14), RGB(0, 100, 128)) << "half alpha blends";
  // Column 16 is the first one past an icon 16 wide.
  EXPECT_EQ(KitTestClientPixel(canvas, 16, 6), green);

  clear(green);
  DrawIconEx(dc, 4, 4, icon, 32, 32, 0, nullptr, DI_NORMAL);  // twice the size
  // At twice the size each icon pixel covers two by two. Offsets 8 and 23 fall on icon pixels 4
  // and 11, the red square's first and last along the diagonal; 7 and 24 fall on 3 and 12, which
  // are transparent. The added 4 is where the icon was placed.
  EXPECT_EQ(KitTestClientPixel(canvas, 4 + 8, 4 + 8), kRed);
  EXPECT_EQ(KitTestClientPixel(canvas, 4 + 7, 4 + 7), green);
  EXPECT_EQ(KitTestClientPixel(canvas, 4 + 23, 4 + 23), kRed);
  EXPECT_EQ(KitTestClientPixel(canvas, 4 + 24, 4 + 24), green);
}

}  // namespace
