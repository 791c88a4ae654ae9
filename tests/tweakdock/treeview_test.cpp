// The tree view in a window of its own, through the window layer: scroll ranges and steps,
// presses and releases, label colours, icons, and what a paint or a scroll redraws.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/module.h"
#include "hostkit/loop.h"
#include "tests/support/console_capture.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

namespace {

using Log = std::vector<std::string>;

constexpr COLORREF kGrey = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kDimmed = RGB(128, 128, 128);

// An entry that writes down what the view asks of it.
class Leaf : public treeviewleaf {
 public:
  Leaf(const char* name, Log* log_, int panelWidth = 0, int panelHeight = 0) : log(log_) {
    setName(name);
    if (panelHeight > 0) {
      hasContent = true;
      expanded = true;
      contentWidth = panelWidth;
      contentHeight = panelHeight;
    }
  }
  void contentMouse(HDC, int x, int y, bool pressed) override {
    log->push_back(std::string("mouse ") + Name() + " " + std::to_string(x) + " " + std::to_string(y) +
                   (pressed ? " down" : " up"));
  }
  void labelClick(treeViewGadget*, int x, int y) override {
    log->push_back(std::string("click ") + Name() + " " + std::to_string(x) + " " + std::to_string(y));
    if (onClick) (*onClick)();  // last: it may release this entry
  }
  void drawContent(HDC, const RectArea&, int left, int top) override {
    log->push_back(std::string("draw ") + Name() + " " + std::to_string(left) + " " + std::to_string(top));
  }
  bool isActive() override { return active; }
  bool isHighlighted() override { return highlighted; }

