/*
 * Checks the debug pane that gsys.createDebugStream puts into a window, from the text printed into
 * it down to its pixels. The fixture builds a frame with a left panel, asks for the stream and
 * keeps the pane behind it. The tests then print to that stream, or to sysCon, and read back the
 * pane's lines, scroll position and drawing. A printed line is stored at once, but the scroll bar
 * and the drawing wait for a posted refresh, so tests that look at those pump or dispatch messages
 * first.
 */
#include <gtest/gtest.h>

#include <kitwin_test.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>
#include <string>

#include "hostkit/debugpane.h"
#include "hostkit/system.h"
#include "tests/support/console_capture.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

// The server's main window layout: a left panel, then the debug pane in what is left.
class DebugStreamTest : public ::testing::Test {
 protected:
  // The order counts: the frame needs its native window before anything can be created inside it,
  // and the panel takes its 165 pixels before the stream is asked for, so that the pane gets what
  // is left.
  void SetUp() override {
    window_.emplace(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
    // RectArea holds edges, not a size: 10 to 510 by 10 to 310 is a frame 500 wide and 300 high.
    window_->setFrame(RectArea(10, 10, 510, 310));
    ASSERT_NE(window_->createWindow("DUIGenWin", "DebugFrame", nullptr), nullptr);
    panel_.emplace(&*window_, kLayoutLeft, WS_CHILD | WS_VISIBLE, 0, false);
    panel_->sizeWindow(165, 20, 0);
    panel_->createWindow("DUIClearWin", "Frame2", nullptr);
    stream_ = gsys.createDebugStream(&*window_);
    ASSERT_NE(stream_, nullptr);
    // The cast is unchecked. It holds because the stream createDebugStream returns is a
    // PaneStream, which carries the pointer to its pane; a null stream has to be ruled out first.
    pane_ = static_cast<DebugPane::PaneStream*>(stream_)->pane;
    pumpIdle();
  }
  // The panel goes before the window it was built on. The last pump delivers what the destruction
  // left in the queue, so the next test starts without it.
  void TearDown() override {
    panel_.reset();
    window_.reset();
    pumpIdle();
  }

  std::optional<UIWindow> window_;
  std::optional<UIWindow> panel_;
  // Neither pointer is owned here: TearDown resets the windows and deletes neither of these.
  Stream* stream_ = nullptr;
  DebugPane* pane_ = nullptr;
};

TEST_F(DebugStreamTest, ThePaneFillsTheFreeClientArea) {
  EXPECT_EQ(pane_->frame, RectArea(165, 0, window_->clientWidth, window_->clientHeight));
  EXPECT_EQ(placeInParent(pane_->hWnd, window_->hWnd), pane_->frame);
}

// The text is 28890 bytes (3000 times "chunk" and a space, plus 10890 digits), sent in 29 prints
// with no newline. Joining the new lines must give the same bytes, so a forced break may neither
// drop nor add a character.
TEST_F(DebugStreamTest, OutputWithoutNewlinesGoesOnInBoundedLines) {
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += "chunk" + std::to_string(i) + " ";
  ASSERT_GT(sent.size(), 3 * DebugPane::kMaxLineBytes);
  const int before = pane_->lineCount();
  for (size_t at = 0; at < sent.size(); at += 1000) stream_->print("%s", sent.substr(at, 1000).c_str());
  std::string shown;
  for (int i = before; i < pane_->lineCount(); ++i) {
    EXPECT_LE(pane_->lineAt(i).size(), DebugPane::kMaxLineBytes);
    shown += pane_->lineAt(i);
  }
  EXPECT_EQ(shown, sent) << "the long line lost or changed bytes";
}

// The second createDebugStream call names the same window, and its output is read through pane_,
// so it has to feed the pane the fixture already holds. The two half prints must arrive as one
// line there, and unchanged on the console.
TEST_F(DebugStreamTest, ConsolePrintsReachThePaneAndTheConsole) {
  ConsoleCapture console;
  gsys.createDebugStream(&*window_);  // the tee now sits in front of the capture
  ASSERT_NE(sysCon, nullptr);
  sysCon->print("tweakdock: created window = %08x\n", 0x1234);
  sysCon->print("half a line, ");
  sysCon->print("then the rest\n");
  EXPECT_EQ(console.text(), "tweakdock: created window = 00001234\nhalf a line, then the rest\n");
  ASSERT_GE(pane_->lineCount(), 2);
  EXPECT_EQ(pane_->lineAt(pane_->lineCount() - 2), "tweakdock: created window = 00001234");
  EXPECT_EQ(pane_->lineAt(pane_->lineCount() - 1), "half a line, then the rest");
}

TEST_F(DebugStreamTest, TheReturnedStreamWritesIntoThisPaneOnly) {
  ConsoleCapture console;
  int before = pane_->lineCount();
  stream_->print("pane only\n");
  EXPECT_EQ(pane_->lineCount(), before + 1);
  EXPECT_EQ(pane_->lineAt(before), "pane only");
  EXPECT_EQ(console.text(), "");
}

TEST_F(DebugStreamTest, ThePaneFollowsTheNewestLineUnlessScrolledBack) {
  for (int i = 0; i < 200; ++i) stream_->print("line %d\n", i);
  pumpIdle();
  int bottom = pane_->topLine();
  EXPECT_GT(bottom, 100);
  EXPECT_EQ(GetScrollPos(pane_->hWnd, SB_VERT), bottom);
  // Starting at -1 makes the checks fail if the call writes nothing, since 0 is a value they
  // expect.
  int minimum = -1;
  int maximum = -1;
  GetScrollRange(pane_->hWnd, SB_VERT, &minimum, &maximum);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, bottom);

