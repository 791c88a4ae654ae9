// A game on a real loopback connection to the tweak server made from the plug-in: it sends
// one view with one group, and the test works the gadgets of that group through injected
// input (or their own operations), then reads what reached the game and what was drawn.
#pragma once

#include <gtest/gtest.h>
#include <kitwin.h>
#include <kitwin_test.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/age_kept_memory.h"
#include "tests/support/glyph.h"
#include "tests/support/server_fixture.h"
#include "tests/support/view_input.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/core/atxserviceage.h"

// Opens the view and stops the test when that failed.
#define OPEN_VIEW(...) ASSERT_NO_FATAL_FAILURE(openView(__VA_ARGS__))

namespace gadgets {

constexpr uint32_t kAgeTag = 0x61676500;

// Element records, as a game writes them inside a group.
inline void intEditor(WireClient& c, const std::string& name, int id, int value, int minimum, int maximum, int width,
                      int type = AGE_TYPE_INT) {
  c.putInt(AGE_EDITOR).putString(name).putInt(type).putInt(id);
  c.putInt(value).putInt(minimum).putInt(maximum).putInt(width);
}
inline uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
inline void floatEditor(WireClient& c, const std::string& name, int id, float value, float minimum, float maximum,
                        int width) {
  c.putInt(AGE_EDITOR).putString(name).putInt(AGE_TYPE_FLOAT).putInt(id);
  c.putInt(floatBits(value)).putInt(floatBits(minimum)).putInt(floatBits(maximum)).putInt(width);
}
inline void colour(WireClient& c, const std::string& name, int id, int r, int g, int b, int a) {
  c.putInt(AGE_EDITOR).putString(name).putInt(AGE_TYPE_COLOUR).putInt(id);
  c.putInt(r).putInt(g).putInt(b).putInt(a);
}
struct Option {
  std::string name;
  int value;
};
inline void optionBox(WireClient& c, const std::string& name, int id, int replyA, int replyB, int current, int width,
                      const std::vector<Option>& options) {
  c.putInt(AGE_EDITOR).putString(name).putInt(AGE_TYPE_OPTIONBOX).putInt(id);
  c.putInt(replyA).putInt(replyB).putInt(current).putInt(width);
  for (const Option& o : options) c.putInt(1).putString(o.name).putInt(o.value);
  c.putInt(0);
}
inline void stringEditor(WireClient& c, const std::string& name, int id, const std::string& text, int maxLength) {
  c.putInt(AGE_EDITOR).putString(name).putInt(AGE_TYPE_STRING).putInt(id);
  c.putString(text).putInt(maxLength);
}
struct Bit {
  std::string name;
  int mask;
  int group;
};
inline void bitGroup(WireClient& c, const std::string& name, int replyA, int replyB, int bits, int columnWidth,
                     const std::vector<Bit>& entries) {
  c.putInt(AGE_EDITOR).putString(name).putInt(AGE_TYPE_BITGROUP).putInt(0);
  c.putInt(replyA).putInt(replyB).putInt(bits).putInt(columnWidth);
  for (const Bit& e : entries) c.putInt(1).putString(e.name).putInt(e.mask).putInt(e.group);
  c.putInt(0);
}
inline void button(WireClient& c, const std::string& name, int width, int mode, int function) {
  c.putInt(AGE_BUTTON).putString(name).putInt(width).putInt(mode).putInt(function);
}
inline void viewer(WireClient& c, const std::string& name, int type, int id, uint32_t valueWord) {
  c.putInt(AGE_VIEWER).putString(name).putInt(type).putInt(id).putInt(valueWord);
}
// Elements after this carry the call: AGE_CALL_WAIT when `wait`, else AGE_CALL.
inline void callback(WireClient& c, int wait, int function) { c.putInt(AGE_CALLBACK).putInt(wait).putInt(function); }

using Elements = std::function<void(WireClient&)>;

class GadgetViewTest : public ::testing::Test, protected ViewInput {
 public:
  static constexpr int kViewId = 77;

 protected:
  // On a free port, so programs and their tests can run side by side.
  static void SetUpTestSuite() {
    if (app) return;
    ConsoleCapture quiet;
    app = startServer(0);
    if (app && app->mainWindow && app->mainWindow->listenSocket) port_ = app->mainWindow->listenSocket->getPort();
  }