  Log* log;
  bool active = true;
  bool highlighted = false;
  // What the entry does to the tree when its label is clicked; kept outside the entry, so it
  // may release the entry.
  const std::function<void()>* onClick = nullptr;
};

class TreeViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kitloop::forceHeadless();
    // A program is not a library loaded by name, so the frame's entry point found no handle
    // of its own; the icons are registered under the program's link map.
    Dl_info info{};
    link_map* self = nullptr;
    dladdr1(reinterpret_cast<void*>(&createSharedResources), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP);
    moduleInstance = self;
    createSharedResources();
  }
  void SetUp() override {
    view = std::make_unique<treeViewGadget>();
    view->initFrame(nullptr, 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL, 0, false);
    view->setFrame(RectArea(0, 0, 300, 200));
    view->createWindow("DUIGenWin", "tree", nullptr);
    root = std::make_unique<treeviewleaf>(nullptr);
    view->root = root.get();
  }
  void TearDown() override {
    if (view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
  }
  // A fresh view and tree for the next row of a table.
  void reset() {
    TearDown();
    SetUp();
  }

  Leaf* add(treeviewleaf* parent, const char* name, int panelWidth = 0, int panelHeight = 0) {
    auto* leaf = new Leaf(name, &log, panelWidth, panelHeight);
    leaves.emplace_back(leaf);
    parent->add(leaf);
    return leaf;
  }
  // One top-level entry whose panel makes the tree `height` pixels high (0: no entry).
  Leaf* treeOfHeight(int height) {
    if (height == 0) return nullptr;
    return add(view->root, "tall", 100, height - 24);
  }
  SCROLLINFO scrollInfo() {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS;
    GetScrollInfo(view->hWnd, SB_VERT, &info);
    return info;
  }
  void scrollTo(int position) { SendMessageA(view->hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0); }
  void press(int x, int y) { SendMessageA(view->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void release(int x, int y) { SendMessageA(view->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void paintAll() {
    InvalidateRect(view->hWnd, nullptr, TRUE);
    UpdateWindow(view->hWnd);
  }
  COLORREF pixel(int x, int y) {
    HDC dc = GetDC(view->hWnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(view->hWnd, dc);
    return c;
  }
  // The width of a label as the view measures it.
  int labelExtent(const char* text) {
    HDC dc = GetDC(view->hWnd);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
    SelectObject(dc, previous);
    ReleaseDC(view->hWnd, dc);
    return extent.cx;
  }
  // How many pixels of the rectangle have exactly `colour`.
  int countColour(RectArea area, COLORREF colour) {
    HDC dc = GetDC(view->hWnd);
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) n += GetPixel(dc, x, y) == colour;
    ReleaseDC(view->hWnd, dc);
    return n;
  }

  std::unique_ptr<treeViewGadget> view;
  std::unique_ptr<treeviewleaf> root;
  std::vector<std::unique_ptr<Leaf>> leaves;
  Log log;
};

TEST_F(TreeViewTest, ScrollRangeFollowsTheTree) {
  struct Row {
    const char* name;
    int height;
    int scrolledTo;
    int newHeight;
    int maximum;
    int position;
  };
  const std::vector<Row> rows = {
      {"empty tree", 0, 0, 0, 0, 0},
      {"fits the window", 150, 0, 150, 0, 0},
      {"taller than the window", 500, 0, 500, 300, 0},
      {"grows, same ratio", 500, 150, 700, 500, 250},
      {"shrinks below the position", 500, 300, 300, 100, 100},
      {"shrinks to fit", 500, 120, 100, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    Leaf* tall = treeOfHeight(row.height);
    view->updateScrollRange();
    scrollTo(row.scrolledTo);
    if (tall) tall->contentHeight = row.newHeight - 24;
    view->updateScrollRange();
    SCROLLINFO info = scrollInfo();
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, row.maximum);
    EXPECT_EQ(info.nPos, row.position);
    EXPECT_EQ(view->scrollY, row.position);
    SIZE size;
    view->getTreeSize(size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, tall ? row.newHeight : 0);
  }
}

// The range follows the window's height when it is resized, and the tree's height when an
// entry is opened or closed by its button; the position keeps its ratio each time.
TEST_F(TreeViewTest, ScrollRangeAfterAResizeAndAnExpand) {
  Leaf* tall = treeOfHeight(500);
  view->updateScrollRange();
  scrollTo(150);  // half way through 0..300
  MoveWindow(view->hWnd, 0, 0, 300, 300, TRUE);
  EXPECT_EQ(scrollInfo().nMax, 500 - 300) << "a taller window leaves less to scroll";
  EXPECT_EQ(scrollInfo().nPos, 100);
  EXPECT_EQ(view->scrollY, 100);
  MoveWindow(view->hWnd, 0, 0, 300, 600, TRUE);
  EXPECT_EQ(scrollInfo().nMax, 0) << "the whole tree fits";
  EXPECT_EQ(view->scrollY, 0);

  MoveWindow(view->hWnd, 0, 0, 300, 200, TRUE);
  tall->contentHeight = 100 - 24;  // the tree fits again: 100 pixels
  Leaf* list = add(view->root, "list");
  for (int i = 0; i < 30; ++i) add(list, "entry");
  view->updateScrollRange();
  ASSERT_EQ(scrollInfo().nMax, 0);
  press(5, 100 + 8);  // the list's button opens it: 100 + 16 + 30 rows of 16
  ASSERT_TRUE(list->expanded);
  EXPECT_EQ(scrollInfo().nMax, 100 + 16 + 30 * 16 - 200);
  scrollTo(50);
  press(5, 100 + 8 - 50);  // and closes it, scrolled
  ASSERT_FALSE(list->expanded);
  EXPECT_EQ(scrollInfo().nMax, 0);
  EXPECT_EQ(view->scrollY, 0);
}

// Only the thumb's place moves the tree sideways: what is drawn shifts left, and presses
// land where the entries now are.
TEST_F(TreeViewTest, HorizontalScrollMovesDrawingAndPresses) {
  add(view->root, "HIHIH");
  paintAll();
  const RectArea label(32, 2, 80, 16);
  const int blackBefore = countColour(label, kBlack);
  ASSERT_GT(blackBefore, 10);
  struct Row {
    const char* name;
    int code;
    int thumb;
    int scrollX;
  };
  const std::vector<Row> rows = {
      {"thumb position", SB_THUMBPOSITION, 20, 20},        {"thumb track", SB_THUMBTRACK, 12, 12},
      {"line steps do nothing", SB_LINEDOWN, 0, 12},       {"page steps do nothing", SB_PAGEDOWN, 0, 12},
      {"end of scroll does nothing", SB_ENDSCROLL, 0, 12}, {"back to the start", SB_THUMBPOSITION, 0, 0},
      {"thumb position again", SB_THUMBPOSITION, 20, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SendMessageA(view->hWnd, WM_HSCROLL, MAKEWPARAM(row.code, row.thumb), 0);
    UpdateWindow(view->hWnd);
    EXPECT_EQ(view->scrollX, row.scrollX);
    const RectArea moved(label.left - row.scrollX, label.top, label.right - row.scrollX, label.bottom);
    EXPECT_EQ(countColour(moved, kBlack), blackBefore) << "the label moved with the tree";
  }
  log.clear();
  press(40 - 20, 8);
  EXPECT_EQ(log, Log{"click HIHIH -20 0"}) << "the entry is told where it now starts";
  log.clear();
  press(32 + labelExtent("HIHIH") - 1, 8);  // the label's last column before the scroll
  EXPECT_EQ(log, Log{}) << "past the label's end now";
}

TEST_F(TreeViewTest, ScrollSteps) {
  struct Row {
    const char* name;
    int maximum;
    int from;
    int code;
    int to;
  };
  const std::vector<Row> rows = {
      {"line step has a floor of 16", 300, 0, SB_LINEDOWN, 16},
      {"line step is a hundredth", 5000, 0, SB_LINEDOWN, 50},
      {"page step is a tenth", 1000, 0, SB_PAGEDOWN, 100},
      {"page step has a floor of 32", 300, 0, SB_PAGEDOWN, 32},
      {"down stops at the end", 300, 290, SB_LINEDOWN, 300},
      {"up stops at the top", 300, 10, SB_LINEUP, 0},
      {"page up", 1000, 500, SB_PAGEUP, 400},
      {"other codes do nothing", 300, 100, SB_ENDSCROLL, 100},
      {"a tall tree steps past 16 bits", 200000, 60000, SB_PAGEDOWN, 80000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    treeOfHeight(row.maximum + 200);
    view->updateScrollRange();
    scrollTo(row.from);
    SendMessageA(view->hWnd, WM_VSCROLL, MAKEWPARAM(row.code, 0), 0);
    EXPECT_EQ(GetScrollPos(view->hWnd, SB_VERT), row.to);
    EXPECT_EQ(view->scrollY, row.to);
  }
}

// The wheel scrolls the tree as its arrows do, three line steps a notch (the toolkit does
// it: Windows' default scrolls nothing).
TEST_F(TreeViewTest, TheWheelStepsThreeLinesANotch) {
  struct Row {
    const char* name;
    int from;
    int delta;
    int to;
  };
  const std::vector<Row> rows = {
      {"a notch towards the user goes down", 0, -WHEEL_DELTA, 3 * 50}, {"two notches", 0, -2 * WHEEL_DELTA, 6 * 50},
      {"a notch away goes up", 1000, WHEEL_DELTA, 1000 - 3 * 50},      {"up stops at the top", 60, WHEEL_DELTA, 0},
      {"less than a notch does nothing", 500, -WHEEL_DELTA / 2, 500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    treeOfHeight(5000 + 200);
    view->updateScrollRange();
    scrollTo(row.from);
    SendMessageA(view->hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, row.delta), MAKELPARAM(10, 10));
    EXPECT_EQ(GetScrollPos(view->hWnd, SB_VERT), row.to);
    EXPECT_EQ(view->scrollY, row.to);
  }
}

// Rows: A (no children), B (one child, collapsed), D (a 100 x 40 panel, shown).
TEST_F(TreeViewTest, PressesAndReleases) {
  struct Row {
    const char* name;
    bool pressed;
    int x, y;
    Log expected;
    bool bExpanded;
  };
  const std::vector<Row> rows = {
      {"label of A", true, 34, 8, {"click A 0 0"}, false},
      {"label of B at its own x and y", true, 33, 31, {"click B 0 16"}, false},
      {"top pixel row of B hits nothing", true, 40, 16, {}, false},
      {"button of A without children", true, 5, 8, {}, false},
      {"button of B opens it", true, 15, 24, {}, true},
      {"row of A beside the label", true, 250, 8, {}, false},
      {"press over D's panel", true, 38, 57, {"mouse D 10 5 down"}, false},
      {"release over D's panel", false, 38, 57, {"mouse D 10 5 up"}, false},
      {"release over a label", false, 40, 8, {}, false},
      {"panel zone ends before its right edge", true, 124, 57, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    log.clear();
    add(view->root, "A");
    Leaf* b = add(view->root, "B");
    add(b, "C");
    add(view->root, "D", 100, 40);
    if (row.pressed) press(row.x, row.y);
    else release(row.x, row.y);
    EXPECT_EQ(log, row.expected);
    EXPECT_EQ(b->expanded, row.bExpanded);
  }
}

// The first press on a row ends the walk at every level: an entry may rebuild the tree when
// its label is clicked, so nothing of the tree is looked at afterwards. Here the click on
// "inner" releases every entry, itself included; the sanitizer build stops at any look at
// them, whether the walk goes on in the pressed entry, at its level or further out.
TEST_F(TreeViewTest, PressOnARowEndsTheWalkForEveryLevel) {
  Leaf* outer = add(view->root, "outer");
  outer->expanded = true;
  Leaf* inner = add(outer, "inner");
  add(outer, "inner's sibling", 100, 40);
  add(view->root, "after", 100, 40);
  const std::function<void()> rebuild = [this] {
    log.push_back("rebuilt");
    root->Child(nullptr);
    leaves.clear();
  };
  inner->onClick = &rebuild;
  press(16 + 40, 24);
  EXPECT_EQ(log, (Log{"click inner 16 16", "rebuilt"}));
  EXPECT_TRUE(hitDone);
}

TEST_F(TreeViewTest, LabelColours) {
  struct Row {
    const char* name;
    bool panel;
    bool active;
    bool highlighted;
    COLORREF colour;
  };
  const std::vector<Row> rows = {
      {"active", false, true, false, kBlack},
      {"inactive without panel", false, false, false, kDimmed},
      {"highlighted wins", false, false, true, kYellow},
      {"inactive with a panel stays black", true, false, false, kBlack},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset();
    Leaf* leaf = add(view->root, "HIHIH", row.panel ? 40 : 0, row.panel ? 20 : 0);
    leaf->expanded = false;
    leaf->active = row.active;
    leaf->highlighted = row.highlighted;
    paintAll();
    RectArea label(32, 2, 80, 16);
    for (COLORREF c : {kBlack, kDimmed, kYellow}) {
      if (c == row.colour) EXPECT_GT(countColour(label, c), 10);
      else EXPECT_EQ(countColour(label, c), 0);
    }
  }
}

// Each icon shows at its place: the button's middle, the state icon's middle.
TEST_F(TreeViewTest, IconsOfTheEntries) {
  add(view->root, "none");
  Leaf* shut = add(view->root, "shut");
  add(shut, "child");
  Leaf* open = add(view->root, "open");
  open->expanded = true;
  add(open, "child");
  Leaf* closedPanel = add(view->root, "closed panel", 40, 10);
  closedPanel->expanded = false;
  closedPanel->plain = false;
  add(view->root, "open panel", 40, 10);
  paintAll();
  int rowOf[] = {0, 16, 32, 64, 80};  // "open" shows its child at 48
  EXPECT_EQ(pixel(7, rowOf[0] + 7), kGrey) << "no children: a hollow ring";
  EXPECT_NE(pixel(7, rowOf[0] + 2), kGrey) << "no children: the ring itself";
  EXPECT_NE(pixel(7, rowOf[1] + 5), kGrey) << "collapsed: the plus has a vertical bar";
  EXPECT_EQ(pixel(7, rowOf[2] + 5), pixel(7, rowOf[2] + 3)) << "expanded: only the minus";
  EXPECT_NE(pixel(7, rowOf[2] + 7), pixel(7, rowOf[2] + 3)) << "expanded: the minus";
  EXPECT_EQ(pixel(16 + 8, rowOf[0] + 8), kGrey) << "plain: hollow square";
  EXPECT_EQ(pixel(16 + 8, rowOf[3] + 8), RGB(224, 0, 0)) << "panel closed: red lamp";
  EXPECT_EQ(pixel(16 + 8, rowOf[4] + 8), RGB(0, 224, 0)) << "panel open: green lamp";
}

TEST_F(TreeViewTest, PanelFrameAroundTheContent) {
  add(view->root, "p", 120, 30);
  paintAll();
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  EXPECT_EQ(pixel(24, 30), shadow);           // left line
  EXPECT_EQ(pixel(80, 20 + 30), highlight);   // bottom line
  EXPECT_EQ(pixel(32 + 120, 30), highlight);  // right line
  EXPECT_EQ(pixel(32 + 120 - 2, 8), shadow);  // top line, right of the label
  EXPECT_EQ(log, Log{"draw p 28 16"});
}

// Only panels that meet the update rectangle are drawn; a scroll moves the pixels and
// draws only what it uncovers.
TEST_F(TreeViewTest, PaintsAndScrollsOnlyWhatItNeeds) {
  const char* names[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
  for (const char* name : names) add(view->root, name, 100, 56);  // 80 pixels an entry
  view->updateScrollRange();
  paintAll();
  EXPECT_EQ(log, (Log{"draw p0 28 16", "draw p1 28 96", "draw p2 28 176"}));
  log.clear();

  RECT top = {0, 0, 300, 10};
  InvalidateRect(view->hWnd, &top, TRUE);
  UpdateWindow(view->hWnd);
  EXPECT_EQ(log, Log{"draw p0 28 16"});
  log.clear();

  COLORREF before = pixel(24, 100);  // p1's left frame line
  SendMessageA(view->hWnd, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  ASSERT_EQ(view->scrollY, 16);
  UpdateWindow(view->hWnd);
  EXPECT_EQ(pixel(24, 84), before);
  for (const std::string& line : log) EXPECT_NE(line.rfind("draw p0", 0), 0u) << line;
}

TEST_F(TreeViewTest, DrawFrameUsesPenAOnTheLeftAndTop) {
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HDC dc = GetDC(view->hWnd);
  drawFrame(dc, 10, 10, 20, 30, red, blue);
  EXPECT_EQ(GetPixel(dc, 10, 25), RGB(255, 0, 0));  // left
  EXPECT_EQ(GetPixel(dc, 20, 10), RGB(255, 0, 0));  // top
  EXPECT_EQ(GetPixel(dc, 20, 40), RGB(0, 0, 255));  // bottom
  EXPECT_EQ(GetPixel(dc, 30, 25), RGB(0, 0, 255));  // right
  ReleaseDC(view->hWnd, dc);
  DeleteObject(red);
  DeleteObject(blue);
}

TEST_F(TreeViewTest, EmptyTreePaintsOnlyTheBackground) {
  paintAll();
  RectArea client = view->clientArea();
  ASSERT_GT(client.width(), 100);
  EXPECT_EQ(countColour(client, kGrey), client.width() * client.height());
}

// A second application makes the set again; the names then refer to the new objects.
TEST_F(TreeViewTest, SharedResourcesMadeAgain) {
  HBRUSH grey = brushGrey;
  HPEN shadow = penShadow;
  createSharedResources();
  EXPECT_NE(brushGrey, grey);
  EXPECT_NE(penShadow, shadow);
  for (HICON icon : {iconDropDown, iconExpanded, iconCollapsed, iconNoChildren, iconPanelOpen, iconPanelClosed,
                     iconPlain, iconKnob, iconTick})
    EXPECT_NE(icon, nullptr);
  for (HGDIOBJ object : {HGDIOBJ(brushTeal), HGDIOBJ(brushGreen), HGDIOBJ(brushPink), HGDIOBJ(brushPaleBlue),
                         HGDIOBJ(penHighlight), HGDIOBJ(penBlack)})
    EXPECT_NE(object, nullptr);
}

TEST_F(TreeViewTest, LongLabelsAreCut) {
  std::string name(600, 'x');
  add(view->root, name.c_str());
  paintAll();
  EXPECT_EQ(std::string(view->labelText), std::string(255, 'x'));
}

TEST_F(TreeViewTest, CommandsAreOnlyPrinted) {
  ConsoleCapture console;
  SendMessageA(view->hWnd, WM_COMMAND, 0x1234, 0);
  EXPECT_EQ(console.text(), "treeViewGadget: got message 00001234\n");
  EXPECT_TRUE(log.empty());
}

}  // namespace