  // A line up alone would stop at bottom - 1, so the strict comparison below also proves that the
  // page up moved.
  SendMessageA(pane_->hWnd, WM_VSCROLL, SB_LINEUP, 0);
  SendMessageA(pane_->hWnd, WM_VSCROLL, SB_PAGEUP, 0);
  int scrolled = pane_->topLine();
  EXPECT_LT(scrolled, bottom - 1);
  stream_->print("one more\n");
  EXPECT_EQ(pane_->topLine(), scrolled) << "a reader who scrolled back stays put";
  // The thumb asks for 30000, far past the end. One line was added since bottom was read, so the
  // end is now bottom + 1; the next print, with the pane at its end again, moves it to bottom + 2.
  SendMessageA(pane_->hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30000), 0);
  EXPECT_EQ(pane_->topLine(), bottom + 1) << "the thumb is held to the range";
  stream_->print("and another\n");
  EXPECT_EQ(pane_->topLine(), bottom + 2) << "back at the bottom it follows again";
}

// Each line measured, scrolled and drawn on its own made a chatty server (a line per upload
// chunk) wait on the display: a burst of lines asks for one refresh, which shows them all.
TEST_F(DebugStreamTest, ABurstOfLinesIsRefreshedOnce) {
  for (int i = 0; i < 100; ++i) stream_->print("chunk line %d\n", i);
  int refreshes = 0;
  MSG message;
  // The same message as both ends of the filter takes out this pane's refresh requests alone.
  // Nothing was pumped during the burst, so one request per line would show up here as 100.
  while (PeekMessageA(&message, pane_->hWnd, DebugPane::kRefreshMessage, DebugPane::kRefreshMessage, PM_REMOVE)) {
    ++refreshes;
    DispatchMessageA(&message);
  }
  EXPECT_EQ(refreshes, 1);
  int minimum = -1;
  int maximum = -1;
  GetScrollRange(pane_->hWnd, SB_VERT, &minimum, &maximum);
  EXPECT_GT(pane_->topLine(), 50);
  EXPECT_EQ(maximum, pane_->topLine()) << "the one refresh took in every line";
  EXPECT_EQ(GetScrollPos(pane_->hWnd, SB_VERT), pane_->topLine());
}