  void SetUp() override {
    ASSERT_NE(app, nullptr);
    ASSERT_GT(port_, 0);
  }

  void TearDown() override {
    ReleaseCapture();
    if (const char* shots = getenv("KIT_GADGET_SHOTS"); shots && view && view->hWnd) {
      std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      KitSaveWindowPng(view->hWnd, (std::string(shots) + "/" + name + ".png").c_str());
    }
    if (view && view->hWnd) SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    if (game) {
      game->putInt(AGE_CLOSEDOWN).send();
      EXPECT_TRUE(pumpUntil(app, [&] { return serviceCount(app) == servicesBefore; }));
    }
  }

  // Connects a game and opens a view with one section holding one group of `elements`.
  void openView(const Elements& elements) {
    openRecords([&](WireClient& c) {
      c.putInt(AGE_SECTION).putInt(1).putString("section");
      c.putInt(AGE_GROUP).putString("group");
      elements(c);
      c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
    });
  }

  // Connects a game and takes the editor's handshake reply.
  void connectGame() {
    game = std::make_unique<WireClient>(port_);
    ASSERT_TRUE(game->connected());
    servicesBefore = serviceCount(app);
    game->putInt(kAgeTag).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
    ASSERT_EQ(game->readInt(), 0u);
  }

  // Connects a game and opens a view of `records`: everything after the view's name and id,
  // its closing AGE_END and any replies included.
  void openRecords(const Elements& records) {
    ASSERT_NO_FATAL_FAILURE(connectGame());
    Node* before = nodeMgr.findNode("RightTree", nullptr);
    game->putInt(AGE_VIEW).putString("view").putInt(kViewId);
    records(*game);
    game->send();
    ASSERT_NO_FATAL_FAILURE(takeNewView(before));
  }

  // Waits for a view's right tree newer than `before` and takes its window and first group.
  void takeNewView(Node* before) {
    ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("RightTree", nullptr) != before; }));
    right = static_cast<AgeSectionTree*>(nodeMgr.findNode("RightTree", nullptr));
    view = right->parentWindow;
    settle();
    ASSERT_NO_FATAL_FAILURE(takeShownGroup());
  }

  // The first group leaf the right tree shows, painted.
  void takeShownGroup() {
    ASSERT_NE(right->root, nullptr);
    leaf = static_cast<AgeSectionLeaf*>(right->root->Child());
    ASSERT_NE(leaf, nullptr);
    ASSERT_GT(leaf->contentRect.right, 0) << "the group was never painted";
  }

  // Services of this test's game: its editor and the function services it runs.
  int ownServices() const { return serviceCount(app) - servicesBefore; }

  COLORREF pixel(POINT p) const { return KitTestClientPixel(right->hWnd, p.x, p.y); }

  // The next `count` words that reached the game; fewer when the server sent fewer.
  std::vector<int> words(size_t count) {
    std::vector<int> got;
    while (got.size() < count) {
      std::optional<uint32_t> w = game->readInt(1000);
      if (!w) break;
      got.push_back(static_cast<int>(*w));
    }
    return got;
  }
  // Nothing more reached the game (see nothingSentBefore).
  bool quiet() { return nothingSentBefore(editor()->stream, *game); }
  // The game's editor service: the first service its handshake made.
  AtxServiceAge* editor() const {
    CoreNode* s = app->mainWindow->services.Child();
    for (int i = 0; s && i < servicesBefore; ++i) s = s->Next();
    return static_cast<AtxServiceAge*>(s);
  }

  // The words of a string as the server writes it: the count, then the bytes.
  std::string text() {
    std::optional<uint32_t> count = game->readInt(1000);
    if (!count || *count > 4096) return "<none>";
    std::vector<uint8_t> bytes = game->readBytes(*count);
    return std::string(bytes.begin(), bytes.end());
  }

  static inline AtxServer* app = nullptr;
  static inline int port_ = 0;

  int servicesBefore = 0;
  KeptMemory kept;
  std::unique_ptr<WireClient> game;
  UIWindow* view = nullptr;

 private:
  AtxServer* pumpedServer() const override { return app; }
};

}  // namespace gadgets
