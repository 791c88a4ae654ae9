// A game that connects as a client application: listed by name, its editor connection opened
// by a click in the server's client list, and gone from the list when it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/server/clientlist.h"

namespace {

using namespace linktest;
using tweaklink::Group;
using tweaklink::Section;
using tweaklink::Status;
using tweaklink::View;

class AppTest : public LinkTest {
 protected:
  // The editor service of the last row of the client list, or null.
  static AtxServiceAge* lastEditor() {
    treeviewleaf* row = clientsEntry(app)->firstChild();
    while (row && row->nextLeaf()) row = row->nextLeaf();
    atxService* service = row ? static_cast<ClientLeaf*>(row)->service : nullptr;
    return service && std::strcmp(service->Name(), "service : AgeEditor") == 0 ? static_cast<AtxServiceAge*>(service)
                                                                               : nullptr;
  }
};

TEST_F(AppTest, ListedGameOpensItsEditorWhenClickedInTheClientList) {
  int speed = 2;
  int builds = 0;
  startWith(
      [&](tweaklink::Link& link) {
        link.object("Obj", [&](View& v) {
          ++builds;
          v.section("Motion",
                    [&](Section& s) { s.group("Speed", [&](Group& g) { g.intEditor("Speed", &speed, 0, 10, 250); }); });
        });
      },
      false);
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app) == std::vector<std::string>{"client : linktest"}; }));
  EXPECT_TRUE(until([](tweaklink::Link& link) { return link.status() == Status::connected; }));
  game->with([&](tweaklink::Link& link) {
    EXPECT_FALSE(link.editorOpen()) << "no editor before the click";
    EXPECT_EQ(builds, 0);
  });
  EXPECT_EQ(nodeMgr.findNode("AgeWindowNodes", nullptr), nullptr);

  POINT label = clientLabel(0);
  clickList(app, label.x, label.y);
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  EXPECT_TRUE(until([](tweaklink::Link& link) { return link.editorOpen(); }));
  EXPECT_EQ(listed(app), (std::vector<std::string>{"client : linktest", "service : AgeEditor"}));
  click(on(gadget(), 20, 10));
  key(VK_RIGHT);
  EXPECT_TRUE(until([&] { return speed == 3; })) << speed;

  // Once the list is closed, another click brings it back on the same editor connection.
  closeAll("AgeWindowNodes");
  clickList(app, label.x, label.y);
  EXPECT_TRUE(pumpUntil(app, [] { return nodeMgr.findNode("AgeWindowNodes", nullptr) != nullptr; }));
  EXPECT_EQ(serviceCount(app), 2) << "the record and one editor service";

  // Leaving ends both: the record's 0xFFFF and the editor's closedown.
  closeAll("AgeWindowNodes");
  game->stop();
  EXPECT_TRUE(pumpUntil(app, [] { return listed(app).empty(); }));
}

// Games of one name are told apart in the client list as their windows are: the first has
// no number, the next #2 and #3 in the order they came; a number is free again once its game
// has left, and the next game of that name takes the lowest free one.
TEST_F(AppTest, InstancesOfOneGameGetNumberedRowsInTheOrderTheyCame) {
  auto setup = [](tweaklink::Link& link) { link.object("Obj", [](View&) {}); };
  std::vector<std::unique_ptr<Game>> games;
  auto connectGame = [&](bool direct) {
    games.push_back(std::make_unique<Game>(options(direct), setup));
    return games.back().get();
  };
  for (int i = 0; i < 3; ++i) {
    connectGame(false);
    // One at a time, so that the order they came is known.
    ASSERT_TRUE(pumpUntil(app, [&] { return listed(app).size() == games.size(); }));
  }
  EXPECT_EQ(listed(app),
            (std::vector<std::string>{"client : linktest", "client : linktest #2", "client : linktest #3"}));

  games[1]->stop();
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 2; }));
  connectGame(false);
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).size() == 3; }));
  EXPECT_EQ(listed(app),
            (std::vector<std::string>{"client : linktest", "client : linktest #3", "client : linktest #2"}))
      << "the returning game takes the number that is free";
  for (auto& g : games) g->stop();
  ASSERT_TRUE(pumpUntil(app, [] { return listed(app).empty(); }));
  games.clear();

  // Editors of one node list's name: their rows and their lists' titles carry the same number.
  for (int i = 0; i < 2; ++i) {
    connectGame(true);
    ASSERT_TRUE(pumpUntil(app, [&] { return listed(app).size() == games.size(); }));
    ASSERT_TRUE(pumpUntil(app, [&] {
      AtxServiceAge* editor = lastEditor();
      return editor && editor->nodeList && editor->nodeList->hWnd;
    }));
  }
  EXPECT_EQ(listed(app), (std::vector<std::string>{"service : AgeEditor", "service : AgeEditor #2"}));
  AtxServiceAge* second = lastEditor();
  ASSERT_NE(second, nullptr);
  char title[64] = "";
  GetWindowTextA(second->nodeList->hWnd, title, sizeof title);
  EXPECT_STREQ(title, "AgeWindowNodes #2");
  closeAll("AgeWindowNodes");
  for (auto& g : games) g->stop();
  EXPECT_TRUE(pumpUntil(app, [] { return listed(app).empty(); }));
}

}  // namespace
