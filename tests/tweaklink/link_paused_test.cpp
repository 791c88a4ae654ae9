// A game that stops answering (paused in a debugger, busy loading) holds no window: what the
// user asks of it is sent and waits for the game, shown as waiting, while every window goes
// on working; the answers fill the windows once the game runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/ui/agegadgetviewer.h"

namespace {

using namespace linktest;
using tweaklink::Group;
using tweaklink::Groups;
using tweaklink::Section;
using tweaklink::View;

std::vector<std::string> labels(const treeviewleaf* parent) {
  std::vector<std::string> names;
  for (const treeviewleaf* l = parent ? parent->firstChild() : nullptr; l; l = l->nextLeaf())
    names.push_back(l->Name());
  return names;
}

class PausedGameTest : public LinkTest {
 protected:
  // Runs one user action and keeps the longest time any of them took.
  void timed(const std::function<void()>& action) {
    auto start = std::chrono::steady_clock::now();
    action();
    longest_ = std::max(longest_, std::chrono::steady_clock::now() - start);
  }
  void reportLongest() {
    double ms = std::chrono::duration<double, std::milli>(longest_).count();
    RecordProperty("longest_event_ms", std::to_string(ms));
    std::printf("longest event while the game was paused: %.1f ms (read timeout %d ms)\n", ms,
                TcpStream::readTimeoutMs);
  }
  bool gameGone() const { return app && view && left->service && static_cast<AtxServiceAge*>(left->service)->gone; }

  std::chrono::steady_clock::duration longest_{};
};

TEST_F(PausedGameTest, AViewerAndThreeDeferredSectionsOfAPausedGameHoldNoWindow) {
  int frames = 1;
  int speed = 5;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Now", [&](Group& g) {
        g.intViewer("Frames", &frames);
        g.intEditor("Speed", &speed, 0, 10, 250);
      });
    });
    for (const char* name : {"A", "B", "C"})
      v.deferredSection(name, [&, name](Groups& gs) {
        gs.group(std::string(name) + " groups", [&](Group& g) { g.intEditor("Speed", &speed, 0, 10, 250); });
      });
  });
  auto* viewer = gadget<AgeGadgetViewer>(0);
  auto* editor = gadget<AgeGadgetEditorInt>(1);
  ASSERT_NE(editor, nullptr);
  AgeSectionLeaf* mainGroup = leaf;

  game->with([&](tweaklink::Link&) {
    frames = 77;
    timed([&] { click(on(viewer, 200, 8)); });
    EXPECT_TRUE(viewer->waiting) << "the viewer shows that it waits";
    timed([&] { click(on(editor, 20, 10)); });
    timed([&] { key(VK_RIGHT); });
    EXPECT_STREQ(editor->value()->getText(0), "6") << "the editor beside it works";
    for (int row : {1, 2, 3}) {
      timed([&] { openSection(row); });
      EXPECT_TRUE(showsWaiting()) << "section " << row << " shows that it waits";
    }
    EXPECT_FALSE(gameGone());
  });
  reportLongest();
  EXPECT_LT(longest_, std::chrono::milliseconds(TcpStream::readTimeoutMs / 2)) << "no event waited for the game";

  // The game runs again: every answer comes, in order, and fills its window.
  EXPECT_TRUE(pumpUntil(
      app, [&] { return !viewer->waiting && !showsWaiting(); }, 5000));
  settle();
  EXPECT_STREQ(viewer->value->getText(0), "77");
  EXPECT_EQ(labels(right->root), std::vector<std::string>{"C groups"});
  EXPECT_TRUE(until([&] { return speed == 6; })) << speed;
  EXPECT_FALSE(gameGone());
  EXPECT_TRUE(game->errors().empty());
  openSection(0);
  takeGroup(0);
  EXPECT_EQ(leaf, mainGroup);
}

// A view asked for is the game's next answer: a fetch made meanwhile goes after it, so its
// answer is the value and not the view's first word.
TEST_F(PausedGameTest, AFetchMadeWhileAViewIsAskedForGoesAfterIt) {
  int frames = 1;
  startWith([&](tweaklink::Link& link) {
    link.object("A", [&](View& v) {
      v.section("Main", [&](Section& s) { s.group("Now", [&](Group& g) { g.intViewer("Frames", &frames); }); });
    });
    link.object("B", [&](View& v) {
      v.section("Other", [&](Section& s) { s.group("Here", [&](Group& g) { g.label("b"); }); });
    });
  });
  ASSERT_TRUE(pumpUntil(app, [] { return nodeMgr.findNode("AgeWindowNodes", nullptr) != nullptr; }));
  auto* list = static_cast<AgeNodesFrame*>(nodeMgr.findNode("AgeWindowNodes", nullptr));
  settle();
  HWND entries = list->firstChildWindow->hWnd;
  KitTestClick(entries, 34, 8);  // A
  settle();
  ASSERT_NO_FATAL_FAILURE(awaitView("A"));
  auto* viewer = gadget<AgeGadgetViewer>(0);
  ASSERT_NE(viewer, nullptr);
  AgeViewFrame* viewA = view;

  game->with([&](tweaklink::Link&) {
    frames = 77;
    KitTestClick(entries, 34, 16 + 8);  // B
    settle();
    SetForegroundWindow(viewA->hWnd);
    right = viewA->sectionTree->panelTree;
    click(on(viewer, 200, 8));
    EXPECT_TRUE(viewer->waiting);
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("B"));
  EXPECT_TRUE(pumpUntil(app, [&] { return !viewer->waiting; }));
  EXPECT_STREQ(viewer->value->getText(0), "77");
  EXPECT_FALSE(static_cast<AtxServiceAge*>(viewA->sectionTree->service)->gone);
  EXPECT_TRUE(game->errors().empty());
}

// A game that stays silent past the read timeout is dropped, as a read that timed out
// found it; its windows say so and the viewer stops waiting.
TEST_F(PausedGameTest, AGameSilentPastTheReadTimeoutIsDropped) {
  int frames = 1;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) { s.group("Now", [&](Group& g) { g.intViewer("Frames", &frames); }); });
  });
  auto* viewer = gadget<AgeGadgetViewer>(0);
  int saved = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 1000;
  game->with([&](tweaklink::Link&) {
    click(on(viewer, 200, 8));
    EXPECT_TRUE(pumpUntil(
        app, [&] { return gameGone(); }, 10000));
  });
  TcpStream::readTimeoutMs = saved;
  EXPECT_FALSE(viewer->waiting);
  EXPECT_STREQ(viewer->value->getText(0), "1") << "the value shown before stays";
  // The game still answers the fetch it had; it must not read `frames` after this returns.
  closeAll("AgeWindowNodes");
  game->stop();
}

}  // namespace
