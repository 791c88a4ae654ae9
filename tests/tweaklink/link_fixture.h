// A game using tweaklink against the real tweak server made from the plug-in. The server runs
// on the test's thread, pumped as the host pumps it, and takes input through the window
// layer's test interface; the game runs on a thread of its own, polling its link once a frame,
// since the server reads some of the game's answers while a user action is still running.
#pragma once

#include <gtest/gtest.h>
#include <kitwin_test.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "hostkit/dialogs.h"
#include "hostkit/loop.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/glyph.h"
#include "tests/support/server_fixture.h"
#include "tests/support/view_input.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/frames/agewindowsections.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweaklink/tweaklink.h"

namespace linktest {

using namespace std::chrono_literals;

// The game's loop: one poll a frame, on its own thread. The test reaches the link and the
// game's variables only through with(), which holds the frame back meanwhile.
class Game {
 public:
  Game(tweaklink::Options options, const std::function<void(tweaklink::Link&)>& setup) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, options, setup, &ready] {
      {
        std::lock_guard<std::mutex> guard(lock_);
        link_ = std::make_unique<tweaklink::Link>(options);
        if (setup) setup(*link_);
      }
      ready.set_value();
      while (!stop_) {
        {
          std::lock_guard<std::mutex> guard(lock_);
          link_->poll();
          ++frames_;
        }
        std::this_thread::sleep_for(1ms);  // the game's frame
      }
      std::lock_guard<std::mutex> guard(lock_);
      link_.reset();
    });
    started.wait();
  }
  ~Game() { stop(); }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Ends the loop and the link (which says goodbye to the server).
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  template <class F>
  auto with(F f) {
    std::lock_guard<std::mutex> guard(lock_);
    return f(*link_);
  }
  long frames() {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
  }
  std::vector<std::string> errors() {
    return with([](tweaklink::Link& l) { return l.takeErrors(); });
  }

 private:
  std::mutex lock_;
  std::unique_ptr<tweaklink::Link> link_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  long frames_ = 0;
};

class LinkTest : public ::testing::Test, protected ViewInput {
 protected:
  static void SetUpTestSuite() {
    if (app) return;
    ConsoleCapture quiet;
    app = startServer(0);
    if (app && app->mainWindow && app->mainWindow->listenSocket) port = app->mainWindow->listenSocket->getPort();
  }

  void SetUp() override {
    ASSERT_NE(app, nullptr);
    ASSERT_GT(port, 0);
  }

  // Views and lists close first: their trees point to services the server lets go.
  void TearDown() override {
    ReleaseCapture();
    setDialogHook(nullptr, nullptr);
    closeAll("AgeWindowNodes");
    if (game) game->stop();
    EXPECT_TRUE(pumpUntil(app, [] { return serviceCount(app) == 0; })) << "the link said goodbye";
    game.reset();
  }

  tweaklink::Options options(bool direct = true) const {
    tweaklink::Options o;
    o.server.port = port;
    o.direct = direct;
    o.appName = "linktest";
    o.retryMin = 20ms;
    o.retryMax = 200ms;
    return o;
  }

  // A game with one object, "Obj", whose view `build` describes; the server asks for the
  // view of a list's only entry at once.
  void startGame(tweaklink::ViewBuilder build) {
    startWith([build](tweaklink::Link& link) { link.object("Obj", build); });
    ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  }

  void startWith(const std::function<void(tweaklink::Link&)>& setup, bool direct = true) {
    game = std::make_unique<Game>(options(direct), setup);
  }

  // Waits for a view window of that name, newer than the last one seen, and takes its trees
  // and its first group.
  void awaitView(const std::string& name, int timeoutMs = 15000) {
    std::string title = "AgeView - " + name;
    AgeViewFrame* before = view;
    ASSERT_TRUE(pumpUntil(
        app,
        [&] {
          auto* frame = static_cast<AgeViewFrame*>(nodeMgr.findNode(title.c_str(), nullptr));
          return frame && frame != before && frame->hWnd;
        },
        timeoutMs))
        << "no view " << name;
    view = static_cast<AgeViewFrame*>(nodeMgr.findNode(title.c_str(), nullptr));
    left = view->sectionTree;
    right = left->panelTree;
    settle();
    // A deferred first section's groups come in a later poll.
    ASSERT_TRUE(awaitGroups(timeoutMs)) << "the first section's groups did not come";
    takeGroup(0);
  }

  // The n-th group the right tree shows.
  void takeGroup(int n) {
    leaf = right && right->root ? static_cast<AgeSectionLeaf*>(right->root->Child()) : nullptr;
    while (leaf && n-- > 0) leaf = static_cast<AgeSectionLeaf*>(leaf->Next());
  }

  // Pumps the server until the game's state satisfies `done`, which may take the link.
  template <class Done>
  bool until(Done done, int timeoutMs = 5000) {
    return pumpUntil(
        app,
        [&] {
          return game->with([&](tweaklink::Link& link) {
            if constexpr (std::is_invocable_v<Done, tweaklink::Link&>) return static_cast<bool>(done(link));
            else return static_cast<bool>(done());
          });
        },
        timeoutMs);
  }

  // Clears the popup's field and types `text` into it, then Enter.
  void typeIntoPopup(const std::string& text, int erase = 40) {
    for (int i = 0; i < erase; ++i) key(VK_BACK);
    KitTestType(text.c_str());
    key(VK_RETURN);
  }

  // A click on the label of the left tree's top-level section `index`.
  void openSection(int row) {
    KitTestClick(left->hWnd, 34, 16 * row + 8);
    settle();
  }

  static void closeAll(const char* name) {
    while (auto* w = static_cast<UIWindow*>(nodeMgr.findNode(name, nullptr))) {
      if (!w->hWnd) break;
      SendMessageA(w->hWnd, WM_CLOSE, 0, 0);
    }
  }

  static inline AtxServer* app = nullptr;
  static inline int port = 0;

  KeptMemory kept;
  std::unique_ptr<Game> game;
  AgeViewFrame* view = nullptr;
  AgeSectionTree* left = nullptr;

 private:
  AtxServer* pumpedServer() const override { return app; }
};

}  // namespace linktest
