// Section leaves and trees compiled into the test, in windows of the window layer: the row
// layout of a group, the hit rules of a panel, capture and drags, drawing only what shows,
// opening and fetching sections, and the popup editor of the plug-in over a gadget.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <kitwin_test.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/module.h"
#include "hostkit/editbox.h"
#include "hostkit/loop.h"
#include "tests/support/console_capture.h"
#include "tests/support/age_description.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tweakdock_rooms.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/sharedresources.h"

namespace {

using Log = std::vector<std::string>;

// A gadget that writes down what reaches it.
class RecordingGadget : public AgeGadget {
 public:
  RecordingGadget(int x_, int y_, const char* name, Log* log_)
      : AgeGadget(x_, y_, const_cast<char*>(name)), log(log_) {}
  // Logs position and direction, then answers a press with pressResult and a release with 0. The
  // capture test sets pressResult to 2 to make the tree capture the mouse.
  int mouseDown(HDC, int mx, int my, bool down) override {
    log->push_back(std::string("press ") + Name() + " " + std::to_string(mx) + " " + std::to_string(my) +
                   (down ? " down" : " up"));
    return down ? pressResult : 0;
  }
  bool mouseDrag(int mx, int my) override {
    log->push_back(std::string("drag ") + Name() + " " + std::to_string(mx) + " " + std::to_string(my));
    return true;
  }
  void draw(HDC, int, int) override { drawn.push_back(Name()); }
  void commit() override { log->push_back(std::string("commit ") + Name()); }
  // Points to the fixture's log and is not owned, so the log has to outlive the gadget.
  Log* log;
  int pressResult = 1;
  static Log drawn;  // paints come whenever the layer sends them: kept apart
};

// One list for all recording gadgets and all tests in the run; a test that reads it must clear it
// first.
Log RecordingGadget::drawn;

// An element whose gadget has a given size, or none.
class SizedNode : public AgeNode {
 public:
  SizedNode(const char* name, int width_, int height_, Log* log_)
      : AgeNode(name), width(width_), height(height_), log(log_) {}
  // Width 0 stands for an element without a gadget and returns null. Otherwise the test's size
  // replaces the one the constructor left, before the layout sees the gadget.
  AgeGadget* createGadget(int x, int y) override {
    if (width == 0) return nullptr;
    auto* g = new RecordingGadget(x, y, Name(), log);
    g->width = width;
    g->height = height;
    return g;
  }
  int width, height;
  Log* log;
};

struct Size {
  int width, height;
};

// One group and its expected layout. placed has an entry only for elements that make a gadget, so
// it can be shorter than gadgets; contentHeight is the top of the last row plus its tallest
// gadget.
struct LayoutCase {
  const char* name;
  std::vector<Size> gadgets;  // width 0: the element makes no gadget
  std::vector<POINT> placed;
  int contentHeight;
};

// The panel is 520 wide and gadgets stand 4 apart. In the first case x runs 0, 204, 408; 408 + 200
// reaches past 520, so the third gadget starts a row at y = 20 + 4 = 24, and the height is 24 + 20
// = 44. Reaching the edge exactly also wraps: 264 + 256 = 520. A gadget too wide even at x = 0
// still starts a new row, below an empty one of height 0, hence y = 4.
const LayoutCase kLayoutCases[] = {
    {"four of 200: two rows of two",
     {{200, 20}, {200, 20}, {200, 20}, {200, 20}},
     {{0, 0}, {204, 0}, {0, 24}, {204, 24}},
     44},
    {"one wider than the panel starts a row at once", {{600, 20}}, {{0, 4}}, 24},
    {"the tallest gadget sets the row", {{100, 10}, {100, 30}, {400, 12}}, {{0, 0}, {104, 0}, {0, 34}}, 46},
    {"a gadget that ends at the panel's edge starts a row", {{260, 10}, {256, 10}}, {{0, 0}, {0, 14}}, 24},
    {"elements without a gadget leave no gap", {{100, 10}, {0, 0}, {100, 10}}, {{0, 0}, {104, 0}}, 10},
    {"the default gadgets of 360 each take a row", {{360, 13}, {360, 13}, {360, 13}}, {{0, 0}, {0, 17}, {0, 34}}, 47},
};

class AgeSectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kitloop::forceHeadless();
    // The program is not loaded by name: its icons go under its own link map.
    Dl_info info{};
    link_map* self = nullptr;
    dladdr1(reinterpret_cast<void*>(&createSharedResources), &info, reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP);
    moduleInstance = self;
    createSharedResources();
    ASSERT_TRUE(adoptTweakdockRooms());
  }

  void SetUp() override {
    frame = new UIWindow(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
    frame->setFrame(RectArea(0, 0, 800, 400));
    frame->createWindow("DUIClearWin", "view", nullptr);
    // The right tree is made first and takes its 560 pixels; the left one then fills what remains
    // of the 800.
    right = makeTree(kLayoutRight, 560);
    left = makeTree(kLayoutFill, 200);
    // Has to be set before buildTree runs, since the twins that the builder makes for the panel
    // side belong to this tree.
    left->panelTree = right;
    left->service = service;
    // Opens the service on the in-memory stream: its requests collect in wire, and its replies are
    // whatever a test has queued there.
    service->open(&wire, nullptr);
    frame->refreshWindow();
  }
  void TearDown() override {
    if (frame->hWnd) SendMessageA(frame->hWnd, WM_CLOSE, 0, 0);
  }

  AgeSectionTree* makeTree(int layout, int width) {
    auto* tree = new AgeSectionTree;
    tree->initFrame(frame, layout, WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, false);
    tree->sizeWindow(width, 0, 0);
    tree->createWindow("DUIClearWin", "tree", nullptr);
    // The root is a bare leaf that is never shown as a row itself; buildTree hangs the sections
    // below it.
    tree->root = new treeviewleaf;
    tree->resetTree();
    return tree;
  }

  // A view with sections "A" (one group of sized elements) and "B" (a group of one label).
  AgeNode* view(const std::vector<Size>& sizes) {
    auto* v = new AgeNode("view");
    auto* a = new AgeNode("A");
    v->add(a);
    auto* g = new AgeNode("G");
    // Groups go into the section's separate groups list, not among its children, which are
    // sub-sections.
    a->groups.add(g);
    int i = 0;
    // Names repeat after eight elements: the ninth is g0 again.
    for (Size s : sizes) g->add(new SizedNode(names[i++ % 8], s.width, s.height, &log));
    auto* b = new AgeNode("B");
    v->add(b);
    auto* h = new AgeNode("H");
    b->groups.add(h);
    h->add(new SizedNode("b0", 100, 20, &log));
    // Starts at the first section, not at the view node, which has no leaf of its own. The view is
    // returned so that a test can still reach its nodes.
    left->buildTree(left->root, v->Child());
    return v;
  }
  // Counts from 0 along the top-level sections; the index must be below their number, as the walk
  // does not stop at the end.
  AgeSectionLeaf* sectionLeaf(int index) {
    CoreNode* n = left->root->Child();
    while (index-- > 0) n = n->Next();
    return static_cast<AgeSectionLeaf*>(n);
  }
  // Null when the right tree shows nothing.
  AgeSectionLeaf* shownGroup() { return static_cast<AgeSectionLeaf*>(right->root->Child()); }
  // The index counts gadgets, not elements: one of width 0 leaves no entry in the list.
  RecordingGadget* gadget(AgeSectionLeaf* leaf, int index) {
    CoreNode* n = leaf->gadgets.Child();
    while (index-- > 0) n = n->Next();
    return static_cast<RecordingGadget*>(n);
  }
  void paintAll(AgeSectionTree* tree) {
    InvalidateRect(tree->hWnd, nullptr, TRUE);
    // UpdateWindow delivers the paint before it returns, so drawing is done and no update is
    // pending when the caller goes on.
    UpdateWindow(tree->hWnd);
  }
  // Presses at an offset from the gadget's drawn top-left, as the mouse does.
  void press(RecordingGadget* g, int dx, int dy, bool down = true) {
    const RectArea& panel = g->owner->contentRect;
    // Gadget positions are relative to the panel's content, which begins 4 pixels inside
    // contentRect. For g1 at x = 104 and dx = 10 the click lands at panel.left + 118, and the
    // gadget is told 114. The gadget needs an owner, since the panel comes from there.
    LPARAM at = MAKELPARAM(panel.left + 4 + g->x + dx, panel.top + 4 + g->y + dy);
    SendMessageA(right->hWnd, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, at);
  }

  // Declared first and therefore destroyed last, after the log, the stream and the service.
  KeptMemory kept;
  const char* names[8] = {"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7"};
  Log log;
  // Stands before plugged, so the stream is still there when the service that was opened on it
  // goes away.
  ScriptStream wire;
  PluginService plugged{"AtxServiceAge"};
  // Initialised from plugged and so has to be declared after it.
  AtxServiceAge* service = plugged.get<AtxServiceAge>();
  UIWindow* frame = nullptr;
  AgeSectionTree* left = nullptr;
  AgeSectionTree* right = nullptr;
};

