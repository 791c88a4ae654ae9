// Scroll bars drawn by the layer, the messages their parts send, and ScrollWindow.
#include <climits>

#include "window_fixture.h"

namespace {

class ScrollTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    view = top(0, 0, 100, 200, WS_POPUP | WS_VISIBLE | WS_VSCROLL);  // bar: x 84..99, y 0..199
    SetScrollRange(view, SB_VERT, 0, 100, TRUE);
    SetScrollPos(view, SB_VERT, 50, TRUE);
    KitTestPump();
    seen.clear();
  }
  void TearDown() override {
    if (safetyRelease) KillTimer(nullptr, safetyRelease);
    WindowTest::TearDown();
  }
  std::vector<std::pair<int, int>> scrolls() {  // (code, position)
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : take({WM_VSCROLL})) out.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
    return out;
  }
  // A press on a bar holds Windows in a loop of its own until the button comes up: should the
  // test's own release never come, this one ends the press after a while (and the test fails).
  void releaseAfterAWhile() {
    safetyRelease = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      POINT at;
      GetCursorPos(&at);
      KitTestMouseUp(nullptr, at.x, at.y, KIT_LEFT);
    });
  }
  HWND view = nullptr;
  UINT_PTR safetyRelease = 0;
};

TEST_F(ScrollTest, PressesOnArrowsAndTrackSendLineAndPageCodes) {
  // Track 16..183, thumb 16 long at 16 + 50 * 152 / 100 = 92.
  struct Case {
    int y;
    int code;
    const char* why;
  };
  const Case cases[] = {
      {5, SB_LINEUP, "up arrow"},
      {195, SB_LINEDOWN, "down arrow"},
      {40, SB_PAGEUP, "track above"},
      {150, SB_PAGEDOWN, "track below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    KitTestFrameMouse(view, 90, c.y, 1, 1);
    KitTestPump();
    auto s = scrolls();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, c.code);
    EXPECT_EQ(s[1].first, SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), 50) << "the owner moves the position, not the bar";
  }
}

// The owner releases the arrow from its own handler: on Windows a press on a scroll bar
// runs a loop of its own until the button comes up.
TEST_F(ScrollTest, AHeldArrowRepeatsUntilReleased) {
  int lineDowns = 0;
  on(view, WM_VSCROLL, [&](HWND, WPARAM wParam, LPARAM) -> LRESULT {
    if (LOWORD(wParam) == SB_LINEDOWN && ++lineDowns == 3) KitTestFrameMouse(view, 90, 195, 0, 1);
    return 0;
  });
  releaseAfterAWhile();
  KitTestFrameMouse(view, 90, 195, 1, 0);
  struct Ctx {
    WindowTest* t;
  } ctx{this};
  KitTestPumpFor(
      2000,
      [](void* p) {
        for (const Seen& s : static_cast<Ctx*>(p)->t->seen)
          if (s.message == WM_VSCROLL && LOWORD(s.wParam) == SB_ENDSCROLL) return 1;
        return 0;
      },
      &ctx);
  KitTestPumpFor(200, nullptr, nullptr);  // a repeat too many would come now
  auto codes = scrolls();
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes.back().first, SB_ENDSCROLL);
  for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i].first, SB_LINEDOWN);
  EXPECT_LE(codes.size(), 5u) << "the arrow went on repeating after the release";
}

// The owner moves the mouse on from its handler each time it hears of the thumb (moves
// that wait together collapse into one), and notes the tracking position. Windows may tell
// of the thumb where it was pressed as well; that is left out.
TEST_F(ScrollTest, ThumbDragTracksThenSetsThePosition) {
  std::vector<int> trackPositions;
  on(view, WM_VSCROLL, [&](HWND, WPARAM wParam, LPARAM) -> LRESULT {
    if (LOWORD(wParam) != SB_THUMBTRACK || (trackPositions.empty() && HIWORD(wParam) == 50)) return 0;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(view, SB_VERT, &info);
    trackPositions.push_back(info.nTrackPos);
    // Past the end, near enough to the bar: Windows puts the thumb back where it was when
    // the pointer goes far from it (the layer does not).
    if (trackPositions.size() == 1) KitTestFrameMouse(view, 90, 215, 0, 0);
    if (trackPositions.size() == 2) KitTestFrameMouse(view, 90, 125, 0, 1);  // released back at 70
    return 0;
  });
  releaseAfterAWhile();
  KitTestFrameMouse(view, 90, 95, 1, 0);
  KitTestFrameMouse(view, 90, 125, 0, 0);  // 30 pixels of 152 -> 20 positions
  KitTestPump();
  auto s = scrolls();
  if (!s.empty() && s.front() == std::make_pair(static_cast<int>(SB_THUMBTRACK), 50)) s.erase(s.begin());
  const std::vector<std::pair<int, int>> want{
      {SB_THUMBTRACK, 70}, {SB_THUMBTRACK, 100}, {SB_THUMBTRACK, 70}, {SB_THUMBPOSITION, 70}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(s, want);
  EXPECT_EQ(trackPositions, (std::vector<int>{70, 100, 70})) << "SIF_TRACKPOS follows the thumb";
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 50) << "the owner moves the position, not the bar";
}

