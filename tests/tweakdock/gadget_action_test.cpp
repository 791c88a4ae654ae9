// The bit group, button and viewer gadgets in a real view: toggles with exclusion groups,
// both call modes with the function service's refresh and regenerate, and fetches.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_sockets.h"
#include "tests/tweakdock/gadget_fixture.h"
#include "tweakdock/age/ui/agegadgetbitgroup.h"
#include "tweakdock/age/ui/agegadgetbutton.h"
#include "tweakdock/age/ui/agegadgetviewer.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace gadgets;

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kTeal = RGB(64, 192, 192);

class ActionTest : public GadgetViewTest {
 protected:
  AgeGadgetBitGroup* bits(int index = 0) { return gadget<AgeGadgetBitGroup>(index); }
  // Inside entry i's check box.
  POINT entry(const AgeGadgetBitGroup* g, int i) {
    int lineHeight = glyph().cy;
    return on(g, 8 + (i / 8) * 110 + 3, 16 + (i % 8) * (lineHeight + 4) + lineHeight / 2);
  }
  // Tick pixels inside entry i's box.
  int tickPixels(const AgeGadgetBitGroup* g, int i) {
    POINT box = entry(g, i);
    int count = 0;
    for (int dx = -4; dx < 16; ++dx)
      for (int dy = -8; dy < 10; ++dy) count += pixel(POINT{box.x + dx, box.y + dy}) == kYellow;
    return count;
  }
  std::vector<int> bitWords(int a, int b, int word) { return {AGE_VALUE, a, b, word}; }
};

TEST_F(ActionTest, BitGroupLaysOutColumnsOfEight) {
  std::vector<Bit> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"bit" + std::to_string(i), 1 << i, 0});
  OPEN_VIEW([&](WireClient& c) {
    bitGroup(c, "Ten", 1, 2, 0, 120, ten);
    bitGroup(c, "None", 1, 2, 0, 120, {});
  });
  int lineHeight = glyph().cy;
  AgeGadgetBitGroup* g = bits(0);
  EXPECT_EQ(g->width, 230);
  EXPECT_EQ(g->height, 8 * (lineHeight + 4) + 32);
  EXPECT_EQ(bits(1)->width, 120);
  EXPECT_EQ(bits(1)->height, 32);
  // Entry 9: column 1, row 1; its box's frame is black there.
  EXPECT_EQ(pixel(on(g, 118, 16 + lineHeight + 4 + 2)), RGB(0, 0, 0));
  EXPECT_EQ(pixel(on(g, 118 + 2, 16 + lineHeight + 4)), RGB(0, 0, 0));
}

TEST_F(ActionTest, BitToggleHonoursExclusionGroupsAndWholeMasks) {
  OPEN_VIEW([](WireClient& c) {
    bitGroup(c, "Flags", 71, 72, 2, 120,
             {{"one", 1, 3}, {"two", 2, 3}, {"four", 4, 3}, {"eight", 8, 0}, {"pair", 48, 0}});
  });
  AgeGadgetBitGroup* g = bits();
  struct Step {
    const char* what;
    int entry;
    int expected;
  };
  const Step steps[] = {
      {"radio: the third of group 3 replaces the second", 2, 4},
      {"an independent bit goes on", 3, 12},
      {"and off again, alone", 3, 4},
      {"a two-bit mask goes on whole", 4, 52},
      {"radio again: the first", 0, 49},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    press(entry(g, s.entry));
    EXPECT_EQ(words(4), bitWords(71, 72, s.expected));
    release(entry(g, s.entry));
    EXPECT_TRUE(quiet()) << "a release never toggles";
  }
  EXPECT_EQ(g->node->bits, 49);

  // One bit of the pair set: no tick, and a click clears both bits.
  g->node->bits = 16 | 1;
  g->invalidate();
  settle();
  EXPECT_EQ(tickPixels(g, 4), 0);
  EXPECT_GT(tickPixels(g, 0), 0);
  press(entry(g, 4));
  EXPECT_EQ(words(4), bitWords(71, 72, 1));

  press(on(g, g->width - 12, g->height - 8));  // inside the frame, on no entry
  EXPECT_TRUE(quiet());
}

TEST_F(ActionTest, BitGroupSendsItsCallAfterTheWord) {
  OPEN_VIEW([](WireClient& c) {
    callback(c, 1, 90);
    bitGroup(c, "Flags", 5, 6, 0, 120, {{"one", 1, 0}});
  });
  press(entry(bits(), 0));
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, 5, 6, 1, AGE_CALL_WAIT, 90}));
  EXPECT_EQ(ownServices(), 1) << "no function service for a bit group";
}