// Windows' default scrolls nothing on a wheel turn; the toolkit's windows with a vertical bar
// scroll three lines a notch, as their arrows do.
TEST_F(DebugStreamTest, TheWheelScrollsThePaneThreeLinesANotch) {
  for (int i = 0; i < 200; ++i) stream_->print("line %d\n", i);
  pumpIdle();
  const int bottom = pane_->topLine();
  // The turns below go back nine lines at the furthest (3, then 6), so a start nearer the top
  // would be cut off there and spoil the counts.
  ASSERT_GT(bottom, 10);
  struct Turn {
    short delta;
    int moved;
    const char* why;
  };
  // Each turn starts where the one before ended: -3 - 6 + 3 + 0 leaves the pane six lines above
  // the bottom, as the last check says.
  const Turn turns[] = {
      {WHEEL_DELTA, -3, "a notch away from the user goes back"},
      {2 * WHEEL_DELTA, -6, "two notches at once"},
      {-WHEEL_DELTA, 3, "a notch towards the user goes on"},
      {WHEEL_DELTA / 2, 0, "half a notch is no line"},
  };
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.why);
    const int before = pane_->topLine();
    // The turn travels as a signed number in the high word; the cast keeps its bits, so -120 goes
    // as 0xFF88.
    SendMessageA(pane_->hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(t.delta)), 0);
    EXPECT_EQ(pane_->topLine(), before + t.moved);
    EXPECT_EQ(GetScrollPos(pane_->hWnd, SB_VERT), pane_->topLine());
  }
  EXPECT_EQ(pane_->topLine(), bottom - 6);
}

