// Search: Ctrl+F in a node list of a thousand entries and in a view; what is shown, what
// Enter opens, and Escape giving everything back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/loop.h"
#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/edit/agesearch.h"
#include "tweakdock/age/frames/agewindownodes.h"

namespace {

using namespace gadgets;

// Every group brings its own entry and nine children, so the list holds 100 * (1 + 9) = 1000
// entries.
constexpr int kGroups = 100;
constexpr int kChildren = 9;  // one of them a wheel: 100 + 900 entries

int groupId(int n) { return 1000 + n; }
// Children get ids 0 to 998 and groups 1000 to 1099, so no id occurs twice as long as kChildren
// stays at ten or less and kGroups at a hundred or less. Child 4 of group 10 is 104.
int childId(int n, int m) { return n * 10 + m; }
// Child 4 of each group is the wheel. The items' names hold no "wheel", so a search for a wheel
// can't match them.
std::string childName(int n, int m) {
  return m == 4 ? "Wheel " + std::to_string(n) : "Item " + std::to_string(n) + "-" + std::to_string(m);
}

class SearchTest : public EditViewTest {
 protected:
  // Leaves `list` pointing at the new list window. Its fatal checks return from this helper alone,
  // so a test has to call it inside ASSERT_NO_FATAL_FAILURE to stop as well.
  void sendBigList() {
    ASSERT_NO_FATAL_FAILURE(connectGame());
    // Taken before anything is sent: a node of this name may already be there, and the wait below
    // ends when the lookup gives a different pointer.
    Node* before = nodeMgr.findNode("AgeWindowNodes", nullptr);
    game->putInt(AGE_NODELIST).putString("parts");
    for (int n = 0; n < kGroups; ++n) {
      // A group's record stays open while its children are written, which is what nests them. Each
      // child closes with its own AGE_END, then the group with another, and a last one ends the
      // list.
      game->putInt(AGE_NODE).putInt(groupId(n)).putString("Group " + std::to_string(n)).putInt(0);
      for (int m = 0; m < kChildren; ++m)
        game->putInt(AGE_NODE).putInt(childId(n, m)).putString(childName(n, m)).putInt(0).putInt(AGE_END);
      game->putInt(AGE_END);
    }
    game->putInt(AGE_END).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("AgeWindowNodes", nullptr) != before; }));
    list = static_cast<AgeNodesFrame*>(nodeMgr.findNode("AgeWindowNodes", nullptr));
    settle();
  }
  treeViewGadget* listTree() const { return list->nodeTree; }
  int verticalMaximum(HWND tree) const {
    int minimum = 0, maximum = 0;
    GetScrollRange(tree, SB_VERT, &minimum, &maximum);
    return maximum;
  }
  // The labels shown, top to bottom.
  static void shown(const treeviewleaf* first, std::vector<std::string>& into) {
    // Walks siblings and puts a parent before its children. A hidden leaf is skipped with all that
    // lies under it, and the children of a closed leaf are left out even when they aren't hidden
    // themselves.
    for (const treeviewleaf* l = first; l; l = l->nextLeaf()) {
      if (l->hidden) continue;
      into.push_back(l->Name());
      if (l->expanded) shown(l->firstChild(), into);
    }
  }
  std::vector<std::string> shownIn(treeViewGadget* tree) {
    std::vector<std::string> names;
    shown(tree->root->firstChild(), names);
    return names;
  }
  // Each typed key searches again and repaints; all of them are handled before the test looks.
  void type(const char* text) {
    KitTestType(text);
    ASSERT_TRUE(pumpUntil(app, [] { return kitloop::dispatchPending() == 0; }));
    settle();
  }

  // Null until sendBigList() has succeeded; listTree() reads through it without a check.
  AgeNodesFrame* list = nullptr;
};