TEST_F(AgeSectionTest, RowLayout) {
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    auto* group = new AgeNode("G");
    for (Size s : c.gadgets) group->add(new SizedNode("e", s.width, s.height, &log));
    auto* leaf = new AgeSectionLeaf;
    // The layout wraps against this width, so it is set before layoutGroup is called; no tree is
    // involved here.
    leaf->contentWidth = 520;
    layoutGroup(group, leaf);
    // POINT has no comparison of its own, so both sides are turned into pairs.
    std::vector<std::pair<int, int>> placed, expected;
    for (CoreNode* n = leaf->gadgets.Child(); n; n = n->Next()) {
      auto* g = static_cast<AgeGadget*>(n);
      placed.emplace_back(g->x, g->y);
      EXPECT_EQ(g->owner, leaf);
    }
    for (POINT p : c.placed) expected.emplace_back(p.x, p.y);
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(leaf->contentHeight, c.contentHeight);
    EXPECT_TRUE(leaf->hasContent);
    EXPECT_TRUE(leaf->expanded);
    EXPECT_FALSE(leaf->plain);
  }
}

TEST_F(AgeSectionTest, AGroupWithoutElementsKeepsItsLeafAsItWas) {
  auto* leaf = new AgeSectionLeaf;
  leaf->contentWidth = 520;
  // With nothing to lay out, layoutGroup leaves all the flags alone, in contrast to RowLayout,
  // where the leaf stops being plain and becomes expanded.
  layoutGroup(new AgeNode("empty"), leaf);
  EXPECT_TRUE(leaf->plain);
  EXPECT_FALSE(leaf->hasContent);
  EXPECT_EQ(leaf->contentHeight, 0);
  EXPECT_EQ(leaf->gadgets.Child(), nullptr);
}

