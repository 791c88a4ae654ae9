#include <gtest/gtest.h>

#include <kitwin_test.h>

#include <memory>

#include "tests/toolkit/toolkit_support.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kBarColour = 0xCD7B43;

// A frame with a docked pane, the split bar beside it and a view filling the rest, as the
// server's main window and the view window build them.
class SplitBarTest : public ::testing::Test {
 protected:
  void build(int paneLayout, int side) {
    frame_ = std::make_unique<UIWindow>(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
    frame_->setFrame(RectArea(20, 20, 620, 320));
    ASSERT_NE(frame_->createWindow("DUIGenWin", "SplitFrame", nullptr), nullptr);
    pane_ = std::make_unique<UIWindow>(frame_.get(), paneLayout, kChild, 0, false);
    pane_->sizeWindow(165, 20, 0);
    pane_->createWindow("DUIClearWin", "pane", nullptr);
    bar_ = std::make_unique<HorzSplitBar>(frame_.get(), pane_.get(), kBarColour, side);
    view_ = std::make_unique<UIWindow>(frame_.get(), kLayoutFill, kChild, 0, false);
    view_->createWindow("DUIClearWin", "view", nullptr);
    frame_->refreshWindow();
    pumpIdle();
  }
  void TearDown() override {
    view_.reset();
    bar_.reset();
    pane_.reset();
    frame_.reset();
    pumpIdle();
  }

  // Presses on the bar, moves by `dx` in steps and releases.
  void drag(int dx) {
    int y = 10;
    SendMessageA(bar_->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
    EXPECT_EQ(GetCapture(), bar_->hWnd);
    // The mouse stays over the same screen spot while the bar moves under it.
    int startBarLeft = bar_->frame.left;
    for (int step = 1; step <= 4; ++step) {
      int x = startBarLeft + 2 + dx * step / 4 - bar_->frame.left;
      SendMessageA(bar_->hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    }
    int x = startBarLeft + 2 + dx - bar_->frame.left;
    SendMessageA(bar_->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(GetCapture(), nullptr);
    pumpIdle();
  }

  std::unique_ptr<UIWindow> frame_;
  std::unique_ptr<UIWindow> pane_;
  std::unique_ptr<HorzSplitBar> bar_;
  std::unique_ptr<UIWindow> view_;
};

TEST_F(SplitBarTest, TheBarSitsOnThePanesInnerEdge) {
  struct Case {
    const char* name;
    int layout;
    int side;
  } cases[] = {{"pane at the left", 13, 1}, {"pane at the right", 14, 2}, {"side from the layout", 14, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.layout, c.side);
    int w = frame_->clientWidth;
    if (c.layout == 13) {
      EXPECT_EQ(bar_->frame, RectArea(165, 0, 165 + HorzSplitBar::kWidth, frame_->clientHeight));
      EXPECT_EQ(view_->frame.left, 165 + HorzSplitBar::kWidth);
    } else {
      EXPECT_EQ(bar_->frame, RectArea(w - 165 - HorzSplitBar::kWidth, 0, w - 165, frame_->clientHeight));
      EXPECT_EQ(view_->frame.right, w - 165 - HorzSplitBar::kWidth);
    }
    TearDown();
  }
}

TEST_F(SplitBarTest, TheBarIsPaintedInItsColour) {
  build(13, 1);
  InvalidateRect(bar_->hWnd, nullptr, TRUE);
  pumpIdle();
  HDC dc = GetDC(bar_->hWnd);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBarColour);
  EXPECT_EQ(GetPixel(dc, HorzSplitBar::kWidth - 1, bar_->clientHeight - 1), kBarColour);
  ReleaseDC(bar_->hWnd, dc);
}

TEST_F(SplitBarTest, DraggingResizesThePaneAndLaysTheWindowOut) {
  struct Case {
    const char* name;
    int layout;
    int dx;
    int paneWidth;  // -1: the widest the frame allows
  } cases[] = {
      {"left pane, drag right", 13, 40, 205},           {"left pane, drag left", 13, -65, 100},
      {"left pane stops at its minimum", 13, -400, 16}, {"left pane stops short of the far edge", 13, 2000, -1},
      {"right pane, drag left grows it", 14, -40, 205}, {"right pane, drag right shrinks it", 14, 65, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(c.layout, c.layout == 13 ? 1 : 2);
    int w = frame_->clientWidth;
    drag(c.dx);
    int want = c.paneWidth >= 0 ? c.paneWidth : w - HorzSplitBar::kWidth - 16;
    EXPECT_EQ(pane_->frame.width(), want);
    EXPECT_EQ(pane_->clientWidth, want) << "the native pane was resized";
    EXPECT_EQ(view_->frame.width(), w - want - HorzSplitBar::kWidth) << "the view took the rest";
    TearDown();
  }
}

// Through the device, in screen coordinates: the capture keeps the drag going while the
// mouse runs ahead of the bar, even outside the frame.
TEST_F(SplitBarTest, ADragWithTheMouseFollowsTheCapture) {
  build(13, 1);
  RECT bar{};
  GetWindowRect(bar_->hWnd, &bar);
  int x = bar.left + 2;
  int y = bar.top + 30;
  KitTestMouseDown(nullptr, x, y, KIT_LEFT);
  // Windows sends the mouse where the pointer is when it comes in: the bar takes the
  // capture first, as it would with a user's hand.
  ASSERT_TRUE(pumpUntil([&] { return GetCapture() == bar_->hWnd; }));
  KitTestMouseMove(nullptr, x + 60, y);
  KitTestMouseMove(nullptr, x + 90, y + 400);
  KitTestMouseUp(nullptr, x + 90, y + 400, KIT_LEFT);
  EXPECT_TRUE(pumpUntil([&] { return pane_->frame.width() == 165 + 90 && GetCapture() == nullptr; }));
  EXPECT_EQ(pane_->frame.width(), 165 + 90);
  EXPECT_EQ(view_->frame.left, 165 + 90 + HorzSplitBar::kWidth);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SplitBarTest, MovesWithoutAPressDoNothing) {
  build(13, 1);
  SendMessageA(bar_->hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(40, 10));
  SendMessageA(bar_->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(40, 10));
  EXPECT_EQ(pane_->frame.width(), 165);
}

}  // namespace