TEST_F(ActionTest, ButtonCallsPlainlyOrRunsAFunctionService) {
  OPEN_VIEW([](WireClient& c) {
    button(c, "Plain", 150, 0, 12);
    button(c, "Waits", 150, 1, 12);
  });
  auto* plain = gadget<AgeGadgetButton>(0);
  auto* waits = gadget<AgeGadgetButton>(1);
  EXPECT_EQ(plain->height, glyph().cy + 16);
  EXPECT_EQ(plain->width, 150);

  click(on(plain, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL, 12}));
  EXPECT_TRUE(quiet());
  EXPECT_EQ(ownServices(), 1);

  click(on(waits, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  EXPECT_EQ(ownServices(), 2);
  auto* editor = static_cast<AtxServiceAge*>(waits->node->value->service);
  EXPECT_TRUE(editor->locked);

  // The game's answer goes to the function service: refresh shows the section again.
  game->putInt(AGE_REFRESH).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_FALSE(editor->locked);
  EXPECT_EQ(right->root->Child(), leaf);
  EXPECT_TRUE(quiet()) << "a refresh of a section that is not deferred sends nothing";

  // Again, and this time the game regenerates: the view is asked for anew and closed.
  HWND frame = view->hWnd;
  click(on(waits, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  game->putInt(AGE_REGENERATE).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_GENAGE, kViewId}));
  EXPECT_FALSE(IsWindow(frame));
}

// A second waiting call before the game finished the first is not sent: two function
// services would read one connection, and the game's second finish would end the editor.
TEST_F(ActionTest, WaitingCallsDoNotPileUpWhileTheGameRunsOne) {
  OPEN_VIEW([](WireClient& c) {
    button(c, "Waits", 150, 1, 12);
    callback(c, 1, 44);
    optionBox(c, "Mode", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}});
  });
  auto* waits = gadget<AgeGadgetButton>(0);
  AgeGadget* option = gadget(1);
  click(on(waits, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  ConsoleCapture console;
  click(on(waits, 75, 8));
  EXPECT_TRUE(quiet());
  option->commit();
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 61, 62, 0})) << "the value goes, its call does not";
  EXPECT_TRUE(quiet());
  EXPECT_EQ(ownServices(), 2);
  EXPECT_NE(console.text().find("ageGadget: the game is still running a call: Waits asks for none now\n"),
            std::string::npos);

  game->putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  click(on(waits, 75, 8));  // the editor lives on and calls again
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  game->putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
}

TEST_F(ActionTest, ButtonRefreshFetchesADeferredSectionAgain) {
  auto group = [](WireClient& c, const char* buttonName) {
    c.putInt(AGE_GROUP).putString("group");
    button(c, buttonName, 150, 1, 12);
    c.putInt(AGE_GROUP_END).putInt(AGE_END);
  };
  ASSERT_NO_FATAL_FAILURE(openRecords([&](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(1).putString("section").putInt(AGE_DEFERRED).putInt(5).putInt(AGE_SECTION_END);
    c.putInt(AGE_END);
    group(c, "First");  // the reply to the fetch of the first section, read while the view is built
  }));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_FETCH_GROUPS, 5}));
  AgeGadget* first = gadget();
  EXPECT_STREQ(first->Name(), "First");

  click(on(first, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  game->putInt(AGE_REFRESH).putInt(AGE_END);
  group(*game, "Second");  // the reply to the fetch that the refresh makes
  game->send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_FETCH_GROUPS, 5}));
  settle();
  ASSERT_NO_FATAL_FAILURE(takeShownGroup());
  EXPECT_STREQ(gadget()->Name(), "Second");
  EXPECT_EQ(first->owner, nullptr) << "the old gadget is no longer shown";
}

TEST_F(ActionTest, ButtonDrawsItsCaptionCentredOnTeal) {
  const std::string longName(300, 'B');
  OPEN_VIEW([&](WireClient& c) {
    button(c, "Go", 150, 0, 1);
    button(c, longName, 150, 0, 2);
  });
  auto* g = gadget<AgeGadgetButton>(0);
  EXPECT_EQ(pixel(on(g, 6, 5)), kTeal);
  EXPECT_EQ(pixel(on(g, g->width - 7, g->height - 9)), kTeal);
  EXPECT_EQ(pixel(on(g, 2, 5)), RGB(0, 0, 0)) << "outer frame";
  // Some caption pixels near the middle, none near the ends.
  int dark = 0;
  for (int dx = 60; dx < 90; ++dx)
    for (int dy = 6; dy < 6 + glyph().cy; ++dy) dark += pixel(on(g, dx, dy)) != kTeal;
  EXPECT_GT(dark, 0);
  auto* cut = gadget<AgeGadgetButton>(1);
  EXPECT_EQ(pixel(on(cut, cut->width - 7, cut->height - 9)), kTeal) << "a caption beyond its buffer is cut";
}