TEST_F(AgeSectionTest, TheBuilderMakesSectionPanelAndGroupLeaves) {
  auto* v = new AgeNode("view");
  auto* a = new AgeNode("A");
  // The node's open state decides whether its leaf starts expanded; B is left closed for
  // comparison.
  a->setOpen(true);
  v->add(a);
  a->add(new AgeNode("A1"));  // a sub-section without groups
  auto* g = new AgeNode("G");
  a->groups.add(g);
  g->add(new SizedNode("e", 100, 20, &log));
  g->groups.add(new AgeNode("tmpGroup"));  // a deferral given inside the group
  v->add(new AgeNode("B"));
  left->buildTree(left->root, v->Child());

  AgeSectionLeaf* la = sectionLeaf(0);
  EXPECT_STREQ(la->Name(), "A");
  EXPECT_EQ(la->section(), a);
  EXPECT_EQ(la->rootNode, v);
  EXPECT_EQ(la->tree, left);
  EXPECT_TRUE(la->expanded);
  // 8 is the margin of 4 above and below with nothing between. The builder adds it on top of what
  // layoutGroup reports, so G with its 20-pixel element comes to 28.
  EXPECT_EQ(la->contentHeight, 8);
  EXPECT_FALSE(la->hasContent);
  ASSERT_NE(la->twin, nullptr);
  EXPECT_EQ(la->twin->tree, right);
  EXPECT_EQ(la->twin->rootNode, nullptr);
  EXPECT_EQ(la->twin->contentWidth, 520);
  EXPECT_EQ(la->twin->contentHeight, 8);
  auto* sub = static_cast<AgeSectionLeaf*>(la->Child());
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->Name(), "A1");
  EXPECT_EQ(sub->rootNode, v);  // found through the parents
  // Without groups there is no panel to show, so the builder makes no twin, and a leaf without a
  // twin is not active.
  EXPECT_EQ(sub->twin, nullptr);
  EXPECT_FALSE(sub->isActive());

  auto* gl = static_cast<AgeSectionLeaf*>(la->twin->Child());
  ASSERT_NE(gl, nullptr);
  EXPECT_STREQ(gl->Name(), "G");
  EXPECT_EQ(gl->section(), a);  // the section, not the group
  EXPECT_EQ(gl->tree, right);
  EXPECT_EQ(gl->contentHeight, 20 + 8);
  // The group nested in G becomes G's next sibling in the panel, not its child, and has only the
  // margins as its height.
  auto* tmp = static_cast<AgeSectionLeaf*>(gl->Next());
  ASSERT_NE(tmp, nullptr);
  EXPECT_STREQ(tmp->Name(), "tmpGroup");
  EXPECT_EQ(tmp->contentHeight, 8);

  AgeSectionLeaf* lb = sectionLeaf(1);
  EXPECT_FALSE(lb->expanded);
  EXPECT_EQ(lb->twin, nullptr);
  EXPECT_FALSE(lb->isActive());
}

