// Pop-up menus: their rows and states, and TrackPopupMenu answered by keys and the mouse
// through the test hook, with what reaches the owner.
#include <gtest/gtest.h>
#include <kitwin.h>
#include <kitwin_test.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/window_fixture.h"
#include "tests/support/wine.h"

namespace {

// Each id is non-zero, because TrackPopupMenu under TPM_RETURNCMD returns the chosen id and 0
// means that nothing was chosen.
enum { kReset = 11, kCopy = 12, kPaste = 13 };

// Reset, Copy (greyed), a separator, Paste.
HMENU editMenu() {
  // Positions count the separator: Reset is 0, Copy 1, the separator 2 and Paste 3. The tests mix
  // these positions with the ids, so a row added here shifts both kinds of lookup. The caller
  // destroys the menu.
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, kReset, "Reset");
  AppendMenuA(m, MF_STRING | MF_GRAYED, kCopy, "Copy");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, kPaste, "Paste");
  return m;
}

class MenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    owner = top(100, 100, 300, 200);
    // Handles what creating the owner left waiting, before a test looks at messages.
    KitTestPump();
  }
  void TearDown() override {
    // The hook carries a pointer to this fixture, so it is taken out before the fixture goes away;
    // a later menu would otherwise call into a dead object.
    KitTestSetMenuHook(nullptr, nullptr);
    WindowTest::TearDown();
  }

  // Tracks `menu` at (x, y) with `answer` run once it is shown; returns what TrackPopupMenu did.
  BOOL trackWith(HMENU menu, std::function<void(HMENU, HWND)> answer, UINT flags = TPM_RETURNCMD, int x = 150,
                 int y = 150) {
    // The hook is a plain function pointer and its lambda can capture nothing, so the answer is
    // kept in the fixture and reached through `self`. Answers may capture the test's locals by
    // reference, since they run while the test is still inside this call.
    answer_ = std::move(answer);
    KitTestSetMenuHook(
        [](HMENU m, HWND w, void* self) {
          auto* test = static_cast<MenuTest*>(self);
          // Noted before the answer runs, so a test can ask about the window after the menu has
          // closed.
          test->shown = w;
          if (test->answer_) test->answer_(m, w);
        },
        this);
    // The call returns only when a row is chosen or the menu is dismissed, which is why input has
    // to come from the hook. With TPM_RETURNCMD the BOOL holds the chosen id, without it plain
    // success.
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
  }

  // The middle of a row of the shown menu, in the menu window's client area.
  static POINT rowMiddle(HMENU menu, HWND window, int row) {
    // GetMenuItemRect answers in screen coordinates, while the mouse helpers take the menu
    // window's client coordinates, hence the conversion below. `row` is a position, so the
    // separator counts.
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, static_cast<UINT>(row), &r));
    POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(window, &middle);
    return middle;
  }

  HWND owner = nullptr;
  HWND shown = nullptr;
  std::function<void(HMENU, HWND)> answer_;
};