TEST_F(ActionTest, ViewerFetchesOnEveryClickAndShowsTheReplyWhenItComes) {
  OPEN_VIEW([](WireClient& c) {
    viewer(c, "Frames", AGE_TYPE_INT, 21, 7);
    viewer(c, "", AGE_TYPE_FLOAT, 22, floatBits(1.5f));
  });
  auto* frames = gadget<AgeGadgetViewer>(0);
  auto* unnamed = gadget<AgeGadgetViewer>(1);
  EXPECT_EQ(frames->labelWidth, 97);
  EXPECT_EQ(frames->width, 320);
  EXPECT_EQ(unnamed->labelWidth, 0);
  EXPECT_EQ(unnamed->width, 71);
  EXPECT_EQ(frames->height, glyph().cy + 12);
  EXPECT_STREQ(frames->value->getText(0), "7");

  // A game answers a fetch once it has it; the click only sends it, and the viewer says it
  // waits until the answer is taken in a later poll.
  auto clickAndAnswer = [&](AgeGadgetViewer* viewer, POINT p, int reply) {
    click(p);
    TcpStream::flushAll();
    std::vector<int> request = words(3);
    EXPECT_TRUE(viewer->waiting);
    game->putInt(reply).send();
    EXPECT_TRUE(pumpUntil(app, [&] { return !viewer->waiting; }));
    settle();
    return request;
  };
  EXPECT_EQ(clickAndAnswer(frames, on(frames, 200, 8), 42), (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_INT, 21}));
  EXPECT_STREQ(frames->value->getText(0), "42");
  // Drawn right-aligned inside the sunken box: text pixels end 5 pixels from the right.
  auto dark = [&](int from, int to) {
    int count = 0;
    for (int dx = from; dx < to; ++dx)
      for (int dy = 6; dy < 6 + glyph().cy; ++dy) count += pixel(on(frames, dx, dy)) == RGB(0, 0, 0);
    return count;
  };
  EXPECT_GT(dark(frames->width - 5 - 20, frames->width - 5), 0);
  EXPECT_EQ(dark(frames->width - 5, frames->width - 2), 0);
  EXPECT_EQ(dark(frames->labelWidth + 4, frames->width - 40), 0);
  EXPECT_EQ(pixel(on(frames, frames->labelWidth + 2, 8)), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(pixel(on(frames, 0, 8)), GetSysColor(COLOR_BTNSHADOW));

  EXPECT_EQ(clickAndAnswer(unnamed, on(unnamed, 40, 8), floatBits(-2.25f)),
            (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_FLOAT, 22}));
  EXPECT_STREQ(unnamed->value->getText(0), "-2.2500");
  EXPECT_TRUE(quiet());
}

// Clicks while the answer is awaited ask nothing more: one request, one answer.
TEST_F(ActionTest, ViewerClickedAgainWhileItWaitsAsksOnce) {
  OPEN_VIEW([](WireClient& c) { viewer(c, "Frames", AGE_TYPE_INT, 21, 7); });
  auto* frames = gadget<AgeGadgetViewer>();
  for (int i = 0; i < 3; ++i) click(on(frames, 200, 8));
  TcpStream::flushAll();
  EXPECT_EQ(words(3), (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_INT, 21}));
  EXPECT_TRUE(game->silentFor(100)) << "no second request";
  game->putInt(9).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return !frames->waiting; }));
  EXPECT_STREQ(frames->value->getText(0), "9");
}

TEST_F(ActionTest, ViewerOfAGameThatNeverAnswersEndsItAfterTheReadTimeout) {
  OPEN_VIEW([](WireClient& c) { viewer(c, "Frames", AGE_TYPE_INT, 21, 7); });
  auto* frames = gadget<AgeGadgetViewer>();
  int saved = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  auto before = std::chrono::steady_clock::now();
  click(on(frames, 200, 8));
  TcpStream::flushAll();
  EXPECT_TRUE(frames->waiting);
  EXPECT_EQ(ownServices(), 1) << "the click waited for nothing";
  EXPECT_TRUE(pumpUntil(app, [&] { return ownServices() == 0; })) << "the editor of the broken connection ends";
  auto waited = std::chrono::steady_clock::now() - before;
  TcpStream::readTimeoutMs = saved;
  EXPECT_EQ(words(3), (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_INT, 21}));
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_FALSE(frames->waiting);
  EXPECT_STREQ(frames->value->getText(0), "7") << "the value shown before stays";
}