TEST_F(AgeSectionTest, OpeningASectionShowsItsGroupsOnTheRight) {
  view({{100, 20}});
  sectionLeaf(0)->labelClick(left, 0, 0);
  EXPECT_EQ(currentTopGadget, sectionLeaf(0));
  // The right tree shows the twin's own leaves rather than copies, so both roots point at the same
  // first child.
  EXPECT_EQ(right->root->Child(), sectionLeaf(0)->twin->Child());
  EXPECT_TRUE(sectionLeaf(0)->isHighlighted());
  EXPECT_FALSE(sectionLeaf(1)->isHighlighted());
  // Opening another section moves the highlight; at most one section has it.
  sectionLeaf(1)->labelClick(left, 0, 0);
  EXPECT_TRUE(sectionLeaf(1)->isHighlighted());
  EXPECT_FALSE(sectionLeaf(0)->isHighlighted());
  EXPECT_TRUE(wire.writtenBytes().empty());  // nothing deferred, nothing asked
}

TEST_F(AgeSectionTest, OpeningInvalidatesTheSectionTreeOnlyForAClick) {
  view({{100, 20}});
  RECT update{};
  // Clears what the setup left pending, so that an update found later can only come from
  // labelClick.
  ValidateRect(left->hWnd, nullptr);
  // A null tree stands for opening from the program: the section opens, but the left tree is not
  // repainted.
  sectionLeaf(0)->labelClick(nullptr, 0, 0);
  EXPECT_FALSE(GetUpdateRect(left->hWnd, &update, FALSE));
  sectionLeaf(0)->labelClick(left, 0, 0);
  EXPECT_TRUE(GetUpdateRect(left->hWnd, &update, FALSE));
}

// A press at an offset from the gadget's drawn corner, and whether the gadget should get it.
struct Press {
  const char* name;
  int dx, dy;
  bool hits;
};

