// A game that connects as a client application: listed by name, its editor connection opened
// by a click in the server's client list, and gone from the list when it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"

namespace {

using namespace linktest;
using tweaklink::Group;
using tweaklink::Section;
using tweaklink::Status;
using tweaklink::View;

class AppTest : public LinkTest {};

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

}  // namespace
