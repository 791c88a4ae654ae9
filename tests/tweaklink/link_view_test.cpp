// Views on the real server: deferred sections built when opened, viewers fetched on a
// click, nested objects with views of their own, and objects that come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/ui/agegadgetviewer.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace linktest;
using tweaklink::Group;
using tweaklink::Groups;
using tweaklink::Section;
using tweaklink::View;

// Takes only the direct children, in sibling order. A null parent gives an empty list, so a
// missing leaf shows up as a failed comparison.
std::vector<std::string> labels(const treeviewleaf* parent) {
  std::vector<std::string> names;
  for (const treeviewleaf* l = parent ? parent->firstChild() : nullptr; l; l = l->nextLeaf())
    names.push_back(l->Name());
  return names;
}

class ViewTest : public LinkTest {
 protected:
  // Null while no such window is open. The frame is looked up anew on each call, since a test may
  // close it and have it come back as another one.
  AgeNodesFrame* nodeList() { return static_cast<AgeNodesFrame*>(nodeMgr.findNode("AgeWindowNodes", nullptr)); }
  AgeNodesFrame* awaitNodeList() {
    // The result of the wait is dropped: when the list never comes, the caller gets null and has
    // to check for it.
    pumpUntil(app, [&] { return nodeList() != nullptr; });
    settle();
    return nodeList();
  }
};

TEST_F(ViewTest, DeferredSectionIsBuiltFromCurrentValuesEachTimeItOpens) {
  int later = 5;
  int builds = 0;
  startGame([&](View& v) {
    v.section("Now", [&](Section& s) { s.group("Here", [&](Group& g) { g.label("nothing to see"); }); });
    v.deferredSection("Later", [&](Groups& gs) {
      ++builds;
      gs.group("Deferred", [&](Group& g) { g.intEditor("Later", &later, 0, 10, 250); });
    });
  });
  // The deferred section has its leaf already, though its builder has not run.
  EXPECT_EQ(labels(left->root), (std::vector<std::string>{"Now", "Later"}));
  game->with([&](tweaklink::Link&) { EXPECT_EQ(builds, 0) << "nothing built before the section opens"; });

  openSection(1);
  EXPECT_TRUE(until([&] { return builds == 1; }));
  ASSERT_TRUE(awaitGroups());
  // The groups are taken again after each build, so that the checks look at the newest editor and
  // not at one from an earlier opening.
  takeGroup(0);
  ASSERT_NE(gadget<AgeGadgetEditorInt>(), nullptr);
  EXPECT_STREQ(leaf->Name(), "Deferred");
  EXPECT_STREQ(gadget<AgeGadgetEditorInt>()->value()->getText(0), "5");

  // The new value reaches the view only through a second build, so the editor must show 9 where
  // the first one showed 5.
  game->with([&](tweaklink::Link&) { later = 9; });
  // Another section is opened in between, so that Later is opened afresh and its builder runs a
  // second time.
  openSection(0);
  openSection(1);
  EXPECT_TRUE(until([&] { return builds == 2; }));
  ASSERT_TRUE(awaitGroups());
  takeGroup(0);
  auto* editor = gadget<AgeGadgetEditorInt>();
  ASSERT_NE(editor, nullptr);
  EXPECT_STREQ(editor->value()->getText(0), "9");

  // The click only picks the editor and leaves its value alone; the key then takes one step down,
  // from 9 to 8.
  click(on(editor, 20, 10));
  key(VK_LEFT);
  EXPECT_TRUE(until([&] { return later == 8; })) << later;
  EXPECT_TRUE(game->errors().empty());
}

TEST_F(ViewTest, ViewersShowWhatTheGameHoldsWhenClicked) {
  int frames = 7;
  float frameTime = 16.5f;
  int particles = 100;
  startGame([&](View& v) {
    v.section("Stats", [&](Section& s) {
      s.group("Now", [&](Group& g) {
        g.intViewer("Frames", &frames);
        g.floatViewer("Frame ms", &frameTime);
        // The third viewer reads through a function instead of an address; it has to follow the
        // game's value just the same.
        g.intViewer("Particles", [&] { return particles; });
      });
    });
  });
  auto* framesViewer = gadget<AgeGadgetViewer>(0);
  auto* timeViewer = gadget<AgeGadgetViewer>(1);
  auto* particleViewer = gadget<AgeGadgetViewer>(2);
  ASSERT_NE(particleViewer, nullptr);
  EXPECT_STREQ(framesViewer->value->getText(0), "7");
  // A float is shown with four decimals, so 16.5 reads 16.5000.
  EXPECT_STREQ(timeViewer->value->getText(0), "16.5000");
  EXPECT_STREQ(particleViewer->value->getText(0), "100");

  game->with([&](tweaklink::Link&) {
    frames = 1234;
    frameTime = 8.25f;
    particles = 512;
  });
  for (AgeGadgetViewer* viewer : {framesViewer, timeViewer, particleViewer}) click(on(viewer, 200, 8));
  // Each viewer is waiting from its click until its answer is in; a text read sooner could still
  // be the old one.
  EXPECT_TRUE(
      pumpUntil(app, [&] { return !framesViewer->waiting && !timeViewer->waiting && !particleViewer->waiting; }));
  EXPECT_STREQ(framesViewer->value->getText(0), "1234");
  EXPECT_STREQ(timeViewer->value->getText(0), "8.2500");
  EXPECT_STREQ(particleViewer->value->getText(0), "512");
}