TEST_F(AgeSectionTest, HitRulesOfAPanel) {
  // Together these fix the limits for a gadget of 100 by 20: x from 1 to 95, as the last 4 columns
  // do not count, and y from 2 to 19.
  const Press kPresses[] = {
      {"left edge", 0, 5, false},  {"right edge less 4", 96, 5, false},  {"top rows", 10, 1, false},
      {"just inside", 1, 2, true}, {"last column inside", 95, 19, true}, {"bottom edge", 10, 20, false},
  };
  view({{100, 20}, {100, 20}});
  sectionLeaf(0)->openSection(true);
  paintAll(right);
  RecordingGadget* second = gadget(shownGroup(), 1);
  for (const Press& p : kPresses) {
    SCOPED_TRACE(p.name);
    log.clear();
    // Focus and log carry over from one press to the next, so both are reset before each case.
    right->focusedGadget = nullptr;
    press(second, p.dx, p.dy);
    if (p.hits) {
      // The gadget gets x relative to the content, not to itself: g1 starts at 100 + 4 = 104, so
      // dx = 1 arrives as 105.
      EXPECT_EQ(log,
                (Log{"press g1 " + std::to_string(104 + p.dx) + " " + std::to_string(p.dy) + " down", "commit g1"}));
      EXPECT_EQ(right->focusedGadget, second);
    } else {
      // The empty log also shows that the neighbour g0 did not get the press instead.
      EXPECT_EQ(log, Log{});
      EXPECT_EQ(right->focusedGadget, nullptr);
    }
  }
}

TEST_F(AgeSectionTest, ACapturedGadgetGetsTheDragsUntilTheRelease) {
  view({{100, 20}, {100, 20}});
  sectionLeaf(0)->openSection(true);
  paintAll(right);
  RecordingGadget* second = gadget(shownGroup(), 1);
  // A press answered with 2 makes the tree capture the mouse for this gadget.
  second->pressResult = 2;
  press(second, 10, 5);
  EXPECT_EQ(right->capturedGadget, second);
  EXPECT_EQ(GetCapture(), right->hWnd);
  const RectArea& panel = shownGroup()->contentRect;
  SendMessageA(right->hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(panel.left + 300, panel.top + 7));
  // A point 20 pixels left of the panel: x can be negative, and the mask keeps it to the low word
  // as a signed 16-bit value.
  SendMessageA(right->hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((panel.left - 20) & 0xFFFF, panel.top + 7));
  press(second, 10, 5, false);  // ends the capture and goes no further
  EXPECT_EQ(right->capturedGadget, nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  SendMessageA(right->hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(panel.left + 50, panel.top + 7));
  // Drags are reported relative to the gadget's x, unlike presses: 300 - 104 = 196 and -20 - 104 =
  // -124. The release that ended the capture and the move after it leave no entry.
  EXPECT_EQ(log, (Log{"press g1 114 5 down", "commit g1", "drag g1 196 7", "drag g1 -124 7"}));
  press(second, 10, 5, false);  // a release without capture reaches the gadget
  EXPECT_EQ(log.back(), "press g1 114 5 up");
}

TEST_F(AgeSectionTest, OnlyGadgetsInTheUpdateAreDrawn) {
  std::vector<Size> rows(8, Size{600, 20});  // one per row: drawn tops 4 + 4, 4 + 28, ...
  view(rows);
  sectionLeaf(0)->openSection(true);
  paintAll(right);
  // The full paint above has already listed all eight gadgets.
  RecordingGadget::drawn.clear();
  const RectArea& panel = shownGroup()->contentRect;
  // Drawn rows lie at panel top + 8 + 24 i, 20 high: this cuts rows 1 and 3 and holds row 2.
  RECT part{0, panel.top + 40, 500, panel.top + 81};
  InvalidateRect(right->hWnd, &part, TRUE);
  UpdateWindow(right->hWnd);
  // Relative to the panel's top the update covers 40 to 81. Row 0 ends at 28 and row 4 begins at
  // 104, so both stay out; row 3 begins at 80 and is drawn for a single line of pixels.
  EXPECT_EQ(RecordingGadget::drawn, (Log{"g1", "g2", "g3"}));
}

TEST_F(AgeSectionTest, InvalidateMarksTheGadgetsPlace) {
  view({{100, 20}, {120, 30}});
  sectionLeaf(0)->openSection(true);
  paintAll(right);
  RecordingGadget* g = gadget(shownGroup(), 1);
  ValidateRect(right->hWnd, nullptr);
  g->invalidate();
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(right->hWnd, &update, FALSE));
  const RectArea& panel = shownGroup()->contentRect;
  // Where the panel draws it, 4 pixels in, with the frame's last column and row.
  EXPECT_EQ(RectArea(update.left, update.top, update.right, update.bottom),
            RectArea(panel.left + 108, panel.top + 4, panel.left + 229, panel.top + 35));
}

