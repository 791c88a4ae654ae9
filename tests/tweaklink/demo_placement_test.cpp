// The demo game's window beside the tweak server's windows, on the screens users have.
#include <gtest/gtest.h>

#include "demo/placement.h"

namespace {

using demo::Box;

// Checks where the demo places its window for several screen areas, always starting from this 4:3
// client size. Placement yields a client box, so the tests add the frame and caption back before
// comparing it with the screen and the server's windows.
constexpr Box kGame{0, 0, 800, 600};
constexpr int kFrame = 4;
constexpr int kCaption = 24;

// The window with its frame, as the window manager puts it around the client area.
Box framed(const Box& client) {
  // A client box at 10,40 of 800x600 becomes 6,12 of 808x632: the frame counts on both sides, the
  // caption only on top.
  return {client.x - kFrame, client.y - kFrame - kCaption, client.w + 2 * kFrame, client.h + 2 * kFrame + kCaption};
}

bool inside(const Box& inner, const Box& outer) {
  // Shared edges count as inside, so a window may touch the screen's border.
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST(DemoPlacementTest, TheGameOpensOnTheScreenBesideTheServersWindows) {
  struct Case {
    const char* name;
    Box area;
    int minimumWidth;
  } cases[] = {
      {"1366x768 with a task bar below", {0, 0, 1366, 736}, 600},
      {"1600x1200", {0, 0, 1600, 1200}, 600},
      {"1920x1080 with a panel above", {0, 27, 1920, 1053}, 600},
      {"1024x768", {0, 0, 1024, 768}, 600},
      {"2560x1440: room for the whole game right of the server", {0, 0, 2560, 1440}, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Box game = demo::placeGameWindow(c.area, kGame, kFrame, kCaption);
    Box window = framed(game);
    EXPECT_TRUE(inside(window, c.area)) << "on screen";
    EXPECT_FALSE(demo::overlaps(window, demo::serverWindow())) << "the client list stays in sight";
    EXPECT_FALSE(demo::overlaps(window, demo::editorBand(c.area))) << "nor over node lists and views";
    EXPECT_GE(game.w, c.minimumWidth);
    EXPECT_LE(game.w, kGame.w);
    // Whole pixels can miss 4:3 slightly: one pixel of height shifts the right side by 4.
    EXPECT_NEAR(game.w * 3, game.h * 4, 4) << "the game's shape is kept";
  }
}

TEST(DemoPlacementTest, AScreenWithNoRoomLeftGivesNoSize) {
  // Frame and caption alone need 32 pixels of height, more than the 30 here.
  Box game = demo::placeGameWindow({0, 0, 40, 30}, kGame, kFrame, kCaption);
  EXPECT_EQ(game.w, 0);
  EXPECT_EQ(game.h, 0);
}

}  // namespace