TEST_F(MenuTest, RowsKeepTheirTextIdsAndStates) {
  HMENU m = editMenu();
#ifndef _WIN32
  // The layer's menus have no sub-menus; Windows makes them.
  EXPECT_FALSE(AppendMenuA(m, MF_POPUP, 0, "Sub")) << "sub-menus are not made";
#endif
  EXPECT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), static_cast<UINT>(kReset));
  EXPECT_EQ(GetMenuItemID(m, 2), 0u) << "a separator";
  // Position 4 is one past the last row.
  EXPECT_EQ(GetMenuItemID(m, 4), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(m, kCopy, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  // Wine answers a separator's state with MF_GRAYED and MF_DISABLED as well.
  EXPECT_TRUE(GetMenuState(m, 2, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, 99, MF_BYCOMMAND), static_cast<UINT>(-1));

  // EnableMenuItem returns the state it replaces, so the call that enables Copy still reports
  // MF_GRAYED; the next line reads the new state, where 0 is MF_ENABLED.
  EXPECT_EQ(EnableMenuItem(m, kCopy, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED)) << "the state before";
  EXPECT_EQ(GetMenuState(m, kCopy, MF_BYCOMMAND), 0u);
  // Position 3 is Paste. It is greyed by position and read back by id, which shows that both ways
  // reach the same row.
  EXPECT_EQ(EnableMenuItem(m, 3, MF_BYPOSITION | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(m, kPaste, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(m, 99, MF_BYCOMMAND), static_cast<UINT>(-1));

  char text[8];
  // The five letters and their end fit in the 8 bytes, and the returned length leaves out the end.
  EXPECT_EQ(GetMenuStringA(m, kReset, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "Reset");
  EXPECT_EQ(GetMenuStringA(m, kReset, nullptr, 0, MF_BYCOMMAND), 5) << "the length without a buffer";

  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_EQ(GetMenuItemCount(m), -1);
  // With a dead handle the call must fail at once: no hook is set here to answer a menu.
  EXPECT_FALSE(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, owner, nullptr));
}

TEST_F(MenuTest, AMenuStringIsCutToTheBuffer) {
  if (underWine())
    GTEST_SKIP() << "Wine's GetMenuStringA cut to a small buffer leaves the buffer unended, where Windows ends the "
                    "string inside it";
  HMENU m = editMenu();
  // Filled with x so that a missing end shows: strnlen would then run to 4 and the text would be
  // longer than "Res". Three letters and the end fill the four bytes.
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(GetMenuStringA(m, kReset, text, sizeof text, MF_BYCOMMAND), 3);
  EXPECT_EQ(std::string(text, strnlen(text, sizeof text)), "Res") << "cut, with its end inside the buffer";
  DestroyMenu(m);
}

TEST_F(MenuTest, KeysWalkTheRowsAndChooseOnlyEnabledOnes) {
  // A greyed row is a stop on the way, the separator is not. Three Downs go from nothing to Reset
  // (0), Copy (1) and Paste (3), while two Downs rest on Copy, where Return chooses nothing.
  struct Case {
    std::vector<UINT> keys;
    UINT_PTR chosen;
    const char* why;
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, kReset, "the first row"},
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, kPaste, "the separator is stepped over"},
      {{VK_UP, VK_RETURN}, kPaste, "up from nothing goes round to the last row"},
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 0, "a greyed row is not chosen; the menu is dismissed when input runs out"},
      {{VK_DOWN, VK_ESCAPE, VK_RETURN}, 0, "Escape dismisses it"},
      {{}, 0, "nobody answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HMENU m = editMenu();
    // Keys seen in an earlier case must not count against this one.
    seen.clear();
    BOOL result = trackWith(m, [&](HMENU, HWND) {
      for (UINT k : c.keys) KitTestKey(k, 0);
    });
    EXPECT_EQ(static_cast<UINT_PTR>(result), c.chosen);
    EXPECT_FALSE(IsWindow(shown)) << "the menu's window is gone";
    EXPECT_TRUE(take({WM_KEYDOWN, WM_KEYUP, WM_CHAR}).empty()) << "keys went to the menu, not the owner";
    DestroyMenu(m);
  }
}

TEST_F(MenuTest, TheMouseChoosesByReleasingOverARow) {
  auto click = [](HMENU m, HWND w, int row) {
    const POINT p = rowMiddle(m, w, row);
    KitTestClick(w, p.x, p.y);
  };
  // Pressed on Reset and released on Paste, so the answer kPaste shows that the row under the
  // release decides, not the one under the press.
  auto rightDrag = [](HMENU m, HWND w) {
    const POINT from = rowMiddle(m, w, 0), to = rowMiddle(m, w, 3);
    KitTestMouseDown(w, from.x, from.y, KIT_RIGHT);
    KitTestMouseMove(w, to.x, to.y);
    KitTestMouseUp(w, to.x, to.y, KIT_RIGHT);
  };
  // A click on greyed Copy ends in 0 as well, because the menu stays up until the input runs out.
  // The press elsewhere, at (5, 5), lies clear of both the menu at (150, 150) and the owner at
  // (100, 100).
  struct Case {
    std::function<void(HMENU, HWND)> act;
    UINT flags;
    UINT_PTR chosen;
    const char* why;
  } cases[] = {
      {[&](HMENU m, HWND w) { click(m, w, 0); }, TPM_RETURNCMD, kReset, "a click on the first row"},
      {[&](HMENU m, HWND w) { click(m, w, 1); }, TPM_RETURNCMD, 0, "a greyed row keeps the menu up"},
      {rightDrag, TPM_RETURNCMD | TPM_RIGHTBUTTON, kPaste, "the right button chooses with TPM_RIGHTBUTTON"},
      {rightDrag, TPM_RETURNCMD, 0, "and only then"},
      {[](HMENU, HWND) { KitTestClick(nullptr, 5, 5); }, TPM_RETURNCMD, 0, "a press elsewhere dismisses it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HMENU m = editMenu();
    BOOL result = trackWith(
        m, [&](HMENU menu, HWND w) { c.act(menu, w); }, c.flags);
    EXPECT_EQ(static_cast<UINT_PTR>(result), c.chosen);
    EXPECT_EQ(GetActiveWindow(), owner) << "a menu never takes the activation";
    DestroyMenu(m);
  }
}

TEST_F(MenuTest, WithoutReturnCmdTheOwnerIsToldByWmCommand) {
  HMENU m = editMenu();
  BOOL result = trackWith(
      m,
      [](HMENU, HWND) {
        KitTestKey(VK_HOME, 0);
        KitTestKey(VK_RETURN, 0);
      },
      TPM_RIGHTBUTTON);
  EXPECT_TRUE(result);
  // Clearing between the tracking and the pump shows that WM_COMMAND is posted: it arrives only in
  // this pump, after TrackPopupMenu has returned.
  seen.clear();
  KitTestPump();
  std::vector<Seen> commands = take({WM_COMMAND});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].window, owner);
  EXPECT_EQ(LOWORD(commands[0].wParam), kReset);

  EXPECT_TRUE(trackWith(
      m, [](HMENU, HWND) { KitTestKey(VK_ESCAPE, 0); }, 0))
      << "dismissed is no failure";
  // A command wrongly posted for the dismissed menu would show only after this pump.
  KitTestPump();
  EXPECT_TRUE(take({WM_COMMAND}).empty());
  DestroyMenu(m);
}