TEST_F(AgeSectionTest, ADeferredSectionIsFetchedWhenOpenedAndDropsItsOldGadgets) {
  AgeNode* v = view({{100, 20}});
  AgeNode* a = static_cast<AgeNode*>(v->Child());
  sectionLeaf(0)->openSection(true);
  paintAll(right);
  RecordingGadget* old = gadget(shownGroup(), 0);
  press(old, 5, 5);
  ASSERT_EQ(right->focusedGadget, old);

  a->requestId = 44;
  age::group(wire, "Fetched");
  age::label(wire, "new");
  wire.putInts({AGE_GROUP_END, AGE_END});
  sectionLeaf(0)->openSection(true);
  EXPECT_EQ(wire.writtenInts(), (std::vector<int>{AGE_FETCH_GROUPS, 44}));
  EXPECT_EQ(wire.unread(), 0u);
  EXPECT_EQ(right->focusedGadget, nullptr);
  EXPECT_EQ(old->owner, nullptr);
  ASSERT_NE(shownGroup(), nullptr);
  EXPECT_STREQ(shownGroup()->Name(), "Fetched");
  EXPECT_EQ(shownGroup()->section(), a);
  EXPECT_EQ(shownGroup()->Next(), nullptr);
  EXPECT_STREQ(a->groups.Child()->Name(), "Fetched");
  EXPECT_EQ(a->groups.Child()->Next(), nullptr);
  // The fetched label's gadget is the plug-in's own, not a recording one.
  EXPECT_EQ(static_cast<AgeGadget*>(shownGroup()->gadgets.Child())->owner, shownGroup());

  // A reply without groups leaves the section with nothing to show.
  wire.putInt(AGE_END);
  sectionLeaf(0)->openSection(true);
  EXPECT_EQ(right->root->Child(), nullptr);
  EXPECT_FALSE(sectionLeaf(0)->isActive());
  sectionLeaf(0)->openSection(true);  // inactive now: asks for nothing more
  EXPECT_EQ(wire.writtenInts().size(), 4u);
}