TEST_F(ViewTest, NestedObjectsEachOpenTheirOwnView) {
  int playerSpeed = 1;
  int enemySpeed = 1;
  // The pointer is captured by value at each level, because the parameter is gone by the time the
  // view is built; a reference to it would dangle.
  auto speedView = [](int* speed) {
    return [speed](View& v) {
      v.section("Motion", [speed](Section& s) {
        s.group("Speed", [speed](Group& g) { g.intEditor("Speed", speed, 0, 10, 250); });
      });
    };
  };
  startWith([&](tweaklink::Link& link) {
    tweaklink::Object world = link.object("World");
    world.child("Player", speedView(&playerSpeed));
    world.child("Enemy", speedView(&enemySpeed));
  });
  AgeNodesFrame* list = awaitNodeList();
  ASSERT_NE(list, nullptr);
  auto* tree = static_cast<AgeNodeTree*>(list->firstChildWindow);
  EXPECT_EQ(labels(tree->root), std::vector<std::string>{"World"});
  EXPECT_EQ(labels(tree->root->firstChild()), (std::vector<std::string>{"Player", "Enemy"}));

  // Rows are 16 high, so y = 40 is the middle of row 2, below World and Player. The extra 16 in x
  // is the indent of a child.
  KitTestClick(tree->hWnd, 34 + 16, 16 * 2 + 8);  // "Enemy", one level in, on row 2
  settle();
  ASSERT_NO_FATAL_FAILURE(awaitView("Enemy"));
  click(on(gadget(), 20, 10));
  key(VK_RIGHT);
  EXPECT_TRUE(until([&] { return enemySpeed == 2; })) << enemySpeed;
  // Both views hold an element of the same name, so the player's unchanged 1 shows that the edit
  // went to the object whose view was opened.
  game->with([&](tweaklink::Link&) { EXPECT_EQ(playerSpeed, 1); });
}

TEST_F(ViewTest, ObjectsAddedLaterSendTheListAgainAndRemovedOnesTakeNoEdits) {
  int speed = 4;
  // Declared out here because the handle is needed again when the object is removed.
  tweaklink::Object first;
  startWith([&](tweaklink::Link& link) {
    first = link.object("First", [&](View& v) {
      v.section("Motion",
                [&](Section& s) { s.group("Speed", [&](Group& g) { g.intEditor("Speed", &speed, 0, 10, 250); }); });
    });
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("First"));
  auto* editor = gadget<AgeGadgetEditorInt>();

  // A sent message is handled before the call returns, so the frame is already gone at the check
  // below.
  SendMessageA(nodeList()->hWnd, WM_CLOSE, 0, 0);
  view = nullptr;
  ASSERT_EQ(nodeList(), nullptr);
  // With the list closed, only a new sending of it can bring the frame back.
  game->with([&](tweaklink::Link& link) { link.object("Second"); });
  AgeNodesFrame* list = awaitNodeList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(labels(static_cast<AgeNodeTree*>(list->firstChildWindow)->root),
            (std::vector<std::string>{"First", "Second"}));

  // Reopen First's view, then let the game forget First while the view is open.
  KitTestClick(list->firstChildWindow->hWnd, 34, 8);
  settle();
  ASSERT_NO_FATAL_FAILURE(awaitView("First"));
  // The view was opened a second time, so its editor is fetched again.
  editor = gadget<AgeGadgetEditorInt>();
  // Waiting for Second's view moves the fixture's right and leaf on to that view. They are kept
  // here and put back before the drag, which is meant for First's.
  AgeSectionTree* firstRight = right;
  AgeSectionLeaf* firstLeaf = leaf;
  // The list goes again, with Second alone, whose view the server then asks for.
  game->with([&](tweaklink::Link& link) { link.remove(first); });
  ASSERT_NO_FATAL_FAILURE(awaitView("Second"));
  SendMessageA(view->hWnd, WM_CLOSE, 0, 0);  // it lies over First's view, which is edited now
  settle();
  right = firstRight;
  leaf = firstLeaf;
  // A drag of the knob of First's view.
  press(on(editor, editor->sliderStart + editor->travel * 4 / 10, 14));
  // The value 4 of 0 to 10 puts the knob at 4/10 of its travel, where the press takes it. With a
  // travel of 100 it goes from 40 to 76, far enough to ask for another value.
  move(on(editor, editor->sliderStart + editor->travel * 8 / 10 - 4, 14));
  release(on(editor, editor->sliderStart + editor->travel * 8 / 10 - 4, 14));
  EXPECT_TRUE(until([](tweaklink::Link& link) { return link.errorCount() > 0; }));
  game->with([&](tweaklink::Link& link) {
    EXPECT_EQ(speed, 4) << "an edit for a removed object touches nothing";
    std::vector<std::string> errors = link.takeErrors();
    ASSERT_FALSE(errors.empty());
    // One drag may send several edits, so every error is checked, not just the first.
    for (const std::string& e : errors) EXPECT_NE(e.find("unknown element"), std::string::npos) << e;
  });
}

}  // namespace
