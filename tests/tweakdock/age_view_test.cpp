// The view window around its gadgets: the right tree's horizontal range and width.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/ui/agegadgetbitgroup.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/frames/agewindowsections.h"
#include "tweakdock/age/frames/ageplaces.h"

namespace {

using namespace gadgets;

// The colours looked for in the pixel checks: pink inside the number box, white at the panel's
// right edge.
constexpr COLORREF kPink = RGB(255, 224, 224);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// A group panel's frame, from the entry's left edge: 32 + 520, that column included.
constexpr int kPanelReach = 32 + 520 + 1;

class ViewTest : public EditViewTest {
 protected:
  int horizontalMaximum() const {
    int minimum = -1, maximum = -1;
    GetScrollRange(right->hWnd, SB_HORZ, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    return maximum;
  }
  void scrollAcross(int code, int position = 0) {
    SendMessageA(right->hWnd, WM_HSCROLL, MAKEWPARAM(code, position), 0);
    settle();
  }
  // A view opens with its panels whole; the user makes it narrower than they are and drags
  // the split bar to give the right tree 500 pixels.
  void narrowToScroll() {
    RECT outer{};
    GetWindowRect(view->hWnd, &outer);
    MoveWindow(view->hWnd, outer.left, outer.top, outer.right - outer.left - 200, outer.bottom - outer.top, TRUE);
    settle();
    right->sizeWindow(500, 0, 0);
    view->resizeChildren();
    settle();
  }
};

// As wide as the widest panel of the section shown, where the screen allows (from the 800
// pixels it had before); the left tree keeps its width.
TEST_F(ViewTest, AViewOpensWideEnoughForItsWidestPanel) {
  struct Case {
    const char* what;
    Elements elements;
    int last;  // the gadget at the panel's far end
  } cases[] = {
      {"two columns of editors",
       [](WireClient& c) {
         intEditor(c, "First", 1, 5, 0, 10, 250);
         intEditor(c, "Second", 2, 7, 0, 10, 250);
       },
       1},
      {"one editor across the panel", [](WireClient& c) { intEditor(c, "Wide", 1, 5, 0, 10, 516); }, 0},
  };
  RECT area{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(agePlacesPath());  // the case before left its place there
    ASSERT_NO_FATAL_FAILURE(openView(c.elements));
    RECT outer{};
    GetWindowRect(view->hWnd, &outer);
    EXPECT_GE(outer.left, area.left);
    EXPECT_LE(outer.right, area.right);
    EXPECT_GT(outer.right - outer.left, 800);
    EXPECT_EQ(right->frame.width() - 500, outer.right - outer.left - 800) << "the right tree took all it gained";
    EXPECT_EQ(right->clientWidth, kPanelReach);
    EXPECT_EQ(horizontalMaximum(), 0);
    auto* last = gadget<AgeGadgetEditorInt>(c.last);
    EXPECT_EQ(pixel(on(last, last->width - 10, last->height / 2)), kPink) << "the far number box";
    EXPECT_EQ(pixel(POINT{right->clientWidth - 1, leaf->contentRect.top + 10}), kWhite) << "the panel's right edge";
    TearDown();
  }
}

TEST_F(ViewTest, TheRightTreeScrollsAcrossItsWidestPanel) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Wide", 1, 5, 0, 10, 516); });
  auto* g = gadget<AgeGadgetEditorInt>();
  narrowToScroll();
  EXPECT_EQ(right->frame.width(), 500);
  int span = kPanelReach - right->clientWidth;
  ASSERT_GT(span, 0);
  EXPECT_EQ(horizontalMaximum(), span);
  POINT numberBox = on(g, g->width - 10, g->height / 2);
  EXPECT_GE(numberBox.x, right->clientWidth) << "the number box starts out of view";

