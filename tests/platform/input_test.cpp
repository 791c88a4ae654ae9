// Activation, focus, capture and the way keys travel.
#include <windowsx.h>

#include "window_fixture.h"
#include "tests/support/wine.h"

namespace {

using InputTest = WindowTest;

std::vector<UINT> messagesOf(const std::vector<Seen>& seen) {
  std::vector<UINT> out;
  for (const Seen& s : seen) out.push_back(s.message);
  return out;
}

TEST_F(InputTest, EveryChangeOfTheActiveWindowIsAnnounced) {
  HWND a = top(0, 0, 100, 100), b = top(200, 0, 100, 100);
  KitTestPump();
  ASSERT_EQ(GetActiveWindow(), b) << "the last window shown is active";
  seen.clear();
  struct Step {
    const char* why;
    std::function<void()> act;
    HWND nowActive;
    int code;  // what the newly active window hears
  };
  const Step steps[] = {
      {"click into the inactive window", [&] { KitTestClick(a, 10, 10); }, a, WA_CLICKACTIVE},
      {"SetActiveWindow", [&] { SetActiveWindow(b); }, b, WA_ACTIVE},
      {"SetFocus on a window of the inactive one", [&] { SetFocus(a); }, a, WA_ACTIVE},
      {"hiding the active window", [&] { ShowWindow(a, SW_HIDE); }, b, WA_ACTIVE},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    HWND before = GetActiveWindow();
    s.act();
    KitTestPump();
    EXPECT_EQ(GetActiveWindow(), s.nowActive);
    std::vector<Seen> act = take({WM_ACTIVATE});
    ASSERT_EQ(act.size(), 2u);
    EXPECT_EQ(act[0].window, before);
    EXPECT_EQ(LOWORD(act[0].wParam), WA_INACTIVE);
    EXPECT_EQ(act[1].window, s.nowActive);
    EXPECT_EQ(LOWORD(act[1].wParam), s.code);
    EXPECT_EQ(reinterpret_cast<HWND>(act[1].lParam), before);
  }
  KitTestClick(b, 5, 5);
  KitTestPump();
  EXPECT_TRUE(take({WM_ACTIVATE}).empty()) << "a click into the active window changes nothing";
}

// Where a click leaves the focus: agreement_test.cpp, which runs on Windows too.

TEST_F(InputTest, MouseMessagesCarrySignedClientCoordinates) {
  HWND a = top(100, 100, 100, 100, WS_POPUP | WS_VISIBLE);
  HWND b = top(300, 100, 100, 100, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  seen.clear();
  KitTestMouseMove(a, 30, 40);
  KitTestPump();
  std::vector<Seen> s = take({WM_MOUSEMOVE});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(s[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(s[0].lParam), 40);

  // With the capture, a point over the other window still goes to the capturing one.
  SetCapture(a);
  KitTestMouseMove(nullptr, 350, 150);
  KitTestPump();  // moves nobody has taken yet collapse into one
  KitTestMouseMove(nullptr, 40, 60);
  KitTestMouseUp(nullptr, 40, 60, KIT_LEFT);
  KitTestPump();
  s = take({WM_MOUSEMOVE, WM_LBUTTONUP});
  ASSERT_EQ(s.size(), 3u);
  for (const Seen& m : s) EXPECT_EQ(m.window, a);
  EXPECT_EQ(GET_X_LPARAM(s[0].lParam), 250);
  EXPECT_EQ(GET_X_LPARAM(s[1].lParam), -60);
  EXPECT_EQ(GET_Y_LPARAM(s[1].lParam), -40);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  KitTestMouseMove(nullptr, 350, 150);
  KitTestPump();
  s = take({WM_MOUSEMOVE});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].window, b);
}

// Windows' DefWindowProc does nothing with a key: it does not hand it to the parent
// (the toolkit does that itself, in UIWindow::returnMessage).
TEST_F(InputTest, UnhandledKeysStayWithTheFocusWindow) {
  HWND frame = top(0, 0, 200, 200);
  HWND panel = child(frame, 0, 0, 100, 100);
  HWND gadget = child(panel, 0, 0, 50, 50);
  on(gadget, WM_KEYDOWN, [](HWND w, WPARAM vk, LPARAM lp) -> LRESULT {
    if (vk == VK_LEFT) return 0;  // handled here
    return DefWindowProcA(w, WM_KEYDOWN, vk, lp);
  });
  SetFocus(gadget);
  KitTestPump();
  seen.clear();
  KitTestKey(VK_ESCAPE, 27);
  KitTestKey(VK_LEFT, 0);
  KitTestPump();
  std::vector<Seen> s = take({WM_KEYDOWN});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].window, gadget);
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(s[1].window, gadget);
  EXPECT_EQ(s[1].wParam, static_cast<WPARAM>(VK_LEFT));
}

