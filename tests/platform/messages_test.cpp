// Message order, sent-message re-entrancy, creation and destruction, invalidation and WM_PAINT.
#include "window_fixture.h"

namespace {

using MessagesTest = WindowTest;

// Checks which messages reach a window and in what order. The fixture logs what its windows hear,
// a test triggers something, and the log is filtered by kind and compared, often reduced to bare
// message numbers. Sent messages are handled within the call, while posted ones, paints and timers
// wait for a pump, so tests clear the log after the set-up has been pumped. Handlers installed for
// one window, or for any window, replace the default answer where a test needs to refuse, nest or
// count.
std::vector<UINT> messagesOf(const std::vector<Seen>& seen) {
  std::vector<UINT> out;
  for (const Seen& s : seen) out.push_back(s.message);
  return out;
}

// A pop-up hears its size right after WM_CREATE; an overlapped window only when it is first
// shown, after its activation, as on Windows.
TEST_F(MessagesTest, CreationRunsNcCreateCreateThenSizeAndShow) {
  // The two styles differ only in where WM_SIZE falls: third for the pop-up, last for the
  // overlapped window.
  struct Case {
    DWORD style;
    std::vector<UINT> order;
    const char* why;
  };
  const Case cases[] = {
      {WS_POPUP | WS_CAPTION | WS_VISIBLE,
       {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_SHOWWINDOW, WM_ACTIVATE},
       "a pop-up is sized before it shows"},
      {WS_OVERLAPPEDWINDOW | WS_VISIBLE,
       {WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SIZE},
       "an overlapped window is sized once shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int param = 7;
    const void* gotParam = nullptr;
    // Installed for any window because WM_CREATE arrives before CreateWindowExA has returned a
    // handle to register by. Returning 0 lets the creation go on; -1 would refuse it.
    anyWindow[WM_CREATE] = [&](HWND, WPARAM, LPARAM lp) -> LRESULT {
      gotParam = reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams;
      return 0;
    };
    seen.clear();
    HWND w = CreateWindowExA(0, "KitTestWin", "t", c.style, 10, 10, 200, 100, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gotParam, &param);
    std::vector<Seen> s;
    // Other windows may hear of the activation too, so only the new window's messages count.
    for (const Seen& m : take({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_SHOWWINDOW, WM_ACTIVATE}))
      if (m.window == w) s.push_back(m);
    ASSERT_EQ(messagesOf(s), c.order);
    RECT client;
    GetClientRect(w, &client);
    for (const Seen& m : s) {
      if (m.message == WM_SIZE) {
        // WM_SIZE carries the client area, which is smaller than the 200 by 100 asked for once the
        // frame is taken off.
        EXPECT_EQ(m.lParam, MAKELPARAM(client.right, client.bottom));
      }
      if (m.message == WM_ACTIVATE) {
        EXPECT_EQ(LOWORD(m.wParam), WA_ACTIVE);
      }
    }
    DestroyWindow(w);
  }
}

// An overlapped window made hidden hears nothing of its size until it is shown.
TEST_F(MessagesTest, AHiddenOverlappedWindowIsSizedWhenShown) {
  HWND w = top(10, 10, 200, 100, WS_OVERLAPPEDWINDOW);
  EXPECT_TRUE(take({WM_SIZE, WM_MOVE}).empty());
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(messagesOf(take({WM_SIZE, WM_MOVE})), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
  ShowWindow(w, SW_HIDE);
  ShowWindow(w, SW_SHOW);
  // This relies on the earlier take having removed the first WM_SIZE and WM_MOVE from the log.
  EXPECT_TRUE(take({WM_SIZE, WM_MOVE}).empty()) << "only the first showing sizes it";
}

// A refused creation destroys the window with WM_NCDESTROY alone: it never lived, so it
// hears no WM_DESTROY.
TEST_F(MessagesTest, CreateReturningMinusOneFailsTheCreation) {
  anyWindow[WM_CREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; };
  EXPECT_EQ(top(0, 0, 50, 50), nullptr);
  EXPECT_EQ(take({WM_DESTROY, WM_NCDESTROY}).size(), 1u);
  // WS_VISIBLE is asked for, yet no WM_SHOWWINDOW may come: the refusal takes effect before the
  // showing.
  EXPECT_EQ(top(0, 0, 50, 50, WS_POPUP | WS_VISIBLE), nullptr);
  EXPECT_EQ(messagesOf(take({WM_DESTROY, WM_NCDESTROY, WM_SHOWWINDOW})), (std::vector<UINT>{WM_NCDESTROY}));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(child(nullptr, 0, 0, 5, 5), nullptr) << "a child needs a parent";
}

TEST_F(MessagesTest, PostedMessagesComeInOrderThenPaintThenTimers) {
  HWND w = top(0, 0, 100, 100);
  KitTestPump();
  seen.clear();
  // The timer is set first and the paint is asked for between the two posts, so the expected order
  // cannot come from the order of the calls.
  SetTimer(w, 5, 10, nullptr);
  PostMessageA(w, WM_USER + 1, 0, 0);
  InvalidateRect(w, nullptr, FALSE);
  PostMessageA(w, WM_USER + 2, 0, 0);
  KitTestPumpFor(60, nullptr, nullptr);
  KillTimer(w, 5);
  std::vector<UINT> order = messagesOf(take({WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
  // A 10 ms timer can fire several times in 60 ms, so there may be more than four entries; only
  // the first four are fixed.
  ASSERT_GE(order.size(), 4u);
  EXPECT_EQ(std::vector<UINT>(order.begin(), order.begin() + 4),
            (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
  // Four periods of the killed timer, long enough for a stray tick to show.
  KitTestPumpFor(40, nullptr, nullptr);
  EXPECT_TRUE(take({WM_TIMER}).empty()) << "a killed timer fired";
}

TEST_F(MessagesTest, SendMessageRunsAtOnceAndNests) {
  HWND a = top(0, 0, 50, 50), b = top(60, 0, 50, 50);
  std::vector<std::string> trace;
  on(a, WM_USER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    trace.push_back("a in");
    LRESULT r = SendMessageA(b, WM_USER, 0, 0);
    trace.push_back("a out");
    return r + 1;
  });
  on(b, WM_USER, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    trace.push_back("b in");
    LRESULT r = SendMessageA(a, WM_USER + 1, 0, 0);
    trace.push_back("b out");
    return r + 10;
  });
  on(a, WM_USER + 1, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    trace.push_back("a again");
    return 100;
  });
  // The replies add up on the way out: a's second handler gives 100, b adds 10, and a's first adds
  // 1. The trace shows a entered again while its first call was still waiting for b.
  EXPECT_EQ(SendMessageA(a, WM_USER, 0, 0), 111);
  EXPECT_EQ(trace, (std::vector<std::string>{"a in", "b in", "a again", "b out", "a out"}));
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(0x99), WM_USER, 0, 0), 0) << "no such window";
}

TEST_F(MessagesTest, CloseDestroysParentBeforeChildrenAndDropsTheirMessages) {
  HWND parent = top(0, 0, 100, 100);
  HWND kid = child(parent, 0, 0, 10, 10);
  // Left in the queue on purpose: the child dies before any pump, and the message must die with
  // it.
  PostMessageA(kid, WM_USER, 0, 0);
  seen.clear();
  SendMessageA(parent, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(kid));
  // WM_DESTROY goes down from parent to child, and WM_NCDESTROY comes back up, so the parent is
  // finished last.
  std::vector<Seen> s = take({WM_DESTROY, WM_NCDESTROY});
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].window, parent);
  EXPECT_EQ(s[1].window, kid);
  EXPECT_EQ(s[2].window, kid);
  EXPECT_EQ(s[3].window, parent);
  KitTestPump();
  EXPECT_TRUE(take({WM_USER}).empty());
}

TEST_F(MessagesTest, DestroyingAnOwnerDestroysTheWindowsItOwns) {
  HWND owner = top(0, 0, 100, 100);
  // For a WS_POPUP window the parent argument names an owner: the pop-up is not a child, but
  // GetParent still answers the owner and it is destroyed with it.
  HWND popup =
      CreateWindowExA(0, "KitTestWin", "", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(GetParent(popup), owner);
  EXPECT_EQ(GetActiveWindow(), popup);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(MessagesTest, ClosingTheTitleBarButtonSendsClose) {
  HWND w = top(0, 0, 200, 100);
  KitTestPump();
  on(w, WM_CLOSE, [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; });  // refuse to close
  RECT r;
  GetWindowRect(w, &r);
  // The point is relative to the window's corner: 200 pixels wide gives x = 190, on the close
  // button. The last two arguments ask for a press and a release, which the later calls split.
  KitTestFrameMouse(w, r.right - r.left - 10, 10, 1, 1);
  KitTestPump();
  EXPECT_EQ(take({WM_CLOSE}).size(), 1u);
  EXPECT_TRUE(IsWindow(w));
  KitTestFrameMouse(w, r.right - r.left - 10, 10, 1, 0);
  KitTestFrameMouse(w, 40, 10, 0, 1);  // released away from the button
  KitTestPump();
  EXPECT_TRUE(take({WM_CLOSE}).empty());
}

TEST_F(MessagesTest, UpdateRegionGrowsAndShrinksAndDrivesPaint) {
  HWND w = top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  RECT u;
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE)) << "the first paint left the window valid";
  const RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  // The smallest rectangle around both: left 10 and bottom 20 come from a, top 5 and right 40 from
  // b.
  const RECT both{10, 5, 40, 20};
  EXPECT_TRUE(EqualRect(&u, &both));
  // The strip up to x = 25 covers a, which ends at 20, and misses b, which starts at 30.
  const RECT left{0, 0, 25, 100};
  ValidateRect(w, &left);
  GetUpdateRect(w, &u, FALSE);
  RECT kept;
  EXPECT_TRUE(IntersectRect(&kept, &u, &b) && EqualRect(&kept, &b)) << "validating one part keeps the rest";
  EXPECT_GE(u.left, 25) << "the validated part is gone";
#ifndef _WIN32
  // The layer keeps the region as its bounding rectangle, so it may ask for more than Windows
  // (which answers b's own rectangle here).
  const RECT rest{25, 5, 40, 20};
  EXPECT_TRUE(EqualRect(&u, &rest));
#endif
  ValidateRect(w, nullptr);
  seen.clear();
  KitTestPump();
  EXPECT_TRUE(take({WM_PAINT}).empty());

  // A handler that paints nothing gets WM_PAINT again, as on Windows, until it validates.
  int paints = 0;
  // The first two calls leave the window invalid, so WM_PAINT keeps coming. The third validates
  // it, which is what lets the pump run dry.
  on(w, WM_PAINT, [&paints](HWND h, WPARAM, LPARAM) -> LRESULT {
    if (++paints == 3) ValidateRect(h, nullptr);
    return 0;
  });
  InvalidateRect(w, nullptr, FALSE);
  KitTestPump();
  EXPECT_EQ(take({WM_PAINT}).size(), 3u);
}

TEST_F(MessagesTest, EraseComesWithPaintWhenAsked) {
  HWND w = top(0, 0, 60, 60, WS_POPUP | WS_VISIBLE);
  KitTestPump();
  HDC dc = GetDC(w);
  RECT all{0, 0, 60, 60};
  // Painted black so that an erase, which leaves white, can be told from untouched pixels.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(w, dc);
  // The pass without erasing goes first, as it needs the black that the second pass wipes from the
  // corner.
  for (BOOL erase : {FALSE, TRUE}) {
    SCOPED_TRACE(erase ? "erase" : "no erase");
    seen.clear();
    const RECT r{0, 0, 10, 10};
    InvalidateRect(w, &r, erase);
    KitTestPump();
    EXPECT_EQ(take({WM_ERASEBKGND}).size(), erase ? 1u : 0u);
    EXPECT_EQ(KitTestClientPixel(w, 5, 5), erase ? RGB(255, 255, 255) : RGB(0, 0, 0));
    EXPECT_EQ(KitTestClientPixel(w, 15, 15), RGB(0, 0, 0)) << "erasing stays inside the update region";
  }
  // GetUpdateRect with erase asked sends it once, as the tree view's painting relies on.
  InvalidateRect(w, nullptr, TRUE);
  RECT u;
  // The first call sends WM_ERASEBKGND and uses up the request, so the second sends nothing.
  GetUpdateRect(w, &u, TRUE);
  GetUpdateRect(w, &u, TRUE);
  EXPECT_EQ(take({WM_ERASEBKGND}).size(), 1u);
}

TEST_F(MessagesTest, ParentPaintReachesChildrenOnlyWithoutClipChildren) {
  for (bool clips : {false, true}) {
    SCOPED_TRACE(clips ? "WS_CLIPCHILDREN" : "no clipping");
    HWND parent = top(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | (clips ? WS_CLIPCHILDREN : 0));
    HWND kid = child(parent, 10, 10, 20, 20);
    KitTestPump();
    seen.clear();
    // Only the parent is invalidated; without WS_CLIPCHILDREN that area includes the child, which
    // then paints as well.
    InvalidateRect(parent, nullptr, TRUE);
    KitTestPump();
    std::vector<Seen> s = take({WM_PAINT});
    ASSERT_EQ(s.size(), clips ? 1u : 2u);
    EXPECT_EQ(s[0].window, parent) << "the parent paints first";
    if (!clips) {
      EXPECT_EQ(s[1].window, kid);
    }
    DestroyWindow(parent);
  }
}

// Paints come in one order whatever order the windows were invalidated in, as Windows looks
// for them: top-level windows from the top of the z-order, each followed by its children,
// top first. A new child goes under its siblings, a new top-level window on top.
TEST_F(MessagesTest, PaintsComeInTreeOrderWhateverTheOrderOfInvalidation) {
  // WS_CLIPCHILDREN keeps a parent's invalidation from reaching its children, so each paint
  // answers the window's own InvalidateRect.
  const DWORD clipping = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  HWND a = top(0, 0, 100, 100, clipping);
  HWND a1 = child(a, 0, 0, 40, 40, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND a2 = child(a, 50, 0, 40, 40, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
  HWND a2x = child(a2, 5, 5, 10, 10);
  HWND hidden = child(a, 0, 50, 20, 20, WS_CHILD);
  HWND b = top(200, 0, 100, 100, clipping);
  HWND b1 = child(b, 10, 10, 20, 20);
  KitTestPump();
  // Invalidates children before parents and mixes the two trees, so a queue that merely kept the
  // order of the calls would fail.
  auto paintOrder = [&] {
    seen.clear();
    for (HWND w : {b1, a2x, hidden, b, a1, a, a2}) InvalidateRect(w, nullptr, FALSE);
    KitTestPump();
    std::vector<HWND> order;
    for (const Seen& s : take({WM_PAINT})) order.push_back(s.window);
    return order;
  };
  EXPECT_EQ(paintOrder(), (std::vector<HWND>{b, b1, a, a1, a2, a2x})) << "a hidden window does not paint";
  ShowWindow(hidden, SW_SHOWNA);
  // b goes below a, and a2 above its sibling a1. SWP_NOACTIVATE keeps the activation from
  // disturbing the new order.
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(a2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(paintOrder(), (std::vector<HWND>{a, a2, a2x, a1, hidden, b, b1}));
  // a2x goes with its parent. The lambda still names both dead handles, and neither may add a
  // paint.
  DestroyWindow(a2);
  EXPECT_EQ(paintOrder(), (std::vector<HWND>{a, a1, hidden, b, b1})) << "a destroyed window is forgotten";
}

TEST_F(MessagesTest, QuitEndsGetMessageAfterWhatWasPosted) {
  HWND w = top(0, 0, 50, 50);
  KitTestPump();
  PostMessageA(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  MSG m;
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // GetMessage answers 0 for WM_QUIT but still fills the structure, with the exit code in wParam.
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessagesTest, TimerWithAProcedureCallsItInsteadOfTheWindow) {
  // Static because the timer procedure is a plain function pointer and its lambda cannot capture.
  // Reset by hand, since the value would survive a repeated run.
  static int calls = 0;
  calls = 0;
  // Without a window the id passed in is ignored and a new one is returned, which KillTimer needs
  // below.
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  KitTestPumpFor(
      200, [](void*) { return calls >= 2 ? 1 : 0; }, nullptr);
  EXPECT_GE(calls, 2);
  KillTimer(nullptr, id);
}

}  // namespace