TEST_F(SearchTest, ANodeListOfAThousandEntriesShowsTheMatchesWithTheirParents) {
  ASSERT_NO_FATAL_FAILURE(sendBigList());
  treeViewGadget* tree = listTree();
  // Children count only under expanded parents, so a full 1000 also shows that all the groups
  // stand open.
  ASSERT_EQ(shownIn(tree).size(), 1000u);
  int fullRange = verticalMaximum(tree->hWnd);
  ASSERT_GT(fullRange, 0);

  ctrl('F');
  HWND field = GetFocus();
  ASSERT_NE(field, nullptr);
  // The focused field lies two levels below the bar that is placed in the tree.
  HWND bar = GetParent(GetParent(field));
  ASSERT_EQ(GetParent(bar), tree->hWnd) << "the box lies in the tree";
  RECT placed{};
  GetWindowRect(bar, &placed);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates, so the tree's client origin is converted to them
  // before the two are compared.
  ClientToScreen(tree->hWnd, &origin);
  EXPECT_EQ(placed.top, origin.y) << "along the top";
  EXPECT_EQ(placed.bottom - placed.top, tree->topMargin);
  EXPECT_EQ(shownIn(tree).size(), 1000u) << "an empty text hides nothing";

  type("wheel 1");
  std::vector<std::string> expected;
  for (int n = 0; n < kGroups; ++n) {
    std::string wheel = "Wheel " + std::to_string(n);
    // The prefix fits 1 and 10 to 19, eleven wheels; with a parent row for each that makes 22
    // rows.
    if (wheel.rfind("Wheel 1", 0) != 0) continue;
    expected.push_back("Group " + std::to_string(n));
    expected.push_back(wheel);
  }
  ASSERT_EQ(expected.size(), 22u);
  EXPECT_EQ(shownIn(tree), expected);
  // The range shrinks to the rows left: 22 rows of 16 pixels are 352, plus the margin the box
  // takes, less the visible height, and 0 when everything fits.
  EXPECT_EQ(verticalMaximum(tree->hWnd), std::max(0, 22 * 16 + tree->topMargin - tree->frame.height()));

  // Rows are where they are drawn: the fourth row below the box is Wheel 10.
  KitTestClick(tree->hWnd, 16 + 34, tree->topMargin + 16 * 3 + 8);
  settle();
  TcpStream::flushAll();
  // The rows run Group 1, Wheel 1, Group 10, Wheel 10, so the fourth one asks for id 10 * 10 + 4 =
  // 104.
  EXPECT_EQ(words(2), (std::vector<int>{AGE_GENAGE, childId(10, 4)}));

  ctrl('F');  // back into the box, which keeps its text
  key(VK_RETURN);
  TcpStream::flushAll();
  // Group 1 is the top row but is there only as a parent; Enter asks for Wheel 1, id 14.
  EXPECT_EQ(words(2), (std::vector<int>{AGE_GENAGE, childId(1, 4)})) << "the first match, not its parent";
  EXPECT_EQ(shownIn(tree), expected) << "Enter leaves the search as it is";

  key(VK_ESCAPE);
  EXPECT_NE(list->hWnd, nullptr) << "Escape in the box does not close the list";
  EXPECT_FALSE(list->search->isOpen());
  EXPECT_EQ(tree->topMargin, 0);
  EXPECT_EQ(shownIn(tree).size(), 1000u);
  EXPECT_EQ(verticalMaximum(tree->hWnd), fullRange);
  TcpStream::flushAll();
  EXPECT_TRUE(quiet());
}

// Car (closed) has the group General and the sub-section Wheels with Tyres and Rims; Body
// has Shape.
void carView(WireClient& c) {
  c.putInt(AGE_SECTION).putInt(0).putString("Car");
  c.putInt(AGE_GROUP).putString("General");
  intEditor(c, "Mass", 1, 5, 0, 10, 300);
  c.putInt(AGE_GROUP_END);
  // Sent before Car's AGE_SECTION_END, so Wheels becomes a child of Car. The tests reach it as
  // Car's first child in the left tree, where groups don't appear.
  c.putInt(AGE_SECTION).putInt(0).putString("Wheels");
  c.putInt(AGE_GROUP).putString("Tyres");
  intEditor(c, "Grip", 2, 5, 0, 10, 250);
  intEditor(c, "Width", 3, 5, 0, 10, 250);
  c.putInt(AGE_GROUP_END);
  c.putInt(AGE_GROUP).putString("Rims");
  intEditor(c, "Size", 4, 5, 0, 10, 300);
  c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
  c.putInt(AGE_SECTION_END);
  c.putInt(AGE_SECTION).putInt(0).putString("Body");
  c.putInt(AGE_GROUP).putString("Shape");
  intEditor(c, "Length", 5, 5, 0, 10, 300);
  c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
}

