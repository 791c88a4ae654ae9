// The numeric editor in a real view: its geometry from the font, drags of the slider knob,
// arrow keys, the number box's popup, and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "hostkit/loop.h"
#include "tests/support/console_capture.h"
#include "tests/tweakdock/gadget_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/server/sharedresources.h"

namespace {

using namespace gadgets;

constexpr COLORREF kGreen = RGB(64, 192, 64);
constexpr COLORREF kPink = RGB(255, 224, 224);
constexpr COLORREF kSelection = RGB(0, 0, 128);  // the edit field's selected text

class EditorTest : public GadgetViewTest {
 protected:
  AgeGadgetEditorInt* editor(int index = 0) { return gadget<AgeGadgetEditorInt>(index); }

  // Where the pointer goes for the slider to stand at `position` (from the gadget's left):
  // a drag's x is the pointer's offset from the drawn left edge plus 4.
  POINT dragTo(const AgeGadgetEditorInt* g, int position) { return on(g, position - 4, 14); }
  POINT knob(const AgeGadgetEditorInt* g, int position) { return on(g, position, 14); }

  std::vector<int> value(int id, int v) { return {AGE_VALUE, AGE_TYPE_INT, id, v}; }
  // What a gadget shows from `fromX` (from its left) to a little past its right edge, row by
  // row: a part of its number box and what lies beside it.
  std::vector<COLORREF> strip(const AgeGadgetEditorInt* g, int fromX);
};

TEST_F(EditorTest, GeometryFollowsTheFontTheNameAndTheRange) {
  struct Row {
    const char* name;
    int width;
    int minimum;
    int maximum;
  };
  const Row rows[] = {
      {"Speed", 300, 0, 10},                      // five characters
      {"", 300, 0, 10},                           // no label
      {"Fixed", 300, 4, 4},                       // no range: no slider
      {"AVeryLongNameForOneNumber", 520, -5, 5},  // wider than the minimum label
  };
  OPEN_VIEW([&](WireClient& c) {
    int id = 1;
    for (const Row& r : rows) intEditor(c, r.name, id++, r.minimum, r.minimum, r.maximum, r.width);
  });
  const int w = glyph().cx;
  ASSERT_GT(w, 0);
  for (int i = 0; i < 4; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    AgeGadgetEditorInt* g = editor(i);
    ASSERT_NE(g, nullptr);
    int length = static_cast<int>(std::string(r.name).size());
    int label = length == 0 ? 7 : std::max(100, w * length);
    EXPECT_EQ(g->labelWidth, label);
    EXPECT_EQ(g->height, glyph().cy + 12);
    if (r.minimum == r.maximum) {
      EXPECT_EQ(g->numberWidth, 66);
      EXPECT_EQ(g->width, label + 64);
      EXPECT_EQ(g->sliderWidth, -3);
    } else {
      EXPECT_EQ(g->numberWidth, 60);
      EXPECT_EQ(g->width, r.width);
      EXPECT_EQ(g->sliderWidth, r.width - label - 60);
      EXPECT_EQ(g->travel, r.width - label - 60 - 25);
    }
    EXPECT_EQ(g->sliderStart, label + 13);
  }
}

TEST_F(EditorTest, DragSendsOneValuePerChangeAndClampsAtTheEnds) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Speed", 7, 5, 0, 10, 300); });
  AgeGadgetEditorInt* g = editor();
  const int start = g->sliderStart;
  const int travel = g->travel;
  const int knobAt5 = start + travel / 2;  // 0.5 of the travel, truncated

  press(knob(g, knobAt5));
  EXPECT_EQ(words(4), value(7, 5)) << "the press sends the value once";
  EXPECT_EQ(right->capturedGadget, g);

  // Eight tenths of the way: min + trunc(10 * 0.8 + 0.5).
  int eight = start + travel * 8 / 10;
  move(dragTo(g, eight));
  EXPECT_EQ(words(4), value(7, 8));
  move(dragTo(g, eight + 1));  // still 8
  move(dragTo(g, eight + 1));  // the same pixel again
  EXPECT_TRUE(quiet()) << "moves that keep the value send nothing";

  move(dragTo(g, start + travel + 40));  // beyond the right end
  EXPECT_EQ(words(4), value(7, 10));
  move(dragTo(g, start + travel + 80));
  move(POINT{-30, -30});  // outside the tree window: the capture still brings it
  EXPECT_EQ(words(4), value(7, 0));