// The plug-in's popup editor over a gadget of this program.
class AgePopupTest : public AgeSectionTest {
 protected:
  void SetUp() override {
    // The base fixture comes first: it makes the trees and the service that the view and the popup
    // need.
    AgeSectionTest::SetUp();
    view({{100, 20}});
    sectionLeaf(0)->openSection(true);
    target.gadget = gadget(shownGroup(), 0);
  }
  // Opens the editor for a value over the target gadget and returns the popup's window, or null if
  // the plug-in could not be made. The target and the request are members, so the pointers handed
  // to the popup stay valid for the whole test.
  HWND open(AgeValue* value) {
    target.value = value;
    target.screenRect = RectArea(300, 200, 420, 222);
    request = AgeWindowRequest{"AgeWindowPopup", service, &target};
    auto* popup = static_cast<atxService*>(modMgr.Alloc("AgeWindowPopup"));
    EXPECT_NE(popup, nullptr);
    if (!popup) return nullptr;
    popup->open(&wire, &request);
    return GetParent(GetParent(GetFocus()));  // the box's inner control has the focus
  }
  ComboBox* box(HWND popup) {
    HWND control = GetFocus();
    (void)popup;
    // The focus is on the combo box's inner control, so the box is the window object of its
    // parent.
    return static_cast<ComboBox*>(UIWindow::fromHandle(GetParent(control)));
  }
  // Another window takes the activation.
  void leave() {
    UIWindow* other = new UIWindow(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
    other->setFrame(RectArea(600, 0, 700, 100));
    other->createWindow("DUIGenWin", "elsewhere", nullptr);
    // Activating another window takes the activation from the popup, and the pump lets the
    // resulting messages run before the caller checks anything.
    SetActiveWindow(other->hWnd);
    KitTestPump();
  }

  AgePopupTarget target;
  AgeWindowRequest request{};
};

TEST_F(AgePopupTest, EnterCommitsTheTypedText) {
  AgeValueInt value(service, 3);
  value.maximum = 100;
  value.value = 5;
  ConsoleCapture console;
  HWND popup = open(&value);
  ASSERT_NE(popup, nullptr);
  RECT placed{};
  GetWindowRect(popup, &placed);
  EXPECT_EQ(RectArea(placed.left, placed.top, placed.right, placed.bottom), target.screenRect);
  ComboBox* combo = box(popup);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->frame, RectArea(2, 2, 118, 20));
  // A number is one text, with no list behind an arrow.
  EXPECT_EQ(combo->getOptionCount(), 0);
  char shown[16] = "";
  SendMessageA(combo->control(), WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
  EXPECT_STREQ(shown, "5");
  log.clear();
  KitTestType("42");
  KitTestKey(VK_RETURN, '\r');
  KitTestPump();
  EXPECT_EQ(value.value, 42);
  EXPECT_EQ(log, Log{"commit g0"});
  EXPECT_FALSE(IsWindow(popup));
  const std::string P = "ageWinPopup: ";
  EXPECT_EQ(
      console.text().substr(
          0, std::string(P + "creating popup for prop int\n" + P + "INIT!!!\n" + P + "generating 1 items\n").size()),
      P + "creating popup for prop int\n" + P + "INIT!!!\n" + P + "generating 1 items\n");
}

TEST_F(AgePopupTest, LeavingCommitsWhatTheBoxHolds) {
  AgeValueShort value(service, 3);
  value.value = 5;
  ConsoleCapture console;
  HWND popup = open(&value);
  ASSERT_NE(popup, nullptr);
  log.clear();
  leave();
  EXPECT_EQ(log, Log{"commit g0"});  // unchanged text, sent again
  EXPECT_EQ(value.value, 5);
  EXPECT_FALSE(IsWindow(popup));
  // The editor has no name to print for a short, yet it still reads and commits the value.
  EXPECT_NE(console.text().find("creating popup for prop unknown!!\n"), std::string::npos);
  EXPECT_NE(console.text().find("got window text = 5\n"), std::string::npos);
}

TEST_F(AgePopupTest, AnOptionValueListsItsOptions) {
  AgeValueOption value(service, 3);
  value.addOption(const_cast<char*>("Low"), 10);
  value.addOption(const_cast<char*>("Mid"), 20);
  value.addOption(const_cast<char*>("High"), 30);
  // The value and the index have to agree: 20 is option 1. The box takes its initial selection
  // from here.
  value.currentValue = 20;
  value.selectedIndex = 1;
  HWND popup = open(&value);
  ASSERT_NE(popup, nullptr);
  ComboBox* combo = box(popup);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->getOptionCount(), 3);
  EXPECT_EQ(combo->getSelected(), 1);
  // Moves the selection from Mid to High, index 1 to 2, without committing it yet.
  KitTestKey(VK_DOWN, 0);
  KitTestPump();
  log.clear();
  // Capturing starts only now, so the text holds just what leaving the popup prints.
  ConsoleCapture console;
  leave();
  EXPECT_NE(console.text().find("got window text = High\n"), std::string::npos);
  EXPECT_EQ(value.getSelected(), 2);
  EXPECT_EQ(value.getOptionValue(), 30);
  EXPECT_EQ(log, Log{"commit g0"});  // the deactivation that closing brings commits nothing more
}

TEST_F(AgePopupTest, APopupOverADroppedGadgetCommitsNothing) {
  AgeValueInt value(service, 3);
  value.value = 5;
  HWND popup = open(&value);
  ASSERT_NE(popup, nullptr);
  target.gadget->owner = nullptr;  // as a fetch of its section leaves it
  KitTestType("9");
  KitTestKey(VK_RETURN, '\r');
  KitTestPump();
  // Enter still closes the popup, but with no owner on the gadget the typed 9 never reaches the
  // value.
  EXPECT_EQ(value.value, 5);
  EXPECT_EQ(log.size(), 0u);
  EXPECT_FALSE(IsWindow(popup));
}

}  // namespace