TEST_F(InputTest, TypedCharactersFollowTheirKeysToTheFocus) {
  HWND frame = top(0, 0, 200, 200);
  HWND field = child(frame, 0, 0, 50, 20);
  SetFocus(field);
  KitTestPump();
  seen.clear();
  KitTestType("aB");
  KitTestKey(VK_DELETE, 0);
  KitTestPump();
  std::vector<Seen> s;
  for (const Seen& m : take({WM_KEYDOWN, WM_CHAR}))  // Windows presses Shift for the capital, as a user does
    if (m.window == field && !(m.message == WM_KEYDOWN && m.wParam == VK_SHIFT)) s.push_back(m);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(s[1].message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(s[1].wParam, static_cast<WPARAM>('a'));
  EXPECT_EQ(s[1].window, field);
  EXPECT_EQ(s[3].wParam, static_cast<WPARAM>('B'));
  EXPECT_EQ(s[4].message, static_cast<UINT>(WM_KEYDOWN)) << "Delete types no character";
}

// With no focus, keys go to the active window as system keys, as on Windows: a window that
// only handles WM_KEYDOWN hears none of them.
TEST_F(InputTest, WithoutAFocusKeysReachTheActiveWindowAsSystemKeys) {
  HWND frame = top(0, 0, 200, 200);
  KitTestPump();
  SetFocus(nullptr);
  ASSERT_EQ(GetActiveWindow(), frame);
  seen.clear();
  KitTestKey('A', 'a');
  KitTestPump();
  std::vector<Seen> s = take({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
  EXPECT_EQ(messagesOf(s), (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}));
  for (const Seen& m : s) EXPECT_EQ(m.window, frame);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(s[1].wParam, static_cast<WPARAM>('a'));
}

TEST_F(InputTest, FocusLeavesADyingWindowForItsTopLevel) {
  HWND frame = top(0, 0, 200, 200);
  HWND field = child(frame, 0, 0, 50, 20);
  SetFocus(field);
  DestroyWindow(field);
  EXPECT_EQ(GetFocus(), frame);
  KitTestKey(VK_ESCAPE, 27);
  seen.clear();
  KitTestPump();
  std::vector<Seen> s = take({WM_KEYDOWN});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].window, frame);
}

// A dying field whose handler closes its frame as well: the focus has nowhere to go, and
// the frame it would have gone to is gone.
TEST_F(InputTest, AFieldThatTakesItsFrameDownWithItLeavesNoFocus) {
  if (underWine())
    GTEST_SKIP() << "Wine sends a field that destroys its frame from WM_DESTROY that message again for each child it "
                    "destroys, and never WM_NCDESTROY";
  HWND frame = top(0, 0, 200, 200);
  HWND field = child(frame, 0, 0, 50, 20);
  SetFocus(field);
  on(field, WM_DESTROY, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    DestroyWindow(frame);
    return 0;
  });
  EXPECT_TRUE(DestroyWindow(field));
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(IsWindow(field));
  EXPECT_EQ(GetFocus(), nullptr);
  size_t finals = 0;
  for (const Seen& m : seen) finals += m.window == field && m.message == WM_NCDESTROY;
  EXPECT_EQ(finals, 1u) << "the field was finished twice";
}

// No click reaches a disabled window or anything inside it. The focus leaves the window that
// is disabled itself; a focused child of a disabled window keeps it, and its keys, as on Windows.
TEST_F(InputTest, ADisabledWindowAndItsChildrenTakeNoClicks) {
  HWND frame = top(0, 0, 200, 200);
  HWND kid = child(frame, 10, 10, 50, 50);
  SetFocus(kid);
  KitTestPump();
  EnableWindow(frame, FALSE);
  EXPECT_FALSE(IsWindowEnabled(frame));
  EXPECT_EQ(GetFocus(), kid) << "the focus stays on the enabled child";
  seen.clear();
  KitTestClick(kid, 5, 5);
  KitTestClick(frame, 100, 100);
  KitTestKey(VK_ESCAPE, 27);
  KitTestPump();
  std::vector<Seen> got = take({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN});
  ASSERT_EQ(got.size(), 1u) << "no click, one key";
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[0].window, kid);

  EnableWindow(kid, FALSE);
  EXPECT_EQ(GetFocus(), nullptr) << "the focus leaves a window that is disabled itself";
  KitTestKey(VK_ESCAPE, 27);
  KitTestPump();
  EXPECT_TRUE(take({WM_KEYDOWN, WM_CHAR}).empty());

  EnableWindow(kid, TRUE);
  EnableWindow(frame, TRUE);
  KitTestClick(kid, 5, 5);
  KitTestPump();
  EXPECT_EQ(take({WM_LBUTTONDOWN}).size(), 1u);
}

TEST_F(InputTest, DoubleClickNeedsTheClassStyleAndAQuickSecondPress) {
  HWND w = top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  seen.clear();
  KitTestClick(w, 10, 10);
  KitTestClick(w, 11, 10);
  KitTestClick(w, 11, 10);
  KitTestPump();
  std::vector<Seen> s = take({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(s[1].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
  EXPECT_EQ(s[2].message, static_cast<UINT>(WM_LBUTTONDOWN));
}

TEST_F(InputTest, GeometryIsReportedInScreenAndClientTerms) {
  HWND frame = top(100, 50, 300, 200);
  HWND kid = child(frame, 10, 20, 40, 30, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE);
  RECT outer, inner, kidRect;
  GetWindowRect(frame, &outer);
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.bottom, 250);
  GetClientRect(frame, &inner);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  GetWindowRect(kid, &kidRect);
  EXPECT_EQ(kidRect.left, origin.x + 10);
  EXPECT_EQ(kidRect.top, origin.y + 20);
  EXPECT_EQ(kidRect.right - kidRect.left, 40);
  GetClientRect(kid, &inner);
  EXPECT_EQ(inner.right, 36) << "a client edge takes two pixels each side";
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_GE(work.top, 0);
  EXPECT_GT(work.bottom, work.top);
  EXPECT_LE(work.bottom, GetSystemMetrics(SM_CYSCREEN));
#ifndef _WIN32
  // The layer's own screen and colours; a Windows desktop has its task bar where the user put
  // it, and its colours from its theme.
  EXPECT_LT(work.bottom, GetSystemMetrics(SM_CYSCREEN)) << "the task bar strip is left out";
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(128, 128, 128));
  EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
#endif
}

}  // namespace