  release(POINT{-30, -30});
  EXPECT_EQ(right->capturedGadget, nullptr);
  move(dragTo(g, eight));
  EXPECT_TRUE(quiet()) << "after the release moves are not drags";
}

// A width that leaves the slider no travel: nothing to grab, nothing divided by it.
TEST_F(EditorTest, EditorNarrowerThanItsLabelHasNoKnob) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Speed", 7, 5, 0, 10, 120); });
  AgeGadgetEditorInt* g = editor();
  ASSERT_LE(g->travel, 0);
  for (int dx = 5; dx < g->width - g->numberWidth; dx += 3) {
    press(on(g, dx, 14));
    release(on(g, dx, 14));
  }
  EXPECT_TRUE(quiet());
  EXPECT_EQ(right->capturedGadget, nullptr);
  EXPECT_FALSE(g->mouseDrag(g->sliderStart, 0));
}

TEST_F(EditorTest, ArrowKeysStepByOneAndStillSendAtTheEnds) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Count", 3, 10, 0, 10, 300);
    floatEditor(c, "Blend", 4, 0.5f, 0.0f, 1.0f, 300);
  });
  AgeGadgetEditorInt* count = editor(0);
  AgeGadgetEditorInt* blend = editor(1);

  click(on(count, 20, 10));  // on the label: focus only, nothing sent
  EXPECT_EQ(right->focusedGadget, count);
  EXPECT_TRUE(quiet());
  key(VK_RIGHT);
  EXPECT_EQ(words(4), value(3, 10)) << "at the maximum the clamped value goes again";
  key(VK_LEFT);
  EXPECT_EQ(words(4), value(3, 9));
  key(VK_UP);
  EXPECT_TRUE(quiet());

  click(on(blend, 20, 10));
  key(VK_RIGHT);  // a float moves by 1.0 as well: one press reaches the end
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, AGE_TYPE_FLOAT, 4, static_cast<int>(floatBits(1.0f))}));
  key(VK_LEFT);
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, AGE_TYPE_FLOAT, 4, static_cast<int>(floatBits(0.0f))}));
}

TEST_F(EditorTest, AfterChangeCallFollowsTheValue) {
  OPEN_VIEW([](WireClient& c) {
    callback(c, 0, 31);
    intEditor(c, "Plain", 1, 2, 0, 10, 300);
    callback(c, 1, 32);
    intEditor(c, "Waits", 2, 2, 0, 10, 300);
  });
  editor(0)->commit();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 2, AGE_CALL, 31}));
  editor(1)->commit();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 2, 2, AGE_CALL_WAIT, 32}));
  // No function service: the editor service keeps reading the connection itself.
  EXPECT_FALSE(static_cast<AtxServiceAge*>(editor(1)->value()->service)->locked);
  EXPECT_EQ(ownServices(), 1);
}

TEST_F(EditorTest, NumberBoxOpensThePopupAndATypedNumberIsSent) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Speed", 7, 5, 0, 10, 300); });
  AgeGadgetEditorInt* g = editor();
  size_t windows = kitloop::topLevelWindows().size();

  // The box is drawn from width - numberWidth + 2, but a press there does not open it.
  click(on(g, g->width - g->numberWidth + 4, 12));
  EXPECT_EQ(kitloop::topLevelWindows().size(), windows);
  EXPECT_TRUE(quiet());

  click(on(g, g->width - g->numberWidth + 5, 12));
  ASSERT_EQ(kitloop::topLevelWindows().size(), windows + 1);
  EXPECT_EQ(g->popupTarget.gadget, g);
  EXPECT_EQ(g->popupTarget.value, g->value());
  RECT tree{};
  GetWindowRect(right->hWnd, &tree);
  const RectArea& panel = leaf->contentRect;
  int boxLeft = panel.left + g->x + g->labelWidth + g->sliderWidth;
  EXPECT_EQ(g->popupTarget.screenRect,
            RectArea(tree.left + boxLeft + 8 - 1, tree.top + panel.top + g->y + 10 - 2,
                     tree.left + boxLeft + g->numberWidth + 6, tree.top + panel.top + g->y + g->height - 3 + 10));
  EXPECT_TRUE(quiet()) << "nothing is sent before the popup commits";

  for (int i = 0; i < 4; ++i) key(VK_BACK);
  KitTestType("7");
  key(VK_RETURN);
  EXPECT_EQ(words(4), value(7, 7));
  EXPECT_TRUE(quiet());
}