  scrollAcross(SB_THUMBPOSITION, span);
  EXPECT_EQ(right->scrollX, span);
  numberBox = on(g, g->width - 10, g->height / 2);
  ASSERT_LT(numberBox.x, right->clientWidth);
  EXPECT_EQ(pixel(numberBox), kPink);
  EXPECT_EQ(pixel(POINT{right->clientWidth - 1, leaf->contentRect.top + 10}), kWhite) << "the panel's right edge";

  // Arrows and the track step across, within the range.
  scrollAcross(SB_LINELEFT);
  EXPECT_EQ(right->scrollX, span - 16);
  scrollAcross(SB_PAGERIGHT);
  EXPECT_EQ(right->scrollX, span);
  scrollAcross(SB_PAGELEFT);
  EXPECT_EQ(right->scrollX, 0);
  scrollAcross(SB_LINELEFT);
  EXPECT_EQ(right->scrollX, 0);
}

TEST_F(ViewTest, AWiderWindowWidensTheRightTreeUntilThePanelFits) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Wide", 1, 5, 0, 10, 516); });
  narrowToScroll();
  RECT outer{};
  GetWindowRect(view->hWnd, &outer);
  int client = view->clientWidth;
  scrollAcross(SB_THUMBPOSITION, horizontalMaximum());
  ASSERT_GT(right->scrollX, 0);

  MoveWindow(view->hWnd, outer.left, outer.top, outer.right - outer.left + 200, outer.bottom - outer.top, TRUE);
  settle();
  ASSERT_EQ(view->clientWidth, client + 200);
  EXPECT_EQ(right->frame.width(), static_cast<int>(500.0 * (client + 200) / client + 0.5))
      << "the split keeps its share";
  EXPECT_GE(right->clientWidth, kPanelReach);
  EXPECT_EQ(horizontalMaximum(), 0);
  EXPECT_EQ(right->scrollX, 0) << "the position follows the shorter range";
  EXPECT_EQ(left()->frame.right + HorzSplitBar::kWidth, right->frame.left);

  // A split bar moved by the user sets the share that the next resize keeps.
  right->sizeWindow(300, 0, 0);
  view->resizeChildren();
  MoveWindow(view->hWnd, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
  settle();
  EXPECT_EQ(right->frame.width(), static_cast<int>(300.0 * client / (client + 200) + 0.5));
}

TEST_F(ViewTest, TheRangeFollowsTheSectionShown) {
  openRecords([](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(1).putString("Full");
    c.putInt(AGE_GROUP).putString("group");
    intEditor(c, "Wide", 1, 5, 0, 10, 516);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
    c.putInt(AGE_SECTION).putInt(1).putString("Bare");
    c.putInt(AGE_GROUP).putString("nothing").putInt(AGE_GROUP_END);
    c.putInt(AGE_SECTION_END).putInt(AGE_END);
  });
  narrowToScroll();
  int span = kPanelReach - right->clientWidth;
  ASSERT_GT(span, 0);
  EXPECT_EQ(horizontalMaximum(), span);
  scrollAcross(SB_THUMBPOSITION, span);
  openSection(1);
  EXPECT_EQ(horizontalMaximum(), 0) << "a group without elements shows no panel";
  EXPECT_EQ(right->scrollX, 0);
  openSection(0);
  EXPECT_EQ(horizontalMaximum(), span);
}

// As docs/age-gadgets.md tells it: the box, the gap after it and the name but for its end.
TEST_F(ViewTest, ABitGroupEntryIsHitFromItsBoxToNearTheEndOfItsName) {
  OPEN_VIEW([](WireClient& c) { bitGroup(c, "Flags", 1, 2, 0, 200, {{"wireframe", 1, 0}}); });
  auto* g = gadget<AgeGadgetBitGroup>();
  int line = glyph().cy;
  HDC dc = GetDC(right->hWnd);
  SIZE name{};
  GetTextExtentPoint32A(dc, "wireframe", 9, &name);
  ReleaseDC(right->hWnd, dc);
  ASSERT_GT(name.cx, 24 - line);
  // The box's left and top within the gadget; the offsets in the table count from there.
  const int bx = 8, by = 16;
  struct Case {
    int dx;
    bool toggles;
    const char* where;
  } cases[] = {{0, false, "the box's left edge"},
               {1, true, "inside the box"},
               {line + 2, true, "the gap after the box"},
               {22, true, "the name's first pixels"},
               {line - 4 + name.cx - 1, true, "the zone's last column"},
               {line - 4 + name.cx, false, "the name's last pixels"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Each hit flips the bit and leaves it so, and the next row starts from that; therefore a row
    // compares with the bits just before its click and not with a fixed value.
    int before = g->node->bits;
    click(on(g, bx + c.dx, by + line / 2));
    EXPECT_EQ(g->node->bits != before, c.toggles);
    if (c.toggles) {
      EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 1, 2, g->node->bits}));
    }
    EXPECT_TRUE(quiet());
  }
}

