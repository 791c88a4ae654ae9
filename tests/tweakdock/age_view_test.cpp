// The view window around its gadgets: the right tree's horizontal range and width.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/agegadgetbitgroup.h"
#include "tweakdock/agegadgeteditor.h"
#include "tweakdock/agenodes.h"
#include "tweakdock/agewindowsections.h"

namespace {

using namespace gadgets;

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
};

TEST_F(ViewTest, TheRightTreeScrollsAcrossItsWidestPanel) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Wide", 1, 5, 0, 10, 516); });
  auto* g = gadget<AgeGadgetEditorInt>();
  EXPECT_EQ(right->frame.width(), 500) << "the first geometry stays";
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
  RECT outer{};
  GetWindowRect(view->hWnd, &outer);
  int client = view->clientWidth;
  scrollAcross(SB_THUMBPOSITION, horizontalMaximum());
  ASSERT_GT(right->scrollX, 0);

  MoveWindow(view->hWnd, outer.left, outer.top, outer.right - outer.left + 200, outer.bottom - outer.top, TRUE);
  settle();
  ASSERT_EQ(view->clientWidth, client + 200);
  EXPECT_EQ(right->frame.width(), static_cast<int>(500.0 * (client + 200) / client + 0.5)) << "the split keeps its share";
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
  int span = kPanelReach - right->clientWidth;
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
    int before = g->node->bits;
    click(on(g, bx + c.dx, by + line / 2));
    EXPECT_EQ(g->node->bits != before, c.toggles);
    if (c.toggles) {
      EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 1, 2, g->node->bits}));
    }
    EXPECT_TRUE(quiet());
  }
}

}  // namespace