// After Enter in the popup the view is active again, whatever owns the popup, and the edit
// says its text once.
TEST_F(EditorTest, AfterAPopupEditTheViewIsActiveAgainWithItsOwnersAsTheyWere) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Speed", 7, 5, 0, 10, 300); });
  AgeGadgetEditorInt* g = editor();
  const HWND viewOwner = GetWindow(view->hWnd, GW_OWNER);
  size_t windows = kitloop::topLevelWindows().size();
  click(on(g, g->width - g->numberWidth + 5, 12));
  ASSERT_EQ(kitloop::topLevelWindows().size(), windows + 1);
  const HWND popup = kitloop::topLevelWindows().back();
  const HWND popupOwner = GetWindow(popup, GW_OWNER);
  ConsoleCapture console;
  for (int i = 0; i < 4; ++i) key(VK_BACK);
  KitTestType("7");
  key(VK_RETURN);
  EXPECT_EQ(words(4), value(7, 7));
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(GetActiveWindow(), view->hWnd);
  EXPECT_EQ(GetWindow(view->hWnd, GW_OWNER), viewOwner);
  EXPECT_TRUE(popupOwner == nullptr || IsWindow(popupOwner));
  const std::string text = console.text();
  size_t lines = 0;
  for (size_t at = text.find("got window text = "); at != std::string::npos;
       at = text.find("got window text = ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << text;
  EXPECT_NE(text.find("USER got window text = 7\n"), std::string::npos) << text;
}

// Values the game sends outside their range keep the knob at the nearer end of the slider.
TEST_F(EditorTest, KnobOfAValueOutsideItsRangeStaysOnTheSlider) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Over", 1, 50, 0, 10, 300);
    intEditor(c, "Under", 2, -50, 0, 10, 300);
    floatEditor(c, "NaN", 3, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 300);
  });
  const int y1 = -1;
  AgeGadgetEditorInt* over = editor(0);
  int end = over->sliderStart + over->travel;
  EXPECT_EQ(pixel(on(over, end - 9, y1 + 8)), kGreen);
  EXPECT_NE(pixel(on(over, end + 9, y1 + 8)), kGreen);
  EXPECT_EQ(pixel(on(over, end, y1 + 9 + 10)), RGB(255, 255, 255)) << "the knob's face";
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    AgeGadgetEditorInt* g = editor(i);
    EXPECT_NE(pixel(on(g, g->sliderStart + 9, y1 + 8)), kGreen);
    EXPECT_EQ(pixel(on(g, g->sliderStart, y1 + 9 + 10)), RGB(255, 255, 255));
  }
}

TEST_F(EditorTest, DrawsLabelSliderKnobAndNumberBoxWhereTheGeometrySays) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Speed", 7, 5, 0, 10, 300);
    intEditor(c, "Fixed", 8, 4, 4, 4, 300);
  });
  AgeGadgetEditorInt* g = editor(0);
  const int knobAt = g->sliderStart + g->travel / 2;
  const int y1 = -1;
  // Green from the slider start up to the knob's left side, nothing green past it.
  EXPECT_EQ(pixel(on(g, g->sliderStart + 1, y1 + 8)), kGreen);
  EXPECT_EQ(pixel(on(g, knobAt - 9, y1 + 8)), kGreen);
  EXPECT_NE(pixel(on(g, knobAt + 9, y1 + 8)), kGreen);
  EXPECT_NE(pixel(on(g, g->sliderStart - 1, y1 + 8)), kGreen);
  // The number box is pink inside its black frame.
  int n = g->labelWidth + g->sliderWidth + 2;
  EXPECT_EQ(pixel(on(g, n + 3, y1 + 6)), kPink);
  EXPECT_EQ(pixel(on(g, n + 1, y1 + 10)), RGB(0, 0, 0));

  // Moving the value moves the knob and the green.
  press(knob(g, knobAt));
  move(dragTo(g, g->sliderStart + g->travel));
  words(8);
  EXPECT_EQ(pixel(on(g, g->sliderStart + g->travel - 9, y1 + 8)), kGreen);

  AgeGadgetEditorInt* fixed = editor(1);
  for (int dx = 0; dx < fixed->width; ++dx) EXPECT_NE(pixel(on(fixed, dx, y1 + 8)), kGreen) << dx;
  // The number box starts right after the label.
  EXPECT_EQ(pixel(on(fixed, fixed->labelWidth, y1 + 10)), RGB(0, 0, 0));
}