float floatOf(int word) {
  float f;
  // The word holds the float's bits, not a number to convert; memcpy is the defined way to
  // reinterpret them.
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// Arrows with Shift move ten steps, with Ctrl a tenth where the value takes fractions.
TEST_F(ViewTest, ShiftAndCtrlArrowsMoveTenStepsAndATenth) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Count", 1, 50, 0, 100, 300);
    floatEditor(c, "Blend", 2, 5.0f, 0.0f, 10.0f, 300);
    colour(c, "Tint", 3, 250, 0, 0, 255);
  });
  struct Press {
    // The index of the gadget in the view: 0 the integer, 1 the float, 2 the colour.
    int gadget;
    std::initializer_list<UINT> held;
    UINT key;
    std::vector<int> words;
    const char* why;
  };
  float blend = 5.0f;
  // Keeps a running value, so each call builds on the one before: 5, 5.1, 5, then 15 held to 10,
  // then 9. The words are compared bit for bit, so the same float additions are made here instead
  // of writing the results as decimals.
  auto blendAfter = [&](float step) {
    blend = std::min(10.0f, std::max(0.0f, blend + step));
    return floatWords(2, blend);
  };
  // The rows form one sequence, each starting from the value the last one left: 50, 51, 61, 62, 52
  // for the integer. A braced list is evaluated from left to right, which is what lets blendAfter
  // be called inside it; do not reorder the rows.
  const Press presses[] = {
      {0, {}, VK_RIGHT, intWords(1, 51), "one step"},
      {0, {VK_SHIFT}, VK_RIGHT, intWords(1, 61), "Shift: ten"},
      {0, {VK_CONTROL}, VK_RIGHT, intWords(1, 62), "Ctrl on a whole number: still one"},
      {0, {VK_SHIFT}, VK_LEFT, intWords(1, 52), "Shift left"},
      {1, {VK_CONTROL}, VK_RIGHT, blendAfter(0.1f), "Ctrl on a float: a tenth"},
      {1, {VK_CONTROL}, VK_LEFT, blendAfter(-0.1f), "and back"},
      {1, {VK_SHIFT}, VK_RIGHT, blendAfter(10.0f), "Shift: ten, held to the maximum"},
      {1, {VK_SHIFT, VK_CONTROL}, VK_LEFT, blendAfter(-1.0f), "both: ten tenths"},
      {2, {VK_SHIFT}, VK_RIGHT, {AGE_VALUE, AGE_TYPE_COLOUR, 3, 255, 0, 0, 255}, "a channel: ten, held to 255"},
      {2, {VK_SHIFT}, VK_LEFT, {AGE_VALUE, AGE_TYPE_COLOUR, 3, 245, 0, 0, 255}, "ten down"},
      {2, {VK_CONTROL}, VK_LEFT, {AGE_VALUE, AGE_TYPE_COLOUR, 3, 244, 0, 0, 255}, "channels are whole: one"},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.why);
    click(on(gadget(p.gadget), 20, 10));  // the label, or the colour's frame: focus only
    // Keys go to the focused gadget, so with the wrong one in focus the rest of the row would mean
    // nothing.
    ASSERT_EQ(right->focusedGadget, gadget(p.gadget));
    withKeys(p.held, p.key);
    EXPECT_EQ(words(p.words.size()), p.words);
    EXPECT_TRUE(quiet());
  }
}