// While a waiting call runs, the game's words belong to it: a fetch made meanwhile goes
// once the call has ended, so its answer is the value and not the call's AGE_END.
TEST_F(ActionTest, ViewerClickedWhileACallRunsAsksOnceTheCallHasEnded) {
  OPEN_VIEW([](WireClient& c) {
    viewer(c, "Frames", AGE_TYPE_INT, 21, 7);
    button(c, "Load", 150, 1, 12);
  });
  auto* frames = gadget<AgeGadgetViewer>(0);
  auto* load = gadget<AgeGadgetButton>(1);
  click(on(load, 75, 8));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
  click(on(frames, 200, 8));
  TcpStream::flushAll();
  EXPECT_TRUE(frames->waiting);
  EXPECT_TRUE(game->silentFor(100)) << "nothing is asked while the call runs";
  game->putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_EQ(words(3), (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_INT, 21}));
  game->putInt(42).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return !frames->waiting; }));
  EXPECT_STREQ(frames->value->getText(0), "42");
  EXPECT_EQ(ownServices(), 1) << "the editor reads on in step";
}

// A game that sends its reply a byte at a time, slower than the read timeout in all, is
// waited for that long only (a read timeout per byte would wait for all four bytes).
TEST_F(ActionTest, ViewerWaitsForATricklingReplyAtMostTheReadTimeoutInAll) {
  OPEN_VIEW([](WireClient& c) { viewer(c, "Frames", AGE_TYPE_INT, 21, 7); });
  auto* frames = gadget<AgeGadgetViewer>();
  int saved = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = 300;
  std::vector<int> request;
  std::thread trickle([&] {
    request = words(3);
    const uint8_t reply[4] = {0, 0, 0, 42};
    for (uint8_t b : reply) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!game->sendAll(&b, 1)) return;
    }
  });
  auto before = std::chrono::steady_clock::now();
  click(on(frames, 200, 8));
  TcpStream::flushAll();
  EXPECT_TRUE(pumpUntil(app, [&] { return ownServices() == 0; })) << "the editor of the broken connection ends";
  auto waited = std::chrono::steady_clock::now() - before;
  trickle.join();
  TcpStream::readTimeoutMs = saved;
  EXPECT_EQ(request, (std::vector<int>{AGE_FETCH_VALUE, AGE_TYPE_INT, 21}));
  EXPECT_LT(waited, std::chrono::milliseconds(900)) << "four bytes, 250 ms apart";
  EXPECT_STREQ(frames->value->getText(0), "7") << "the value shown before stays";
}

// How a game can leave without AGE_CLOSEDOWN: a close, or a reset.
void leave(std::unique_ptr<WireClient>& game, bool reset) {
  if (reset) {
    linger abort{1, 0};
    setsockopt(game->fd(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  }
  game.reset();
}

// A game that goes away ends its editor, and the function service of a call it was running
// with it; the view window and its node tree stay.
TEST_F(ActionTest, AGameThatLeavesWithoutClosedownEndsItsServices) {
  struct Row {
    const char* name;
    bool reset;
    bool duringCall;
  };
  const std::vector<Row> rows = {
      {"closed", false, false},
      {"reset", true, false},
      {"closed during a waiting call", false, true},
      {"reset during a waiting call", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OPEN_VIEW([](WireClient& c) { button(c, "Waits", 150, 1, 12); });
    auto* waits = gadget<AgeGadgetButton>();
    auto* editor = static_cast<AtxServiceAge*>(waits->node->value->service);
    if (row.duringCall) {
      click(on(waits, 75, 8));
      EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL_WAIT, 12}));
      ASSERT_EQ(ownServices(), 2);
      ASSERT_TRUE(editor->locked);
    }
    AgeNode* tree = leaf->rootNode;
    ASSERT_NE(tree, nullptr);
    leave(game, row.reset);
    EXPECT_TRUE(pumpUntil(app, [&] { return ownServices() == 0; })) << "the session stayed";
    EXPECT_EQ(editor->state, 0);
    EXPECT_FALSE(editor->locked);
    EXPECT_TRUE(IsWindow(view->hWnd)) << "the view stays open";
    EXPECT_EQ(right->root->Child(), leaf) << "the node tree stays";
    EXPECT_EQ(leaf->rootNode, tree);
    SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    view = nullptr;
  }
}

}  // namespace