// The widest texts the number boxes are laid out for: a float's "%.4f" of 8 characters and an
// integer of 7 digits with its sign. Every pixel of the text lies inside the black frame, and
// the text reaches beyond the box's middle (it is drawn, not cut to nothing).
TEST_F(EditorTest, TheWidestNumbersShowWholeInsideTheirBox) {
  struct Case {
    const char* shown;
    bool isFloat;
    float value;
  } cases[] = {
      {"100.0000", true, 100.0f}, {"-99.0000", true, -99.0f},    {"380.0000", true, 380.0f},
      {"19.0000", true, 19.0f},   {"-1234567", false, -1234567}, {"9999999", false, 9999999},
  };
  OPEN_VIEW([&](WireClient& c) {
    int id = 1;
    for (const Case& k : cases) {
      if (k.isFloat) floatEditor(c, "Speed", id++, k.value, -1000.0f, 1000.0f, 300);
      else intEditor(c, "Count", id++, static_cast<int>(k.value), -9999999, 9999999, 300);
    }
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].shown);
    AgeGadgetEditorInt* g = editor(static_cast<int>(i));
    ASSERT_NE(g, nullptr);
    ASSERT_STREQ(g->value()->getText(0), cases[i].shown);
    const int n = g->labelWidth + g->sliderWidth + 2;
    const int frameLeft = n + 1, frameRight = n + g->numberWidth - 6;  // the black frame's columns
    int rightmostInk = -1;
    for (int dx = frameLeft + 1; dx < g->width; ++dx)
      for (int dy = 4; dy < g->height - 3; ++dy) {
        COLORREF c = pixel(on(g, dx, dy));
        bool ink = GetRValue(c) < 128 && GetGValue(c) < 128;
        bool frame = dx == frameRight || dx == g->width - 3 || dx == g->width - 1;  // black, shadow, outline
        if (ink && !frame) rightmostInk = std::max(rightmostInk, dx);
      }
    EXPECT_LT(rightmostInk, frameRight) << "the text ends inside the frame";
    EXPECT_GT(rightmostInk, frameLeft + (frameRight - frameLeft) / 2);
  }
}

TEST_F(EditorTest, NumberTextStaysInsideItsBoxAndAShorterOneLeavesNothingBehind) {
  // Each long value beside a short one on a gadget of the same geometry; the long one then
  // gets `after`, as a reset does.
  struct Row {
    bool real;
    float value;
    float after;
  };
  const Row rows[] = {
      {true, 391.1f, 60.0f},          // "391.1000" then "60.0000"
      {true, -99999.0f, 1.0f},        // wider than any box
      {true, 12345678.0f, -5.0f},     // "12345678.0000"
      {false, -1234567.0f, 5.0f},     // seven digits and the sign
      {false, -2147483647.0f, 0.0f},  // the widest int
  };
  OPEN_VIEW([&](WireClient& c) {
    int id = 1;
    for (const Row& r : rows) {
      if (r.real) {
        floatEditor(c, "Long", id++, r.value, -1e9f, 1e9f, 300);
        floatEditor(c, "Kept", id++, r.after, -1e9f, 1e9f, 300);
      } else {
        intEditor(c, "Long", id++, static_cast<int>(r.value), -2147483647, 2147483647, 300);
        intEditor(c, "Kept", id++, static_cast<int>(r.after), -2147483647, 2147483647, 300);
      }
    }
  });
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    AgeGadgetEditorInt* longer = editor(static_cast<int>(2 * i));
    AgeGadgetEditorInt* shorter = editor(static_cast<int>(2 * i + 1));
    ASSERT_EQ(longer->width, shorter->width);
    ASSERT_NE(pixel(on(shorter, shorter->width + 11, shorter->height - 1)), static_cast<COLORREF>(-1))
        << "off the view";
    const int frameRight = longer->width - 3;  // the black frame's right column
    // The long text is cut at the frame: the frame and all beside it look as beside "60".
    EXPECT_EQ(strip(longer, frameRight), strip(shorter, frameRight));
    // Inside the box the long text runs up to the frame.
    bool inked = false;
    for (int dy = 6; dy < longer->height - 3; ++dy)
      for (int dx = frameRight - 4; dx < frameRight; ++dx) inked |= pixel(on(longer, dx, dy)) != kPink;
    EXPECT_TRUE(inked);

    longer->value()->setFloat(rows[i].after);
    longer->invalidate();
    settle();
    EXPECT_EQ(strip(longer, longer->width - longer->numberWidth), strip(shorter, shorter->width - shorter->numberWidth))
        << "the shorter text is drawn whole, with no glyph of the longer one left";
  }
}