// Shift while dragging moves the value at a tenth of the mouse's speed; let go, the knob
// goes on from where it is. A float of 0 .. travel makes one pixel one unit.
TEST_F(ViewTest, ShiftDragsAtATenthAndGoesOnFromTheKnob) {
  OPEN_VIEW([](WireClient& c) {
    // With a range equal to the travel, the numbers below read directly as pixels moved.
    floatEditor(c, "Speed", 4, 0.0f, 0.0f, 115.0f, 300);  // travel 115 with a 100-pixel label
    intEditor(c, "Steps", 5, 0, 0, 1150, 300);
  });
  auto* g = gadget<AgeGadgetEditorInt>(0);
  // The amounts expected below hold only for this travel, so a change of layout stops the test
  // here.
  ASSERT_EQ(g->travel, 115);
  const int start = g->sliderStart;
  // A drag's x is the pointer's offset from the gadget's left plus 4.
  auto dragTo = [&](const AgeGadget* gadget, int position) { return on(gadget, position - 4, 14); };
  auto sent = [&] {
    std::vector<int> w = words(4);
    EXPECT_EQ(w.size(), 4u);
    // A short answer has no fourth word to read; -1 lies outside the range and fails the caller's
    // check instead.
    return w.size() == 4 ? floatOf(w[3]) : -1.0f;
  };
  press(dragTo(g, start));
  EXPECT_FLOAT_EQ(sent(), 0.0f) << "the press sends the value once";
  KitTestKeyDown(VK_SHIFT, 0);
  move(dragTo(g, start + 50));
  // 50 pixels at a tenth of the speed. A tenth is not exact in floats, hence the tolerance here
  // and below.
  EXPECT_NEAR(sent(), 5.0f, 1e-4);
  move(dragTo(g, start + 100));
  EXPECT_NEAR(sent(), 10.0f, 1e-4);
  KitTestKeyUp(VK_SHIFT);
  move(dragTo(g, start + 110));
  EXPECT_NEAR(sent(), 20.0f, 1e-4) << "on from the knob at 10, not from the pointer at 110";
  KitTestKeyDown(VK_SHIFT, 0);
  move(dragTo(g, start + 120));
  EXPECT_NEAR(sent(), 21.0f, 1e-4) << "Shift again: on from the knob at 20";
  KitTestKeyUp(VK_SHIFT);
  release(dragTo(g, start + 120));

  // An integer finer than a pixel: one pixel is ten steps, with Shift one.
  auto* steps = gadget<AgeGadgetEditorInt>(1);
  press(dragTo(steps, start));
  // These are the first words read since the float's last move, so the release of that drag must
  // not have sent any.
  EXPECT_EQ(words(4), intWords(5, 0));
  move(dragTo(steps, start + 1));
  // 1150 over a travel of 115 is ten steps a pixel. With Shift the next pixel counts as a tenth,
  // so the knob stands at 1.1 pixels and the value is 11; a knob kept in whole pixels could not
  // reach it.
  EXPECT_EQ(words(4), intWords(5, 10));
  KitTestKeyDown(VK_SHIFT, 0);
  move(dragTo(steps, start + 2));
  EXPECT_EQ(words(4), intWords(5, 11));
  KitTestKeyUp(VK_SHIFT);
  release(dragTo(steps, start + 2));

  undo();
  // Undo goes back to the 0 from before the press, not to the 10 where Shift was pressed.
  EXPECT_EQ(words(4), intWords(5, 0)) << "the whole drag is one step, Shift or not";
}

}  // namespace