TEST_F(ScrollTest, RangeAndPositionStayConsistent) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS;
  ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &info));
  EXPECT_EQ(info.nMin, 0);
  EXPECT_EQ(info.nMax, 100);
  EXPECT_EQ(info.nPos, 50);
  EXPECT_EQ(SetScrollPos(view, SB_VERT, 500, TRUE), 50);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 100) << "clamped to the range";
  SetScrollRange(view, SB_VERT, 0, 30, TRUE);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 30) << "a shrinking range pulls the position in";
  SetScrollRange(view, SB_VERT, 0, 0, TRUE);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 0);
}

// As on Windows, a window's own bar is hidden while its range leaves nothing to scroll (the
// program's way to take it away) and comes back with a range, the client area changing
// with it.
TEST_F(ScrollTest, ABarWithNothingToScrollIsHidden) {
  auto clientWidth = [&] {
    RECT c;
    GetClientRect(view, &c);
    return static_cast<int>(c.right);
  };
  auto hasBar = [&] { return (GetWindowLongPtrA(view, GWL_STYLE) & WS_VSCROLL) != 0; };
  const int withBar = clientWidth();
  ASSERT_TRUE(hasBar());
  seen.clear();
  SetScrollRange(view, SB_VERT, 0, 0, TRUE);
  EXPECT_FALSE(hasBar());
  EXPECT_EQ(clientWidth(), 100);
  std::vector<Seen> sized = take({WM_SIZE});
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(LOWORD(sized[0].lParam), 100);
  KitTestFrameMouse(view, 90, 100, 1, 1);  // the client area now
  KitTestPump();
  std::vector<Seen> pressed = take({WM_VSCROLL, WM_LBUTTONDOWN});
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].message, static_cast<UINT>(WM_LBUTTONDOWN));

  SetScrollRange(view, SB_VERT, 0, 10, TRUE);
  EXPECT_TRUE(hasBar());
  EXPECT_EQ(clientWidth(), withBar);

  struct Step {
    UINT mask;
    int min, max;
    UINT page;
    bool bar;
    const char* why;
  };
  const Step steps[] = {
      {SIF_RANGE | SIF_PAGE, 0, 10, 11, false, "a page as large as the range"},
      {SIF_PAGE, 0, 10, 5, false, "a smaller page alone does not bring it back"},
      {SIF_RANGE, 0, 20, 5, true, "a wider range does"},
      {SIF_RANGE | SIF_DISABLENOSCROLL, 3, 3, 5, true, "SIF_DISABLENOSCROLL keeps it"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.why);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = st.mask;
    info.nMin = st.min;
    info.nMax = st.max;
    info.nPage = st.page;
    SetScrollInfo(view, SB_VERT, &info, TRUE);
    EXPECT_EQ(hasBar(), st.bar);
  }

  HWND plain = top(200, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  SetScrollRange(plain, SB_VERT, 0, 50, TRUE);
  EXPECT_TRUE(GetWindowLongPtrA(plain, GWL_STYLE) & WS_VSCROLL) << "a range gives a window its bar";
}

// Ranges as wide as an int allows: positions clamp, and the thumb sits at the ends and the
// middle, with no arithmetic overflowing on the way.
TEST_F(ScrollTest, RangesAsWideAsAnIntStayConsistent) {
  struct Case {
    const char* name;
    int min, max;
  };
  const Case cases[] = {
      {"the whole int range", INT_MIN, INT_MAX},
      {"from the bottom of int", INT_MIN, 0},
      {"to the top of int", -1, INT_MAX},
  };
  // Where the thumb is drawn is the layer's own: Windows draws its bars itself.
  auto expectThumbAt = [&](int expected, const char* where) {
#ifdef _WIN32
    (void)expected;
    (void)where;
#else
    int found = -1;
    for (int y = 16; y < 184 && found < 0; ++y)
      if (KitTestWindowPixel(view, 86, y) == RGB(255, 255, 255)) found = y;
    if (expected >= 0) EXPECT_EQ(found, expected) << where;
    else EXPECT_TRUE(found > 16 && found < 168) << where << ": " << found;
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_PAGE;
    info.nPage = 0;  // the page of the row before would hold the position back
    SetScrollInfo(view, SB_VERT, &info, TRUE);
    ASSERT_TRUE(SetScrollRange(view, SB_VERT, c.min, c.max, TRUE));
    SetScrollPos(view, SB_VERT, c.min, TRUE);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), c.min);
    expectThumbAt(16, "at the top");
    SetScrollPos(view, SB_VERT, c.max, TRUE);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), c.max);
    expectThumbAt(168, "at the bottom");
    info.fMask = SIF_PAGE | SIF_POS;
    info.nPage = 1u << 30;
    info.nPos = static_cast<int>((static_cast<long long>(c.min) + c.max) / 2);
    SetScrollInfo(view, SB_VERT, &info, TRUE);
    expectThumbAt(-1, "in between");
  }
}