TEST_F(DebugStreamTest, TheNewestLineIsDrawn) {
  HDC dc = GetDC(pane_->hWnd);
  auto darkPixels = [&] {
    int dark = 0;
    for (int y = 0; y < pane_->clientHeight; ++y)
      for (int x = 0; x < 80; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 100 ? 1 : 0;
    return dark;
  };
  pumpIdle();
  // A baseline, because the pane may already show something; the new line must add more than 30
  // dark pixels to it.
  int before = darkPixels();
  stream_->print("WWWWWWWW\n");
  pumpIdle();
  int after = darkPixels();
  ReleaseDC(pane_->hWnd, dc);
  EXPECT_GT(after, before + 30);
}

// Lines that scroll in and half lines that grow are drawn piece by piece; the result must be
// what a full repaint draws.
TEST_F(DebugStreamTest, PiecewisePaintingMatchesAFullRepaint) {
  auto pixels = [&] {
    std::vector<COLORREF> all;
    for (int y = 0; y < pane_->clientHeight; ++y)
      for (int x = 0; x < pane_->clientWidth - 20; ++x) all.push_back(KitTestClientPixel(pane_->hWnd, x, y));
    return all;
  };
  // The run of W grows from none at i = 0 to 22 at i = 22 and starts over at 23. The pump in
  // mid-line draws the half line, and two lines out of three then grow by " more". Where the
  // second pump is skipped, the end of one line and the start of the next arrive in the same
  // refresh.
  for (int i = 0; i < 40; ++i) {
    stream_->print("line %d: %.*s", i, i % 23, "WWWWWWWWWWWWWWWWWWWWWWW");
    pumpIdle();
    if (i % 3 != 0) stream_->print(" more\n");
    else stream_->print("\n");
    if (i % 5 == 0) pumpIdle();
  }
  stream_->print("and half a line");
  pumpIdle();
  std::vector<COLORREF> piecewise = pixels();
  // Marks the whole client area for erasing and painting, so what is read next owes nothing to the
  // piecewise drawing. The first copy must be taken before this.
  InvalidateRect(pane_->hWnd, nullptr, TRUE);
  pumpIdle();
  std::vector<COLORREF> whole = pixels();
  ASSERT_EQ(piecewise.size(), whole.size());
  size_t differing = 0;
  for (size_t i = 0; i < whole.size(); ++i) differing += piecewise[i] != whole[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
}

// A line wider than the pane scrolls sideways: the range ends where the widest line does.
TEST_F(DebugStreamTest, LongLinesScrollSideways) {
  stream_->print("%s\n", std::string(120, 'W').c_str());
  stream_->print("x\n");
  pumpIdle();
  ASSERT_GT(pane_->widestLine(), pane_->clientWidth);
  int low = -1, high = -1;
  GetScrollRange(pane_->hWnd, SB_HORZ, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, pane_->widestLine() + 2 * DebugPane::kInset - pane_->clientWidth);
  HDC dc = GetDC(pane_->hWnd);
  // The "x" is the newest line, so its row on screen is its index less the top line's; the long
  // line is the row above.
  const int rowOfX = pane_->lineCount() - 1 - pane_->topLine();
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE glyph{};
  GetTextExtentPoint32A(dc, "W", 1, &glyph);
  const int lineHeight = glyph.cy + 1;  // the pane's rows: a line and a pixel
  auto inkOfRow = [&](int row) {
    int dark = 0;
    for (int y = row * lineHeight; y < (row + 1) * lineHeight; ++y)
      for (int x = 0; x < 40; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 128 ? 1 : 0;
    return dark;
  };
  // The steps run in order, each from where the last one left the pane. A wantLeft of -1 stands
  // for the right end, filled in when the step runs.
  struct Step {
    int code;
    int thumb;
    int wantLeft;
    const char* why;
  } steps[] = {
      {SB_LINELEFT, 0, 0, "nothing left of the start"},
      {SB_THUMBPOSITION, 200, 200, "the thumb"},
      {SB_PAGERIGHT, 0, std::min(high, 200 + pane_->clientWidth), "a page"},
      {SB_THUMBPOSITION, 30000, -1, "no further than the widest line's end"},
      {SB_PAGERIGHT, 0, -1, "nor a page past it"},
  };
  for (Step step : steps) {
    SCOPED_TRACE(step.why);
    SendMessageA(pane_->hWnd, WM_HSCROLL, MAKEWPARAM(step.code, step.thumb), 0);
    pumpIdle();
    if (step.wantLeft < 0) step.wantLeft = pane_->widestLine() + 2 * DebugPane::kInset - pane_->clientWidth;
    EXPECT_EQ(pane_->leftPixel(), step.wantLeft);
    EXPECT_EQ(GetScrollPos(pane_->hWnd, SB_HORZ), step.wantLeft);
    EXPECT_GT(inkOfRow(rowOfX - 1), 20) << "the long line is drawn wherever it is scrolled";
    EXPECT_EQ(inkOfRow(rowOfX) > 0, step.wantLeft == 0) << "the short line goes out of sight";
  }
  ReleaseDC(pane_->hWnd, dc);
}

#ifndef _WIN32
// Headless with no pixels kept (the server with no screenshots) the pane keeps its lines and
// asks for no painting; once pixels are kept again it draws them.
TEST_F(DebugStreamTest, NothingIsPaintedWhereNothingIsShown) {
  KitKeepPixels(0);
  ASSERT_TRUE(KitDrawsNothing());
  const int before = pane_->lineCount();
  for (int i = 0; i < 50; ++i)
    stream_->print("line %d of a server nobody watches, %s\n", i, std::string(80, 'W').c_str());
  EXPECT_EQ(pane_->lineCount(), before + 50);
  EXPECT_FALSE(GetUpdateRect(pane_->hWnd, nullptr, FALSE)) << "nothing was invalidated";
  // The 80 W of each line are wider than the pane, so a width of 0 shows that the lines were
  // stored without being measured. The check after KitKeepPixels(1) finds the width once the pane
  // catches up.
  EXPECT_EQ(pane_->widestLine(), 0) << "nor measured";
  KitKeepPixels(1);
  pumpIdle();
  EXPECT_GT(pane_->widestLine(), pane_->clientWidth);
  int low = -1, high = -1;
  GetScrollRange(pane_->hWnd, SB_HORZ, &low, &high);
  EXPECT_GT(high, 0);
  int dark = 0;
  for (int x = 0; x < 60; ++x) dark += GetRValue(KitTestClientPixel(pane_->hWnd, x, 4)) < 128;
  EXPECT_GT(dark, 0) << "the lines are drawn once pixels are kept";
}
#endif

TEST_F(DebugStreamTest, AClosedPaneIsSkippedAndPrintingGoesOn) {
  ConsoleCapture console;
  gsys.createDebugStream(&*window_);
  SendMessageA(window_->hWnd, WM_CLOSE, 0, 0);
  pumpIdle();
  // The pane object outlives its native window and can still be asked for its lines; the cleared
  // handle is what tells that the window is gone.
  EXPECT_EQ(pane_->hWnd, nullptr);
  int lines = pane_->lineCount();
  sysCon->print("after the window closed\n");
  stream_->print("into a closed pane\n");
  EXPECT_EQ(pane_->lineCount(), lines);
  EXPECT_EQ(console.text(), "after the window closed\n");
}

// The window object exists but createWindow was never called on it, so there is nothing to put a
// pane into. A null window gets the same answer.
TEST(DebugStreamRefusalTest, AWindowWithoutANativeWindowGetsNoPane) {
  UIWindow unborn;
  EXPECT_EQ(gsys.createDebugStream(&unborn), nullptr);
  EXPECT_EQ(gsys.createDebugStream(nullptr), nullptr);
}

}  // namespace