TEST_F(SearchTest, AViewShowsTheSectionsAndGroupsOfMatchingElementsAndMarksThem) {
  openRecords(carView);
  auto* car = static_cast<AgeSectionLeaf*>(left()->root->firstChild());
  auto* wheels = static_cast<AgeSectionLeaf*>(car->firstChild());
  ASSERT_FALSE(car->expanded);
  ctrl('F');
  // Typed in capitals to show that case doesn't count; the element is called "Grip".
  type("GRIP");
  EXPECT_EQ(shownIn(left()), (std::vector<std::string>{"Car", "Wheels"})) << "Car opens to show what matched";
  EXPECT_TRUE(leaf->hidden) << "Car's own group General has nothing that matches";
  EXPECT_EQ(pixel(POINT{40, 8}), pixel(POINT{40, 40})) << "so the right tree shows nothing";

  key(VK_RETURN);
  // The right tree's root holds the groups of the open section's twin, so comparing first children
  // tells which section is open. It is fatal because the lines below cast and follow this chain.
  ASSERT_EQ(right->root->Child(), wheels->twin->Child()) << "Enter opened Wheels, not its parent Car";
  leaf = static_cast<AgeSectionLeaf*>(right->root->Child());  // Tyres
  auto* rims = static_cast<AgeSectionLeaf*>(leaf->Next());
  EXPECT_EQ(shownIn(right), (std::vector<std::string>{"Tyres"}));
  EXPECT_TRUE(rims->hidden);
  AgeGadget* grip = gadget(0);
  AgeGadget* width = gadget(1);
  EXPECT_TRUE(grip->highlighted);
  EXPECT_FALSE(width->highlighted);
  EXPECT_EQ(pixel(on(grip, 0, 0)), RGB(255, 255, 0)) << "the match is marked";
  EXPECT_NE(pixel(on(width, 0, 0)), RGB(255, 255, 0));
  EXPECT_TRUE(quiet()) << "searching sends nothing";

  key(VK_ESCAPE);
  EXPECT_NE(view->hWnd, nullptr) << "Escape in the box does not close the view";
  EXPECT_FALSE(car->expanded) << "Car closes again";
  EXPECT_EQ(shownIn(left()), (std::vector<std::string>{"Car", "Body"}));
  // `rims` and `grip` were taken during the search, so closing it has to keep the same leaves and
  // gadgets and just reset their state.
  EXPECT_FALSE(rims->hidden);
  EXPECT_FALSE(grip->highlighted);
  EXPECT_NE(pixel(on(grip, 0, 0)), RGB(255, 255, 0));
  EXPECT_EQ(left()->topMargin, 0);
}

TEST_F(SearchTest, ASectionMatchedByItsNameShowsAllItsGroups) {
  openRecords(carView);
  ctrl('F');
  type("wheels");
  auto* car = static_cast<AgeSectionLeaf*>(left()->root->firstChild());
  auto* wheels = static_cast<AgeSectionLeaf*>(car->firstChild());
  key(VK_RETURN);
  ASSERT_EQ(right->root->Child(), wheels->twin->Child());
  EXPECT_EQ(shownIn(right), (std::vector<std::string>{"Tyres", "Rims"}));
  EXPECT_FALSE(gadget(0)->highlighted) << "no element's name matched";
  // Enter left the focus in the box, so this key is added to the text already there.
  type("x");  // "wheelsx": nothing matches any more
  EXPECT_TRUE(shownIn(left()).empty());
  key(VK_RETURN);
  // Wheels is still open from the earlier Enter.
  EXPECT_EQ(right->root->Child(), wheels->twin->Child()) << "Enter with no match opens nothing";
}

// Groups fetched while a search is open take part in it at once.
TEST_F(SearchTest, GroupsFetchedDuringASearchAreFilteredToo) {
  openRecords([](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(0).putString("Now");
    c.putInt(AGE_GROUP).putString("Here");
    intEditor(c, "Speed", 1, 5, 0, 10, 300);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
    // Later arrives without its groups; 45 is the number that comes back in the AGE_FETCH_GROUPS
    // request when the section is opened.
    c.putInt(AGE_SECTION).putInt(0).putString("Later").putInt(AGE_DEFERRED).putInt(45);
    c.putInt(AGE_SECTION_END).putInt(AGE_END);
  });
  ctrl('F');
  type("speed");
  EXPECT_EQ(shownIn(left()), (std::vector<std::string>{"Now"})) << "Later's groups are not known yet";

  // The row of Later is hidden; its fetch comes with opening it from the program.
  auto* later = static_cast<AgeSectionLeaf*>(left()->root->firstChild()->nextLeaf());
  // nextLeaf() steps to hidden leaves too, which is how Later is reached while the search leaves
  // it out.
  later->labelClick(left(), 0, 0);
  settle();
  TcpStream::flushAll();
  EXPECT_EQ(words(2), (std::vector<int>{AGE_FETCH_GROUPS, 45}));
  // The answer holds bare groups with no section around them, closed by a single AGE_END.
  game->putInt(AGE_GROUP).putString("Fast");
  intEditor(*game, "Top speed", 2, 5, 0, 10, 300);
  game->putInt(AGE_GROUP_END);
  game->putInt(AGE_GROUP).putString("Slow");
  intEditor(*game, "Crawl", 3, 5, 0, 10, 300);
  game->putInt(AGE_GROUP_END).putInt(AGE_END).send();
  ASSERT_TRUE(awaitGroups());
  // "Top speed" matches in the middle of its name, which brings Later back into the left tree and
  // keeps Fast; Slow has just "Crawl" and stays hidden.
  EXPECT_EQ(shownIn(left()), (std::vector<std::string>{"Now", "Later"}));
  EXPECT_EQ(shownIn(right), (std::vector<std::string>{"Fast"}));
  leaf = static_cast<AgeSectionLeaf*>(right->root->Child());
  EXPECT_TRUE(gadget(0)->highlighted);
}

}  // namespace
