// The C interface end to end: a game written in C, on the real server, edited through mouse
// and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tweaklink/c_game.h"
#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace linktest;

// The C game's loop on a thread of its own; the test reaches its state through with().
class CGameLoop {
 public:
  // The game's state is filled in before c_game_start() gets its address, and the thread starts
  // last because its first poll already uses link_.
  explicit CGameLoop(int port) {
    std::memset(&game_, 0, sizeof game_);
    std::strcpy(game_.title, "c");
    game_.speed = 4;
    link_ = c_game_start(&game_, port);
    thread_ = std::thread([this] {
      while (!stop_) {
        {
          // The lock covers the poll alone and is free during the sleep, which is when with() gets
          // its turn.
          std::lock_guard<std::mutex> guard(lock_);
          tl_link_poll(link_);
        }
        std::this_thread::sleep_for(1ms);
      }
    });
  }
  // The thread is joined before the link is freed, so no poll can still be using it.
  ~CGameLoop() {
    stop_ = true;
    thread_.join();
    tl_link_free(link_);
  }
  // Runs f between two polls, with the lock held. The mutex is not recursive, so f must not call
  // with() again.
  template <class F>
  auto with(F f) {
    std::lock_guard<std::mutex> guard(lock_);
    return f(game_, link_);
  }

 private:
  c_game game_;
  tl_link* link_;
  std::mutex lock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class CTest : public LinkTest {
 protected:
  // The windows close while the game still polls and can answer. The loop must end before the base
  // class's part, which waits for the server's service count to fall to 0; the base's own game is
  // never started here.
  void TearDown() override {
    closeAll("AgeWindowNodes");
    loop.reset();
    LinkTest::TearDown();
  }
  template <class Done>
  bool cUntil(Done done) {
    // Takes the lock anew for each check, so the game goes on polling while the server is pumped.
    return pumpUntil(app, [&] { return loop->with([&](c_game& g, tl_link*) { return done(g); }); });
  }
  std::unique_ptr<CGameLoop> loop;
};

TEST_F(CTest, AGameInCEditsItsVariablesAndRunsItsButtons) {
  loop = std::make_unique<CGameLoop>(port);
  ASSERT_NO_FATAL_FAILURE(awaitView("C game"));
  EXPECT_STREQ(leaf->Name(), "Main");
  auto* speed = gadget<AgeGadgetEditorInt>(0);
  ASSERT_NE(speed, nullptr);
  click(on(speed, 20, 10));
  key(VK_RIGHT);
  EXPECT_TRUE(cUntil([](c_game& g) { return g.speed == 5; }));
  loop->with([](c_game& g, tl_link* link) {
    EXPECT_EQ(g.speed_changes, 1);
    EXPECT_EQ(g.group_changes, 1);
    EXPECT_STREQ(g.last_edit, "Speed = 5");
    EXPECT_EQ(tl_link_status(link), TL_CONNECTED);
    EXPECT_EQ(tl_link_editor_open(link), 1);
    char line[128];
    EXPECT_EQ(tl_link_next_error(link, line, sizeof line), 0);
  });

  click(on(gadget(1), 10, 10));
  typeIntoPopup("from c");
  EXPECT_TRUE(cUntil([](c_game& g) { return std::string(g.title) == "from c"; }));

  click(on(gadget(2), 75, 8));
  EXPECT_TRUE(cUntil([](c_game& g) { return g.bursts == 1 && std::string(g.last_edit) == "Burst pressed"; }));

  click(on(gadget(3), 75, 8));
  // Only a window other than the last one seen ends this wait, so it shows that the view was built
  // again. The editor then reads 5, the edited value, not the 4 the game started with.
  ASSERT_NO_FATAL_FAILURE(awaitView("C game"));
  EXPECT_TRUE(cUntil([](c_game& g) { return g.rebuilds == 1; }));
  EXPECT_STREQ(gadget<AgeGadgetEditorInt>(0)->value()->getText(0), "5");
}

}  // namespace