TEST_F(MenuTest, TheMenuStaysOnTheScreen) {
  HMENU m = editMenu();
  RECT placed{}, firstRow{};
  int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
  // The menu is asked for 5 pixels from the screen's bottom right corner, where it can't fit. Both
  // rectangles are taken inside the answer, because the window is gone once the call returns.
  trackWith(
      m,
      [&](HMENU menu, HWND w) {
        GetWindowRect(w, &placed);
        GetMenuItemRect(nullptr, menu, 0, &firstRow);
      },
      TPM_RETURNCMD, right - 5, bottom - 5);
  EXPECT_LE(placed.right, right) << "pushed back from the screen's right edge";
  EXPECT_LE(placed.bottom, bottom);
  // Keeps the two checks above from passing on an empty rectangle, as `placed` would be had the
  // answer never run.
  EXPECT_GT(placed.right - placed.left, 40);
  RECT inside;
  // The intersection equals the row only when the whole row lies inside the window; both
  // rectangles are in screen coordinates.
  EXPECT_TRUE(IntersectRect(&inside, &firstRow, &placed) && EqualRect(&inside, &firstRow)) << "a row lies in its menu";
  DestroyMenu(m);
}

#ifndef _WIN32
// How the layer draws its menus (Windows draws its own, in its theme's colours).
TEST_F(MenuTest, RowsAreDrawnGreyedOrHighlighted) {
  HMENU m = editMenu();
  // Each flag gathers over the whole scan and is judged after the menu has closed.
  bool greyText = false, darkerThanGrey = false, blackText = false, highlighted = false;
  trackWith(m, [&](HMENU menu, HWND w) {
    RECT placed{};
    GetWindowRect(w, &placed);
    const POINT first = rowMiddle(menu, w, 0), copy = rowMiddle(menu, w, 1), paste = rowMiddle(menu, w, 3);
    KitTestMouseMove(w, first.x, first.y);  // the first row becomes hot
    KitTestPump();
    for (int x = 0; x < placed.right - placed.left; ++x)
      for (int y = 0; y < placed.bottom - placed.top; ++y) {
        COLORREF c = KitTestClientPixel(w, x, y);
        // The font's stems are anti-aliased: grey text is its colour blended into the face.
        const bool neutral = GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
        // Leaves out columns 0 and 1 and the last two, so that the menu's edges are not taken for
        // text.
        const bool insideEdges = x > 1 && x < placed.right - placed.left - 2;
        // Looks at the twelve lines around Copy's middle. For a neutral colour the red part alone
        // tells the brightness, so one channel is compared. Anti-aliasing can only lighten the
        // text towards the face, so nothing may be darker than COLOR_GRAYTEXT itself.
        if (y >= copy.y - 6 && y < copy.y + 6 && neutral && insideEdges) {
          greyText |= GetRValue(c) < 160;
          darkerThanGrey |= GetRValue(c) < GetRValue(GetSysColor(COLOR_GRAYTEXT));
        }
        if (y >= paste.y - 6 && y < paste.y + 6) blackText |= c == RGB(0, 0, 0);
        // One line through the row's middle is enough, as the highlight fills the row behind its
        // text.
        if (y == first.y) highlighted |= c == GetSysColor(COLOR_HIGHLIGHT);
      }
  });
  EXPECT_TRUE(greyText) << "Copy is greyed";
  EXPECT_FALSE(darkerThanGrey) << "and nothing of it is darker";
  EXPECT_TRUE(blackText) << "Paste is not";
  EXPECT_TRUE(highlighted) << "the hot row";
  DestroyMenu(m);
}
#endif

}  // namespace