TEST_F(EditorTest, ThePopupShowsTheWholeNumberFromItsFirstDigitAndNoArrow) {
  const float values[] = {15.8261f, 391.1f, -99999.0f};
  OPEN_VIEW([&](WireClient& c) {
    int id = 1;
    for (float v : values) floatEditor(c, "Value", id++, v, -1e6f, 1e6f, 300);
  });
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(i);
    AgeGadgetEditorInt* g = editor(static_cast<int>(i));
    std::vector<HWND> before = kitloop::topLevelWindows();
    click(on(g, g->width - g->numberWidth + 10, 12));
    HWND popup = nullptr;
    for (HWND w : kitloop::topLevelWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) popup = w;
    ASSERT_NE(popup, nullptr);
    RECT client{};
    GetClientRect(popup, &client);
    // The field selects all of its text on opening: the selection's columns are the text's.
    int first = INT_MAX;
    int last = -1;
    int row = -1;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x)
        if (KitTestClientPixel(popup, x, y) == kSelection) {
          first = std::min(first, x);
          last = std::max(last, x);
          row = y;
        }
    ASSERT_GE(row, 0) << "no selected text";
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE text{};
    std::string shown = g->value()->getText(0);
    GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    const int textLeft = 2 + 3;  // the popup's margin and the field's inset
    EXPECT_EQ(first, textLeft) << "the first digit is shown, not scrolled away";
    EXPECT_EQ(last, textLeft + text.cx - 1) << "the whole number is shown";
    EXPECT_EQ(KitTestClientPixel(popup, client.right - 5, row), RGB(255, 255, 255)) << "no arrow at the right";
    key(VK_RETURN);
    EXPECT_EQ(words(3), (std::vector<int>{AGE_VALUE, AGE_TYPE_FLOAT, static_cast<int>(i + 1)}));
    words(1);
    EXPECT_FALSE(IsWindow(popup));
  }
}

std::vector<COLORREF> EditorTest::strip(const AgeGadgetEditorInt* g, int fromX) {
  std::vector<COLORREF> shown;
  for (int dy = 0; dy < g->height; ++dy)
    for (int dx = fromX; dx < g->width + 12; ++dx) shown.push_back(pixel(on(g, dx, dy)));
  return shown;
}

}  // namespace

namespace {

// A game whose connection drops without closing down leaves its view open, marked: the
// title says so, the gadgets are dimmed, and input changes nothing.
TEST_F(EditorTest, AViewWhoseGameIsGoneIsMarkedAndTakesNoEdits) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 3, 5, 0, 10, 300); });
  AgeGadgetEditorInt* count = editor(0);
  auto greyRow = [&](int dy) {
    for (int dx = 0; dx < count->width - 4; ++dx)
      if (pixel(on(count, dx, dy)) != RGB(192, 192, 192)) return false;
    return true;
  };
  ASSERT_FALSE(greyRow(2));
  AtxServiceAge* service = GadgetViewTest::editor();
  game.reset();  // the game is killed
  ASSERT_TRUE(pumpUntil(app, [&] { return service->gone; }));
  settle();
  char title[256] = "";
  GetWindowTextA(view->hWnd, title, sizeof title);
  EXPECT_EQ(std::string(title), "AgeView - view (disconnected)");
  EXPECT_TRUE(greyRow(2)) << "the gadget is dimmed";

  float before = count->value()->getFloat();
  click(on(count, count->sliderStart + count->travel, 14));
  key(VK_LEFT);
  EXPECT_EQ(count->value()->getFloat(), before);
  EXPECT_NE(view->hWnd, nullptr) << "the view stays for its values to be copied or saved";
}

}  // namespace
