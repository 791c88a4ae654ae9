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
  std::vector<std::pair<int, int>> scrolls() {  // (code, position)
    std::vector<std::pair<int, int>> out;
    for (const Seen& s : take({WM_VSCROLL})) out.push_back({LOWORD(s.wParam), HIWORD(s.wParam)});
    return out;
  }
  HWND view = nullptr;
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

TEST_F(ScrollTest, AHeldArrowRepeatsUntilReleased) {
  KitTestFrameMouse(view, 90, 195, 1, 0);
  struct Ctx {
    WindowTest* t;
  } ctx{this};
  KitTestPumpFor(
      2000,
      [](void* p) {
        int n = 0;
        for (const Seen& s : static_cast<Ctx*>(p)->t->seen)
          n += s.message == WM_VSCROLL && LOWORD(s.wParam) == SB_LINEDOWN;
        return n >= 3 ? 1 : 0;
      },
      &ctx);
  auto held = scrolls();
  ASSERT_GE(held.size(), 3u);
  for (const auto& s : held) EXPECT_EQ(s.first, SB_LINEDOWN);
  KitTestFrameMouse(view, 90, 195, 0, 1);
  KitTestPumpFor(200, nullptr, nullptr);
  auto after = scrolls();
  ASSERT_GE(after.size(), 1u);
  EXPECT_EQ(after.back().first, SB_ENDSCROLL);
  EXPECT_LE(after.size(), 2u) << "the arrow went on repeating after the release";
}

TEST_F(ScrollTest, ThumbDragTracksThenSetsThePosition) {
  KitTestFrameMouse(view, 90, 95, 1, 0);
  KitTestFrameMouse(view, 90, 125, 0, 0);  // 30 pixels of 152 -> 20 positions
  KitTestPump();
  KitTestFrameMouse(view, 90, 400, 0, 0);  // far past the end
  KitTestPump();
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(view, SB_VERT, &info);
  EXPECT_EQ(info.nTrackPos, 100);
  KitTestFrameMouse(view, 90, 125, 0, 1);  // released back at 70
  KitTestPump();
  auto s = scrolls();
  const std::vector<std::pair<int, int>> want{
      {SB_THUMBTRACK, 70}, {SB_THUMBTRACK, 100}, {SB_THUMBTRACK, 70}, {SB_THUMBPOSITION, 70}, {SB_ENDSCROLL, 0}};
  EXPECT_EQ(s, want);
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
  KitTestFrameMouse(view, 90, 100, 1, 1);  // no thumb on an empty range
  KitTestPump();
  const std::vector<std::pair<int, int>> onlyEnd{{SB_ENDSCROLL, 0}};
  EXPECT_EQ(scrolls(), onlyEnd);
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
  auto thumbTop = [&] {
    for (int y = 16; y < 184; ++y)
      if (KitTestWindowPixel(view, 86, y) == RGB(255, 255, 255)) return y;
    return -1;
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
    EXPECT_EQ(thumbTop(), 16);
    SetScrollPos(view, SB_VERT, c.max, TRUE);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), c.max);
    EXPECT_EQ(thumbTop(), 168);
    info.fMask = SIF_PAGE | SIF_POS;
    info.nPage = 1u << 30;
    info.nPos = static_cast<int>((static_cast<long long>(c.min) + c.max) / 2);
    SetScrollInfo(view, SB_VERT, &info, TRUE);
    EXPECT_GT(thumbTop(), 16);
    EXPECT_LT(thumbTop(), 168);
  }
}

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

TEST_F(ScrollTest, TheWheelScrollsTheNearestWindowWithAVerticalBar) {
  HWND pane = child(view, 10, 10, 40, 40);
  KitTestPump();
  seen.clear();
  KitTestWheel(pane, 5, 5, -WHEEL_DELTA);  // one notch towards the user
  KitTestWheel(pane, 5, 5, 2 * WHEEL_DELTA);
  KitTestPump();
  std::vector<Seen> wheel = take({WM_MOUSEWHEEL, WM_VSCROLL});
  ASSERT_GE(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].window, pane) << "the wheel goes to the window under the pointer";
  std::vector<int> codes;
  for (const Seen& s : wheel)
    if (s.message == WM_VSCROLL) {
      EXPECT_EQ(s.window, view);
      codes.push_back(LOWORD(s.wParam));
    }
  const std::vector<int> want{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL, SB_LINEUP,   SB_LINEUP,
                              SB_LINEUP,   SB_LINEUP,   SB_LINEUP,   SB_LINEUP,    SB_ENDSCROLL};
  EXPECT_EQ(codes, want);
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
    EXPECT_EQ(KitTestClientPixel(w, 20 + c.dx, 20 + c.dy), before);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_TRUE(EqualRect(&u, &c.strip)) << u.left << "," << u.top << "," << u.right << "," << u.bottom;
  }
}

}  // namespace