#ifndef _WIN32
// The layer draws its bars itself (Windows has its own metrics and look).
TEST_F(ScrollTest, TheThumbIsDrawnWhereThePositionIs) {
  auto thumbTop = [&] {
    for (int y = 16; y < 184; ++y)
      if (KitTestWindowPixel(view, 86, y) == RGB(255, 255, 255)) return y;
    return -1;
  };
  EXPECT_EQ(thumbTop(), 92);
  SetScrollPos(view, SB_VERT, 0, TRUE);
  EXPECT_EQ(thumbTop(), 16);
  SetScrollPos(view, SB_VERT, 100, TRUE);
  EXPECT_EQ(thumbTop(), 168);
}
#endif

// The wheel goes to the window under the pointer; left alone there it climbs to the parent,
// and Windows' default scrolls nothing, scroll bar or not (the toolkit's windows scroll
// themselves).
TEST_F(ScrollTest, TheWheelClimbsToTheParentAndScrollsNothingByItself) {
  HWND pane = child(view, 10, 10, 40, 40);
  KitTestPump();
  seen.clear();
  KitTestWheel(pane, 5, 5, -WHEEL_DELTA);  // one notch towards the user
  KitTestWheel(pane, 5, 5, 2 * WHEEL_DELTA);
  KitTestPump();
  std::vector<Seen> wheel = take({WM_MOUSEWHEEL, WM_VSCROLL});
  ASSERT_EQ(wheel.size(), 4u);
  const HWND order[] = {pane, view, pane, view};
  const short deltas[] = {-WHEEL_DELTA, -WHEEL_DELTA, 2 * WHEEL_DELTA, 2 * WHEEL_DELTA};
  for (size_t i = 0; i < wheel.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(wheel[i].message, static_cast<UINT>(WM_MOUSEWHEEL)) << "no scroll message";
    EXPECT_EQ(wheel[i].window, order[i]);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[i].wParam), deltas[i]);
  }
  EXPECT_EQ(GetScrollPos(view, SB_VERT), 50);
}

TEST_F(ScrollTest, HorizontalBarSendsHorizontalCodes) {
  HWND wide = top(200, 0, 200, 100, WS_POPUP | WS_VISIBLE | WS_HSCROLL);
  SetScrollRange(wide, SB_HORZ, 0, 10, TRUE);
  KitTestPump();
  seen.clear();
  KitTestFrameMouse(wide, 195, 90, 1, 1);
  KitTestPump();
  std::vector<Seen> s = take({WM_HSCROLL, WM_VSCROLL});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].message, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(LOWORD(s[0].wParam), SB_LINERIGHT);
}

TEST_F(ScrollTest, ScrollWindowMovesPixelsAndInvalidatesOnlyTheUncoveredStrip) {
  HWND w = top(300, 300, 50, 50, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  HDC dc = GetDC(w);
  for (int y = 0; y < 50; ++y) {
    HBRUSH b = CreateSolidBrush(RGB(0, y * 5, 0));
    RECT row{0, y, 50, y + 1};
    FillRect(dc, &row, b);
    DeleteObject(b);
  }
  ReleaseDC(w, dc);
  struct Case {
    int dx, dy;
    RECT strip;
    const char* why;
  };
  const Case cases[] = {
      {0, -10, {0, 40, 50, 50}, "content up"},
      {0, 7, {0, 0, 50, 7}, "content down"},
      {-4, 0, {46, 0, 50, 50}, "content left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ValidateRect(w, nullptr);
    const COLORREF before = KitTestClientPixel(w, 20, 20);
    ScrollWindow(w, c.dx, c.dy, nullptr, nullptr);
    RECT u;  // before the pixel is read: reading it paints the window on Windows
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_TRUE(EqualRect(&u, &c.strip)) << u.left << "," << u.top << "," << u.right << "," << u.bottom;
    EXPECT_EQ(KitTestClientPixel(w, 20 + c.dx, 20 + c.dy), before);
  }
}

}  // namespace
