// Windows remember their place: a node list and its view open where the user left them the
// last time (kept in window-places.json), moved onto the screen when that place is off it,
// and a further instance opens offset from the first.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/frames/ageplace.h"
#include "tweakdock/age/frames/ageplaces.h"
#include "tweakdock/age/frames/agewindownodes.h"

namespace {

using namespace gadgets;
using Json = nlohmann::json;

// The colour expected in the middle of the split bar. A COLORREF holds blue, green, red from the
// high byte down, so this is red 0x43, green 0x7B, blue 0xCD.
const COLORREF kSplit = 0xCD7B43;

// Rectangles are compared as text, so a failed check prints the coordinates of both.
std::string edges(const RectArea& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The outer rectangle of the window, frame included, in screen coordinates.
RectArea onScreen(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return RectArea(r.left, r.top, r.right, r.bottom);
}

// Each test starts without a memory file. Closing the windows writes their places, so tests call
// TearDown() themselves to end one game and then open() to start the next; gtest calls TearDown()
// once more at the end.
class PlacesTest : public EditViewTest {
 protected:
  void SetUp() override {
    EditViewTest::SetUp();
    // Removing a file that does not exist only returns false, so a first run passes here too.
    std::filesystem::remove(agePlacesPath());
  }
  void open() {
    // "levels" and "Car" are the keys under which the places are stored, so the tests that write
    // the memory directly have to use the same names.
    ASSERT_NO_FATAL_FAILURE(
        openListedView("levels", "Car", oneGroup([](WireClient& c) { intEditor(c, "Length", 1, 4, 0, 10, 250); })));
  }
  AgeNodesFrame* list() const { return editor()->editor()->nodeList; }
  // The user moves and sizes both windows, then the game ends, which closes them.
  void leaveAt(const RectArea& listPlace, const RectArea& viewPlace, int rightWidth) {
    // MoveWindow takes a width and a height, not the right and bottom edges.
    MoveWindow(list()->hWnd, listPlace.left, listPlace.top, listPlace.width(), listPlace.height(), TRUE);
    MoveWindow(view->hWnd, viewPlace.left, viewPlace.top, viewPlace.width(), viewPlace.height(), TRUE);
    settle();
    right->sizeWindow(rightWidth, 0, 0);  // the split bar, dragged
    // Lays the view out again for the new panel width, before the close stores it.
    view->resizeChildren();
    settle();
    TearDown();
  }
  // The split bar is drawn where the view's layout puts it, at the place it opened.
  void expectSplitBarShown() {
    settle();
    RectArea bar = onScreen(right->hWnd);
    // Half the bar's width and one more pixel to the left of the right panel lands inside the bar.
    // The point is a screen position and must be converted, since the pixel is read in client
    // coordinates.
    POINT inView{bar.left - HorzSplitBar::kWidth / 2 - 1, bar.top + 20};
    ScreenToClient(view->hWnd, &inView);
    EXPECT_EQ(KitTestClientPixel(view->hWnd, inView.x, inView.y), kSplit);
  }
  RECT area() const { return ageWorkArea(); }
};

TEST_F(PlacesTest, BothWindowsOpenWhereTheUserLeftThem) {
  ASSERT_NO_FATAL_FAILURE(open());
  const RectArea listPlace(40, 60, 340, 560);
  const RectArea viewPlace(360, 80, 1060, 580);
  leaveAt(listPlace, viewPlace, 420);

  // With false as the last argument a broken file gives a discarded value here instead of an
  // exception.
  Json memory = Json::parse(readWholeFile(agePlacesPath()), nullptr, false);
  EXPECT_EQ(memory["version"], 1) << memory.dump();
  EXPECT_EQ(memory["lists"]["levels"]["nodes"], Json({40, 60, 340, 560})) << memory.dump();
  EXPECT_EQ(memory["lists"]["levels"]["views"]["Car"]["frame"], Json({360, 80, 1060, 580})) << memory.dump();
  EXPECT_EQ(memory["lists"]["levels"]["views"]["Car"]["right"], 420) << memory.dump();

  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(edges(onScreen(list()->hWnd)), edges(listPlace));
  EXPECT_EQ(edges(onScreen(view->hWnd)), edges(viewPlace)) << "the user's width, not widened for the panel";
  EXPECT_EQ(right->frame.width(), 420) << "the split bar where the user left it";
  expectSplitBarShown();
}

TEST_F(PlacesTest, APlaceOffTheScreenIsMovedOntoIt) {
  const RECT work = area();
  struct Case {
    const char* what;
    RectArea left;
    RectArea opened;
  } cases[] = {
      {"past the right and the foot", RectArea(work.right + 100, work.bottom + 50, work.right + 900, work.bottom + 550),
       RectArea(work.right - 800, work.bottom - 500, work.right, work.bottom)},
      {"above and left", RectArea(-900, -700, -100, -200),
       RectArea(work.left, work.top, work.left + 800, work.top + 500)},
      {"larger than the screen", RectArea(-10, -10, work.right + 500, work.bottom + 500),
       RectArea(work.left, work.top, work.right, work.bottom)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The memory is written directly and anew for each case, since closing the view stores a place
    // as well. A view 800 by 500 keeps its size when it is moved; only the last case is cut to the
    // work area.
    ASSERT_TRUE(ageRememberView("levels", "Car", c.left, 500));
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(edges(onScreen(view->hWnd)), edges(c.opened));
    expectSplitBarShown();
    TearDown();
  }
}

TEST_F(PlacesTest, AMemoryOfAnotherVersionOrBrokenIsIgnored) {
  ASSERT_NO_FATAL_FAILURE(open());
  // With no memory file this is the default place, which every ignored memory has to lead back to.
  const RectArea usual = onScreen(view->hWnd);
  TearDown();
  const std::string places =
      R"({"nodes": [40, 60, 340, 560], "views": {"Car": {"frame": [360, 80, 1060, 580], "right": 300}}})";
  const char* memories[] = {
      R"({"version": 2, "lists": {"levels": )",
      R"({"lists": {"levels": )",
  };
  for (const char* memory : memories) {
    SCOPED_TRACE(memory);
    // The pieces join into one whole document: the beginning opens the lists, places is the entry
    // for "levels", and the two braces close both levels. Only the version is wrong or absent, so
    // the stored 360, 80 must not be used.
    writeWholeFile(agePlacesPath(), std::string(memory) + places + "}}");
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(edges(onScreen(view->hWnd)), edges(usual));
    TearDown();
  }
  writeWholeFile(agePlacesPath(), "{\"version\": 1, \"lists\": ");
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(edges(onScreen(view->hWnd)), edges(usual)) << "a file cut short";
}

// A second game showing the same list opens its windows offset from the remembered place,
// and leaves the memory as the first instance had it.
TEST_F(PlacesTest, ASecondInstanceOpensOffsetAndDoesNotMoveTheMemory) {
  ASSERT_TRUE(ageRememberView("levels", "Car", RectArea(300, 100, 1000, 600), 500));
  ASSERT_TRUE(ageRememberList("levels", RectArea(20, 100, 300, 600)));
  ASSERT_NO_FATAL_FAILURE(open());
  AgeViewFrame* firstView = frame();
  AgeNodesFrame* firstList = list();
  // open() sets up a new game in the same members. Moving the first one out keeps it running
  // beside the second, so two instances show the list at once.
  std::unique_ptr<WireClient> firstGame = std::move(game);
  int firstServices = servicesBefore;
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(edges(onScreen(view->hWnd)), edges(RectArea(300 + kInstanceOffset, 100 + kInstanceOffset,
                                                        1000 + kInstanceOffset, 600 + kInstanceOffset)));
  EXPECT_EQ(edges(onScreen(list()->hWnd)),
            edges(RectArea(20 + kInstanceOffset, 100 + kInstanceOffset, 300 + kInstanceOffset, 600 + kInstanceOffset)));
  EXPECT_EQ(edges(onScreen(firstView->hWnd)), edges(RectArea(300, 100, 1000, 600)));
  EXPECT_EQ(edges(onScreen(firstList->hWnd)), edges(RectArea(20, 100, 300, 600)));
  // Closes the second game's windows at their offset place; the memory read next must still hold
  // the first's, or each further instance would shift it by another offset.
  TearDown();  // the second game ends
  RectArea remembered;
  int rightWidth = 0;
  ASSERT_TRUE(ageRememberedView("levels", "Car", remembered, rightWidth));
  EXPECT_EQ(edges(remembered), edges(RectArea(300, 100, 1000, 600)));
  ASSERT_TRUE(ageRememberedList("levels", remembered));
  EXPECT_EQ(edges(remembered), edges(RectArea(20, 100, 300, 600)));
  // The first game goes back into the fixture's members, so the TearDown() that gtest calls ends
  // that one.
  game = std::move(firstGame);
  servicesBefore = firstServices;
  view = firstView;
}

}  // namespace
