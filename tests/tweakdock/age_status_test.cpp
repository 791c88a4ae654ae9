// The status line at the foot of a view: what the editor tells the user shows there, drawn
// in the GUI font, and is cleared a few seconds later.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "hostkit/dialogs.h"
#include "tests/support/console_capture.h"
#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/frames/agestatus.h"

namespace {

using namespace gadgets;

const COLORREF kFace = RGB(192, 192, 192);

// The columns of the status line that hold ink: [left, right), or {-1, -1} for none.
struct Ink {
  int left = -1;
  int right = -1;
};

int textWidth(const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

class StatusTest : public EditViewTest {
 protected:
  // Where a child of the view sits in the view's client area, from the native windows.
  RectArea placeInParentOf(HWND child) const {
    RECT outer{};
    GetWindowRect(child, &outer);
    POINT origin{0, 0};
    ClientToScreen(view->hWnd, &origin);
    return RectArea(outer.left - origin.x, outer.top - origin.y, outer.right - origin.x, outer.bottom - origin.y);
  }
  AgeStatusLine* status() const { return ageStatusLineOf(view->hWnd); }
  Ink ink() const {
    Ink found;
    HWND line = status()->hWnd;
    for (int x = 0; x < status()->clientWidth; ++x)
      for (int y = 0; y < status()->clientHeight; ++y)
        if (KitTestClientPixel(line, x, y) != kFace) {
          if (found.left < 0) found.left = x;
          found.right = x + 1;
        }
    return found;
  }
  // The line holds `text` and shows it: its ink spans the text's measured width, give or
  // take the overhang of the first and last glyphs.
  void expectShown(const std::string& text) {
    settle();
    ASSERT_NE(status(), nullptr);
    EXPECT_EQ(status()->text(), text);
    Ink drawn = ink();
    EXPECT_NEAR(drawn.left, 4, 2) << text;
    EXPECT_NEAR(drawn.right, std::min(4 + textWidth(text), status()->clientWidth), 2) << text;
  }
  // A right click focuses a gadget without opening a popup.
  void pasteInto(int index, const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    rightClick(right->hWnd, on(gadget(index), 20, 10));
    ctrl('V');
  }
};

TEST_F(StatusTest, TheLineSitsAtTheFootBelowBothTrees) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 1, 5, 0, 10, 250); });
  ASSERT_NE(status(), nullptr);
  RectArea line = placeInParentOf(status()->hWnd);
  EXPECT_EQ(line.bottom, view->clientHeight);
  EXPECT_EQ(line.width(), view->clientWidth);
  EXPECT_EQ(line.height(), glyph().cy + 6);
  EXPECT_EQ(placeInParentOf(right->hWnd).bottom, line.top);
  EXPECT_EQ(placeInParentOf(left()->hWnd).bottom, line.top);
  EXPECT_EQ(ink().left, -1) << "empty until something is told";
}

TEST_F(StatusTest, WhatTheFeaturesTellShowsThereAndOnTheConsole) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Count", 1, 5, 0, 10, 250);
    intEditor(c, "Other", 2, 0, 0, 10, 250);
  });
  ScratchFolder scratch;
  const std::string preset = (scratch / "two.json").string();
  writeWholeFile(preset,
                 R"({"format": "tweakdock preset", "version": 1, "view": "view", "elements": [
                    {"section": ["section"], "group": "group", "name": "Count", "type": "int", "value": 3},
                    {"section": ["section"], "group": "group", "name": "Gone", "type": "int", "value": 1}]})");
  struct Case {
    const char* what;
    std::function<void()> act;
    std::string line;
  } cases[] = {
      {"a refused paste", [&] { pasteInto(1, "3x"); }, "'3x' does not fit Other (int)"},
      {"a preset's result",
       [&] {
         setDialogHook(
             [](HWND dialog, void* path) {
               SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path));
               HWND ok = dialogButton(dialog, IDOK);
               SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
               SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
             },
             const_cast<char*>(preset.c_str()));
         ctrl('O');
         setDialogHook(nullptr, nullptr);
       },
       "loaded 1 of 2 elements from " + preset},
      {"an undo with nothing left to take back",
       [&] {
         ctrl('Z');
         ctrl('Z');
       },
       "nothing to undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleCapture console;
    c.act();
    settle();
    EXPECT_NE(console.text().find(c.line + "\n"), std::string::npos) << console.text();
    expectShown(c.line);
  }
}

TEST_F(StatusTest, AGameGoneIsShownAndSoIsAnEditItRefuses) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 1, 5, 0, 10, 250); });
  AtxServiceAge* service = GadgetViewTest::editor();
  game.reset();
  ASSERT_TRUE(pumpUntil(app, [&] { return service->gone; }));
  expectShown("the game of view is gone");
  ctrl('Z');
  expectShown("the game of view is gone: the edit is not made");
}

// Waited for as the user would: the line stays its time, then the foot is empty again.
TEST_F(StatusTest, TheLineIsClearedAfterItsTime) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 1, 5, 0, 10, 250); });
  const auto told = std::chrono::steady_clock::now();
  ctrl('Y');
  ASSERT_NO_FATAL_FAILURE(expectShown("nothing to redo"));
  ASSERT_TRUE(pumpUntil(
      app,
      [&] {
        settle();
        return ink().left < 0;
      },
      kStatusKeepMs + 10000));
  EXPECT_TRUE(status()->text().empty());
  EXPECT_GE(std::chrono::steady_clock::now() - told, std::chrono::milliseconds(kStatusKeepMs * 9 / 10));
}

}  // namespace
