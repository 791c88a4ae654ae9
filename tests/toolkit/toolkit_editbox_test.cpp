/*
 * Checks the edit box and the plain combo box: typing, selecting, the list below the field or
 * dropped from it, and what the parent is told. build puts an EditBox into a RecordingWindow,
 * whose counters show the messages the parent got. Tests either send messages straight to the
 * box's control, which act at once, or use the KitTest input functions and pump before looking.
 * The height given to build picks the form: 21 pixels make a field with an arrow button, a tall
 * box shows its list. Tests that loop over cases call TearDown themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <kitwin_test.h>

#include "hostkit/editbox.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// An edit box inside a pop-up, as the editor's popup window holds it; the pop-up records
// the WM_USER that Enter sends.
class EditBoxTest : public ::testing::Test {
 protected:
  // Leaves 2 pixels around the box: at a height of 21 the pop-up is 25 high and the box runs from
  // 2 to 23. The pop-up's window must exist before the box's is created in it, and the control is
  // there only after that.
  void build(int boxHeight, int top = 50) {
    popup_.emplace(nullptr, kLayoutFrame, WS_POPUP | WS_VISIBLE);
    popup_->setFrame(RectArea(50, top, 250, top + boxHeight + 4));
    ASSERT_NE(popup_->createWindow("DUIGenWin", "popup", nullptr), nullptr);
    box_.emplace(&*popup_, kLayoutFrame, kChild, 0, false);
    box_->setFrame(RectArea(2, 2, 198, 2 + boxHeight));
    ASSERT_NE(box_->createWindow("DUIClearWin", "blah", nullptr), nullptr);
    ASSERT_NE(box_->control(), nullptr);
    // Row and field heights follow the font, and the tests that work out rows from guiFontLine
    // count on this one.
    SendMessageA(box_->hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    pumpIdle();
  }
  // The box goes first because it was built on the pop-up. Loops call this by hand, and the
  // framework then calls it once more, which is harmless as resetting an empty optional does
  // nothing.
  void TearDown() override {
    box_.reset();
    popup_.reset();
    pumpIdle();
  }

  // Returns what the control holds, not what the box object remembers; the buffer cuts it at 255
  // characters.
  std::string text() {
    char buffer[256];
    SendMessageA(box_->control(), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Only the key-down message, with no character and no change to the keyboard state. Tests that
  // hold Shift or Ctrl therefore use the KitTest functions instead.
  void key(int virtualKey) { SendMessageA(box_->control(), WM_KEYDOWN, virtualKey, 0); }
  void type(const std::string& typed) {
    for (char c : typed) SendMessageA(box_->control(), WM_CHAR, static_cast<unsigned char>(c), 0);
  }

  std::optional<RecordingWindow> popup_;
  std::optional<EditBox> box_;
};

// One step of a typing sequence: a key, or text typed as characters.
struct Step {
  // Counts only when typed is null; the test looks at typed first.
  int key;
  const char* typed;
};
constexpr Step K(int key) { return {key, nullptr}; }
constexpr Step T(const char* typed) { return {0, typed}; }

// The start text is wholly selected, so each case begins by replacing, deleting or collapsing that
// selection. For "acd", Home and Right put the caret at 1, "b" makes "abcd", End and Left put it
// at 3, and "x" gives "abcxd". In the last case "c" fills the limit of 3, so "d" and the later "z"
// are both refused.
TEST_F(EditBoxTest, TypingAndEditingKeys) {
  struct Case {
    const char* name;
    const char* start;  // shown with selOption, so all of it is selected
    // 0 sends no limit at all.
    int limit;
    std::vector<Step> steps;
    const char* want;
  } cases[] = {
      {"typing into an empty box", nullptr, 0, {T("abc")}, "abc"},
      {"typing replaces the selected text", "1.5000", 0, {T("7")}, "7"},
      {"End keeps the text and appends", "12", 0, {K(VK_END), T("3")}, "123"},
      {"Home inserts at the front", "bc", 0, {K(VK_HOME), T("a")}, "abc"},
      {"Left collapses the selection to its start", "bc", 0, {K(VK_LEFT), T("a")}, "abc"},
      {"Right collapses the selection to its end", "ab", 0, {K(VK_RIGHT), T("c")}, "abc"},
      {"Backspace removes the selection", "gone", 0, {K(VK_BACK)}, ""},
      {"Backspace removes before the caret", "abc", 0, {K(VK_END), K(VK_BACK)}, "ab"},
      {"Backspace at the front does nothing", "abc", 0, {K(VK_HOME), K(VK_BACK)}, "abc"},
      {"Delete removes after the caret", "abc", 0, {K(VK_HOME), K(VK_DELETE)}, "bc"},
      {"Delete at the end does nothing", "abc", 0, {K(VK_END), K(VK_DELETE)}, "abc"},
      {"arrows move one character",
       "acd",
       0,
       {K(VK_HOME), K(VK_RIGHT), T("b"), K(VK_END), K(VK_LEFT), T("x")},
       "abcxd"},
      {"control characters are not text", nullptr, 0, {T("a\b\r\tb")}, "ab"},
      {"the limit stops typing", nullptr, 3, {T("abcdef")}, "abc"},
      {"the limit counts what is kept", "ab", 3, {K(VK_END), T("cd"), K(VK_HOME), T("z")}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(21);
    if (c.limit) SendMessageA(box_->control(), CB_LIMITTEXT, c.limit, 0);
    if (c.start) {
      box_->addOption(c.start, false);
      box_->selOption(0);
    }
    for (const Step& step : c.steps) {
      if (step.typed) type(step.typed);
      else key(step.key);
    }
    EXPECT_EQ(text(), c.want);
    // Each case gets new windows, so no text, limit or selection is carried into the next.
    TearDown();
  }
}

TEST_F(EditBoxTest, EnterSendsTheParentTheText) {
  build(21);
  type("12.5");
  EXPECT_EQ(popup_->userCount, 0);
  key(VK_RETURN);
  EXPECT_EQ(popup_->userCount, 1);
  EXPECT_EQ(popup_->userText, "12.5");
  key(VK_RETURN);
  EXPECT_EQ(popup_->userCount, 2) << "every Enter confirms";
}

TEST_F(EditBoxTest, GetTextCutsToTheBufferAndCountsWhatItCopied) {
  build(21);
  type("abcdef");
  // Filled beforehand, so the text compared can only come from the call. Four bytes take "abc" and
  // the terminator; the count returned leaves the terminator out, while WM_GETTEXTLENGTH still
  // tells the full 6.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  LRESULT copied = SendMessageA(box_->control(), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(copied, 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(SendMessageA(box_->control(), WM_GETTEXTLENGTH, 0, 0), 6);
  EXPECT_EQ(SendMessageA(box_->control(), WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
}

TEST_F(EditBoxTest, SelOptionShowsTheEntryAndIgnoresBadIndexes) {
  build(21);
  for (const char* name : {"off", "low", "high"}) box_->addOption(name, false);
  box_->selOption(2);
  EXPECT_EQ(text(), "high");
  EXPECT_EQ(box_->getSelected(), 2);
  // One below the first index, one past the last, and one far off.
  for (int bad : {-1, 3, 100}) {
    SCOPED_TRACE(bad);
    box_->selOption(bad);
    EXPECT_EQ(text(), "high");
  }
  key(VK_UP);
  EXPECT_EQ(text(), "low") << "Up steps back through the list";
  // From "low" the first Down reaches "high"; the second has nowhere to go and must not wrap round
  // to "off".
  key(VK_DOWN);
  key(VK_DOWN);
  EXPECT_EQ(text(), "high") << "Down stops at the last entry";
}

// A box taller than its field shows the list below it; a click on a row chooses that entry.
TEST_F(EditBoxTest, ClickingAnEntryOfTheOpenListSelectsIt) {
  build(120);
  for (const char* name : {"off", "low", "high"}) box_->addOption(name, false);
  box_->selOption(0);
  // Rows follow the field; find each entry's row by clicking down the list until it shows.
  std::vector<std::string> seen;
  RECT client{};
  GetClientRect(box_->control(), &client);
  // Steps of 2 pixels are finer than a row, so no entry is missed. Clicks on the field leave "off"
  // showing, and a text is noted only when it differs from the last one, which gives each entry
  // once.
  for (int y = 0; y < client.bottom; y += 2) {
    SendMessageA(box_->control(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    SendMessageA(box_->control(), WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    if (seen.empty() || seen.back() != text()) seen.push_back(text());
  }
  std::vector<std::string> want = {"off", "low", "high"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(box_->getSelected(), 2);
  EXPECT_EQ(popup_->userCount, 0) << "choosing is not confirming";
  EXPECT_GE(popup_->rowsChosen, 3) << "every click on a row is told as a row taken";
  // Cleared, so the last check counts only the key step and the click at y = 2, which is inside
  // the field.
  popup_->rowsChosen = 0;
  SendMessageA(box_->control(), WM_KEYDOWN, VK_UP, 0);
  SendMessageA(box_->control(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 2));
  SendMessageA(box_->control(), WM_LBUTTONUP, 0, MAKELPARAM(20, 2));
  EXPECT_EQ(popup_->rowsChosen, 0) << "a step with the keys and a click on the field are not";
}

TEST_F(EditBoxTest, ATallBoxDrawsItsListAShortOneItsArrowButton) {
  struct Case {
    int height;
    bool list;
  } cases[] = {{21, false}, {120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    build(c.height);
    // The second argument makes this the chosen entry, so that an open list has a row to
    // highlight.
    box_->addOption("first", true);
    InvalidateRect(box_->control(), nullptr, TRUE);
    pumpIdle();
    HDC dc = GetDC(box_->control());
    RECT client{};
    GetClientRect(box_->control(), &client);
    bool selectionRow = false;
    // Looks down one column for the highlight colour, so the test need not know where the rows
    // begin.
    for (int y = 0; y < client.bottom; ++y) selectionRow |= GetPixel(dc, 60, y) == RGB(0, 0, 128);
    // In a short box this point lies on the arrow button, so it has the button face colour; in a
    // tall one it must not.
    COLORREF besideText = GetPixel(dc, client.right - 4, 10);
    ReleaseDC(box_->control(), dc);
    EXPECT_EQ(selectionRow, c.list) << "the chosen row of the list is highlighted";
    EXPECT_EQ(besideText == GetSysColor(COLOR_BTNFACE), !c.list) << "the arrow button";
    TearDown();
  }
}

TEST_F(EditBoxTest, TheFieldShowsItsTextInBlackOnWhite) {
  build(21);
  HDC dc = GetDC(box_->control());
  auto darkPixels = [&] {
    int dark = 0;
    // The area stays 2 pixels inside the field's edges, so its border is not counted as text.
    for (int y = 2; y < 19; ++y)
      for (int x = 2; x < 60; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 100 ? 1 : 0;
    return dark;
  };
  InvalidateRect(box_->control(), nullptr, TRUE);
  pumpIdle();
  int empty = darkPixels();
  type("WWW");
  pumpIdle();
  int typed = darkPixels();
  ReleaseDC(box_->control(), dc);
  EXPECT_LE(empty, 20) << "an empty field is white but for the caret";
  EXPECT_GT(typed, empty + 20) << "typed glyphs appear";
}

// Through the device: a click in the field takes the focus there (the box takes it itself),
// selecting all, and typed keys then replace the text; Enter confirms.
TEST_F(EditBoxTest, ClickingThenTypingOnTheKeyboard) {
  build(21);
  box_->addOption("0.2500", false);
  box_->selOption(0);
  KitTestClick(box_->control(), 40, 10);
  pumpIdle();
  EXPECT_EQ(GetFocus(), box_->control());
  // End drops the selection that the click made. "0.2500" loses its last 0, "75" makes it
  // "0.25075", and Home with Delete takes the leading 0, leaving ".25075".
  KitTestKey(VK_END, 0);
  KitTestKey(VK_BACK, 0);
  KitTestType("75");
  KitTestKey(VK_HOME, 0);
  KitTestKey(VK_DELETE, 0);
  KitTestKey(VK_RETURN, '\r');
  pumpIdle();
  EXPECT_EQ(text(), ".25075");
  EXPECT_EQ(popup_->userCount, 1);
  EXPECT_EQ(popup_->userText, ".25075");
}

TEST_F(EditBoxTest, ShiftExtendsTheSelectionThatTypingReplaces) {
  build(21);
  SetFocus(box_->control());
  KitTestType("abcdef");
  // The caret goes from 6 to 4, which becomes the fixed end of the selection. Shift+Home stretches
  // it to 0, and Shift+Right pulls the moving end back to 1, so characters 1 to 3 are replaced.
  KitTestKey(VK_LEFT, 0);
  KitTestKey(VK_LEFT, 0);
  KitTestKeyDown(VK_SHIFT, 0);
  KitTestKey(VK_HOME, 0);
  KitTestKey(VK_RIGHT, 0);
  KitTestKeyUp(VK_SHIFT);
  KitTestType("X");
  pumpIdle();
  EXPECT_EQ(text(), "aXef") << "Shift+Home then Shift+Right selected \"bcd\"";
}

// Keys held down while others are pressed: Shift or Ctrl around a key.
struct Chord {
  // 0 when the key is pressed alone.
  UINT held;
  UINT key;
};

// Every case starts from "abcdef" with the caret at its end, and the X typed last shows what was
// selected. Shift+Right twice from position 1 selects "bc", giving "aXdef"; Left after Ctrl+A
// selects nothing, so X goes in at the start.
TEST_F(EditBoxTest, SelectionKeysChooseWhatTypingReplaces) {
  struct Case {
    const char* name;
    std::vector<Chord> keys;
    const char* want;
  } cases[] = {
      {"Ctrl+A selects all", {{VK_CONTROL, 'A'}}, "X"},
      {"Ctrl+A after moving the caret", {{0, VK_LEFT}, {0, VK_HOME}, {VK_CONTROL, 'A'}}, "X"},
      {"Home, Shift+End", {{0, VK_HOME}, {VK_SHIFT, VK_END}}, "X"},
      {"Shift+Left twice", {{VK_SHIFT, VK_LEFT}, {VK_SHIFT, VK_LEFT}}, "abcdX"},
      {"Shift+Right from the second",
       {{0, VK_HOME}, {0, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}},
       "aXdef"},
      {"Shift+Home from the middle", {{0, VK_LEFT}, {VK_SHIFT, VK_HOME}}, "Xf"},
      {"Left after Ctrl+A goes to the start", {{VK_CONTROL, 'A'}, {0, VK_LEFT}}, "Xabcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(21);
    SetFocus(box_->control());
    KitTestType("abcdef");
    for (const Chord& chord : c.keys) {
      if (chord.held) KitTestKeyDown(chord.held, 0);
      KitTestKey(chord.key, 0);
      // Released after every key, so that the X is typed without Shift or Ctrl held.
      if (chord.held) KitTestKeyUp(chord.held);
    }
    KitTestType("X");
    pumpIdle();
    EXPECT_EQ(text(), c.want);
    TearDown();
  }
}

// Escape is no key of the field's own: the box's parent hears it, as a dialog does.
TEST_F(EditBoxTest, EscapeGoesToTheBoxsParent) {
  build(21);
  SetFocus(box_->control());
  KitTestType("ab");
  KitTestKey(VK_ESCAPE, 0);
  pumpIdle();
  // 27 is VK_ESCAPE. Exactly one entry: the key is neither lost nor passed on twice.
  EXPECT_EQ(std::count(popup_->ownLog.begin(), popup_->ownLog.end(), "popup key 27"), 1);
  EXPECT_EQ(text(), "ab") << "the text is left as it was";
}

TEST_F(EditBoxTest, TheFocusSelectsAllSoTypingReplaces) {
  build(21);
  box_->addOption("old text", false);
  box_->selOption(0);
  // selOption leaves the text selected. Dropping that first means that the selection replaced
  // below can only have come from the focus.
  SendMessageA(box_->control(), WM_KEYDOWN, VK_END, 0);  // selection gone
  SetFocus(box_->control());
  pumpIdle();
  KitTestType("new");
  pumpIdle();
  EXPECT_EQ(text(), "new");
}

TEST(ComboBoxTest, APlainComboBoxOnlyChoosesFromItsList) {
  std::optional<RecordingWindow> popup;
  popup.emplace(nullptr, kLayoutFrame, WS_POPUP | WS_VISIBLE);
  popup->setFrame(RectArea(0, 0, 200, 30));
  ASSERT_NE(popup->createWindow("DUIGenWin", "comboPopup", nullptr), nullptr);
  // Declared after the pop-up, so it is destroyed before the window it was built on.
  std::optional<ComboBox> box;
  box.emplace(&*popup, kLayoutFrame, kChild, 0, false);
  box->setFrame(RectArea(2, 2, 198, 23));
  ASSERT_NE(box->createWindow("DUIClearWin", "combo", nullptr), nullptr);
  box->addOption("red", true);
  box->addOption("green", false);
  // The same messages fill an EditBox; here they must leave the chosen entry alone. Down still
  // steps from "red" to "green".
  for (char c : std::string("xyz")) SendMessageA(box->control(), WM_CHAR, static_cast<unsigned char>(c), 0);
  SendMessageA(box->control(), WM_KEYDOWN, VK_BACK, 0);
  char buffer[32];
  SendMessageA(box->control(), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "red") << "typing and Backspace change nothing";
  SendMessageA(box->control(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageA(box->control(), WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "green");
  EXPECT_EQ(box->getOptionCount(), 2);
}

TEST_F(EditBoxTest, CreatingTwiceKeepsTheOneWindow) {
  build(21);
  HWND first = box_->hWnd;
  // The second call hands back the first window, and the new name is not taken either.
  EXPECT_EQ(box_->createWindow("DUIClearWin", "again", nullptr), first);
  EXPECT_STREQ(box_->Name(), "blah");
}

// A short box drops its list below the field in a pop-up of its own; the pop-up holding the
// box stays active throughout, as the editor's popup commits when it loses the activation.
class DropDownTest : public EditBoxTest {
 protected:
  // The windows are counted after the pop-up is up and before the arrow is clicked, as list()
  // knows the dropped list by that difference. Each test therefore begins with the list open,
  // "off" chosen and the pop-up active.
  void SetUp() override {
    build(21);
    for (const char* name : {"off", "low", "high"}) box_->addOption(name, false);
    box_->selOption(0);
    SetFocus(box_->control());
    pumpIdle();
    ASSERT_EQ(GetActiveWindow(), popup_->hWnd);
    windowsBefore_ = kitloop::topLevelWindows().size();
    RECT field{};
    GetClientRect(box_->control(), &field);
    KitTestClick(box_->control(), field.right - 5, 10);  // the arrow button
    pumpIdle();
  }
  // The dropped list: the one top-level window more than before.
  HWND list() {
    // Takes the last entry, so it counts on the newest window coming last. Null means that the
    // list is closed, or that the number of windows differs in some other way.
    std::vector<HWND> now = kitloop::topLevelWindows();
    return now.size() == windowsBefore_ + 1 ? now.back() : nullptr;
  }
  size_t windowsBefore_ = 0;
};

TEST_F(DropDownTest, TheArrowDropsTheListBelowTheField) {
  HWND dropped = list();
  ASSERT_NE(dropped, nullptr);
  EXPECT_TRUE(IsWindowVisible(dropped));
  RECT fieldOnScreen{};
  GetWindowRect(box_->control(), &fieldOnScreen);
  RECT listOnScreen{};
  GetWindowRect(dropped, &listOnScreen);
  EXPECT_EQ(listOnScreen.left, fieldOnScreen.left);
  EXPECT_GE(listOnScreen.top, fieldOnScreen.top + 15) << "below the field";
  EXPECT_EQ(GetActiveWindow(), popup_->hWnd) << "the list never takes the activation";
  // With the capture the control hears every mouse press, also those outside its own window, which
  // it needs to close the list on a click elsewhere.
  EXPECT_EQ(GetCapture(), box_->control());
}

// Near the foot of the work area the list opens above the field, and its rows still take
// the click.
TEST_F(EditBoxTest, TheListOpensUpwardWithoutRoomBelow) {
  // The positions come from the work area rather than fixed numbers, so the test holds on any
  // screen size.
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  struct Case {
    const char* name;
    int popupTop;
    bool upward;
  } cases[] = {
      {"at the top", static_cast<int>(work.top) + 50, false},
      {"at the foot", static_cast<int>(work.bottom) - 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build(21, c.popupTop);
    for (const char* name : {"off", "low", "high"}) box_->addOption(name, false);
    box_->selOption(0);
    const size_t before = kitloop::topLevelWindows().size();
    RECT field{};
    GetClientRect(box_->control(), &field);
    KitTestClick(box_->control(), field.right - 5, 10);
    pumpIdle();
    std::vector<HWND> now = kitloop::topLevelWindows();
    ASSERT_EQ(now.size(), before + 1);
    RECT fieldOnScreen{};
    GetWindowRect(box_->control(), &fieldOnScreen);
    RECT listOnScreen{};
    GetWindowRect(now.back(), &listOnScreen);
    EXPECT_GE(listOnScreen.top, work.top);
    EXPECT_LE(listOnScreen.bottom, work.bottom) << "the whole list inside the work area";
    if (c.upward) EXPECT_LE(listOnScreen.bottom, fieldOnScreen.top + 1) << "above the field";
    else EXPECT_GE(listOnScreen.top, fieldOnScreen.top + 15) << "below the field";
    // The list has a border of one pixel above and below its three rows. At a height of 44 a row
    // is 14, and the click lands 36 pixels down (1 + 28 + 7), in the middle of the third.
    int rowHeight = (listOnScreen.bottom - listOnScreen.top - 2) / 3;
    KitTestClick(nullptr, listOnScreen.left + 10, listOnScreen.top + 1 + 2 * rowHeight + rowHeight / 2);
    pumpIdle();
    EXPECT_EQ(text(), "high");
    TearDown();
  }
}

TEST_F(DropDownTest, ClickingARowChoosesItAndClosesTheList) {
  HWND dropped = list();
  ASSERT_NE(dropped, nullptr);
  RECT listOnScreen{};
  GetWindowRect(dropped, &listOnScreen);
  int rowHeight = (listOnScreen.bottom - listOnScreen.top - 2) / 3;
  // With a null window the point is taken in screen coordinates, as GetWindowRect gave them. The
  // checks after it show the whole closing: list gone, capture released, pop-up still active, and
  // one row reported without a confirmation.
  KitTestClick(nullptr, listOnScreen.left + 10, listOnScreen.top + 1 + 2 * rowHeight + rowHeight / 2);
  pumpIdle();
  EXPECT_EQ(text(), "high");
  EXPECT_EQ(list(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetActiveWindow(), popup_->hWnd);
  EXPECT_EQ(popup_->userCount, 0);
  EXPECT_EQ(popup_->rowsChosen, 1);
}

TEST_F(DropDownTest, KeysWhileDroppedMoveTheChoiceAndCloseTheList) {
  // confirmed is the number of WM_USER messages the pop-up gets: closing with Escape or F4 sends
  // none, while Enter both closes the list and confirms.
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* want;
    int confirmed;
  } cases[] = {
      {"Down twice, Escape keeps the choice made", {VK_DOWN, VK_DOWN, VK_ESCAPE}, "high", 0},
      {"Down, Enter closes and confirms", {VK_DOWN, VK_RETURN}, "low", 1},
      {"F4 closes", {VK_F4}, "off", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case closes the list, so the box is built and its list dropped anew.
    SetUp();
    ASSERT_NE(list(), nullptr);
    for (int k : c.keys) KitTestKey(k, k == VK_RETURN ? '\r' : 0);
    pumpIdle();
    EXPECT_EQ(text(), c.want);
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(popup_->userCount, c.confirmed);
    TearDown();
  }
}

TEST_F(DropDownTest, AClickElsewhereOnlyClosesTheList) {
  ASSERT_NE(list(), nullptr);
  RECT popupOnScreen{};
  GetWindowRect(popup_->hWnd, &popupOnScreen);
  // A point 200 pixels past the pop-up's far corner, clear of the field and of the list below it.
  KitTestClick(nullptr, popupOnScreen.right + 200, popupOnScreen.bottom + 200);
  pumpIdle();
  EXPECT_EQ(list(), nullptr);
  EXPECT_EQ(text(), "off");
}

TEST_F(EditBoxTest, TheBoxPassesComboMessagesToItsControl) {
  build(21);
  // Sent to the box's own window here, where the other tests go to the control; the third
  // character must still be refused.
  SendMessageA(box_->hWnd, CB_LIMITTEXT, 2, 0);
  type("abc");
  char buffer[16];
  SendMessageA(box_->hWnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  EXPECT_STREQ(buffer, "ab");
}

}  // namespace

namespace {

// The height of a line of the GUI font (12 pixels for the layer's Liberation Sans at 11 pixels).
int guiFontLine() {
  // The height belongs to the font, so one letter is enough to measure it. The old font is
  // selected back before the context is released.
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size.cy;
}

// Rows of one line let a list sized for n lines show all n entries; bad heights and the
// field's index are refused and change nothing.
TEST_F(EditBoxTest, TheListsRowHeightCanBeSetToOneLine) {
  const int line = guiFontLine();
  const int field = line + 6;
  // The field, a border pixel above and below the list, and three rows of one line: with a line of
  // 12 that is 18 + 2 + 36 = 56. The default rows of 14 would need 42 for the list and not fit.
  build(field + 2 + 3 * line);
  for (const char* name : {"off", "low", "high"}) box_->addOption(name, false);
  HWND control = box_->control();
  EXPECT_EQ(SendMessageA(control, CB_GETITEMHEIGHT, 0, 0), line + 2) << "the default row";
  struct Refused {
    WPARAM index;
    LPARAM height;
    const char* why;
  } refused[] = {{static_cast<WPARAM>(-1), line, "the field's height follows the font"},
                 {0, 0, "a row needs a pixel"},
                 {0, -3, "negative"},
                 {0, 256, "beyond what Windows takes"}};
  // Each refusal must leave the row height as it was, not only return CB_ERR.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(SendMessageA(box_->hWnd, CB_SETITEMHEIGHT, r.index, r.height), CB_ERR);
    EXPECT_EQ(SendMessageA(control, CB_GETITEMHEIGHT, 0, 0), line + 2);
  }
  ASSERT_EQ(SendMessageA(box_->hWnd, CB_SETITEMHEIGHT, 0, line), 0);
  EXPECT_EQ(SendMessageA(box_->hWnd, CB_GETITEMHEIGHT, 0, 0), line);
  box_->selOption(2);
  InvalidateRect(control, nullptr, TRUE);
  pumpIdle();
  // The third row is drawn, highlighted, inside the box: it starts two lines below the first.
  HDC dc = GetDC(control);
  // Past the field, the border pixel and two rows: 18 + 1 + 24 = 43 for a line of 12. The colour
  // is read at 49, in the middle of the row, and at 42, the last pixel of the row above.
  int third = field + 1 + 2 * line;
  EXPECT_EQ(GetPixel(dc, 60, third + line / 2), RGB(0, 0, 128));
  EXPECT_NE(GetPixel(dc, 60, third - 1), RGB(0, 0, 128)) << "the second row is not chosen";
  ReleaseDC(control, dc);
  // And a click on it picks it.
  box_->selOption(0);
  // The first entry was chosen again just before, so "high" can only come from this click.
  SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, third + 2));
  SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(20, third + 2));
  EXPECT_EQ(text(), "high");
}

}  // namespace

namespace {

// Typed edits tell the box's parent, as CBN_EDITCHANGE; moving the caret, choosing from the
// list and setting the text from the program do not.
TEST_F(EditBoxTest, TypedEditsAreReportedToTheParent) {
  build(21);
  box_->addOption("one", true);
  SendMessageA(box_->control(), CB_LIMITTEXT, 5, 0);
  // The steps share one text. "one" and "ab" fill the limit of 5, so "xyz" is refused; Backspace
  // leaves "onea", and Delete at the front "nea". A changed order would change the counts.
  struct Edit {
    std::function<void()> act;
    int reported;
    const char* what;
  } steps[] = {
      {[&] { key(VK_END); }, 0, "the caret moves"},
      {[&] { type("ab"); }, 2, "two characters"},
      {[&] { type("xyz"); }, 0, "at the limit nothing is typed"},
      {[&] { key(VK_BACK); }, 1, "Backspace"},
      {[&] {
         key(VK_HOME);
         key(VK_DELETE);
       },
       1, "Delete"},
      {[&] {
         key(VK_END);
         key(VK_DELETE);
       },
       0, "Delete at the end erases nothing"},
      {[&] { SendMessageA(box_->control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("set")); }, 0, "WM_SETTEXT"},
      {[&] { key(VK_UP); }, 0, "a step through the list"},
  };
  for (const Edit& e : steps) {
    SCOPED_TRACE(e.what);
    // Cleared before each step, so a count belongs to that step alone.
    popup_->editChanges = 0;
    e.act();
    EXPECT_EQ(popup_->editChanges, e.reported);
  }
  // "set" is no entry of the list, so seeing "one" again proves that Up did change the text, and
  // did so without a report.
  EXPECT_EQ(text(), "one") << "the step chose the list's entry";
}

}  // namespace
