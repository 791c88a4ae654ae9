// Tuned values back in the game: a preset the editor saved through the real view window
// (Ctrl+S, the save dialog) is loaded by the game into its variables; and a game without a
// thread of its own is edited through the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/agegadgeteditor.h"
#include "tweakdock/agevalue.h"

namespace {

using namespace linktest;
using tweaklink::Colour;
using tweaklink::Group;
using tweaklink::Section;
using tweaklink::View;

// Answers the save dialog with `path`.
void answerDialog(HWND dialog, void* context) {
  const auto* path = static_cast<const std::string*>(context);
  SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path->c_str()));
  HWND ok = dialogButton(dialog, IDOK);
  SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

struct Tuning {
  std::int32_t speed = 5;
  float blend = 0.5f;
  double mass = 1200.5;
  bool lit = false;
  std::string title = "start";
  Colour tint{1, 2, 3, 4};
  int mode = 1;
  std::uint32_t flags = 0;
  int speedChanges = 0;

  void describe(View& v) {
    v.section("Car", [this](Section& s) {
      s.group("Drive", [this](Group& g) {
        g.intEditor("Speed", &speed, 0, 10).afterChange([this] { ++speedChanges; });
        g.floatEditor("Blend", &blend, 0.0f, 1.0f);
        g.doubleEditor("Mass", &mass, 0.0, 5000.0);
        g.boolEditor("Lit", &lit);
        g.text("Title", &title, 12);
      });
      s.section("Paint", [this](Section& p) {
        p.group("Coat", [this](Group& g) {
          g.colour("Tint", &tint);
          g.options("Mode", &mode, {{"Calm", 1}, {"Wild", 2}});
          g.bits("Flags", &flags, {{"a", 1, 0}, {"b", 2, 0}});
        });
      });
    });
  }
};

class TunedTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    path =
        (std::filesystem::temp_directory_path() / ("tweaklink_tuned_" + std::to_string(getpid()) + ".json")).string();
  }
  void TearDown() override {
    LinkTest::TearDown();
    std::filesystem::remove(path);
  }
  std::string path;
};

TEST_F(TunedTest, APresetTheEditorSavedComesBackIntoTheGame) {
  Tuning t;
  t.speed = 8;
  t.blend = 0.75f;
  t.mass = 3210.25;
  t.lit = true;
  t.title = "tuned \xE9t\xE9";  // Latin-1 on the wire
  t.tint = Colour{10, 20, 30, 40};
  t.mode = 2;
  t.flags = 3;
  ASSERT_NO_FATAL_FAILURE(startGame([&](View& v) { t.describe(v); }));
  setDialogHook(&answerDialog, &path);
  KitTestKeyDown(VK_CONTROL, 0);
  KitTestKey('S', 0);
  KitTestKeyUp(VK_CONTROL);
  settle();
  setDialogHook(nullptr, nullptr);
  ASSERT_TRUE(pumpUntil(app, [&] { return std::filesystem::exists(path); })) << "the editor saved " << path;

  // The game starts again from its coded defaults, then takes the tuned values.
  bool loaded = game->with([&](tweaklink::Link& link) {
    t = Tuning{};
    return link.loadPreset(path);
  });
  ASSERT_TRUE(loaded);
  game->with([&](tweaklink::Link&) {
    EXPECT_EQ(t.speed, 8);
    EXPECT_EQ(t.blend, 0.75f);
    EXPECT_EQ(t.mass, 3210.25);
    EXPECT_TRUE(t.lit);
    EXPECT_EQ(t.title, "tuned \xE9t\xE9");
    EXPECT_EQ(t.tint, (Colour{10, 20, 30, 40}));
    EXPECT_EQ(t.mode, 2);
    EXPECT_EQ(t.flags, 3u);
    EXPECT_EQ(t.speedChanges, 1);
    return 0;
  });
  EXPECT_TRUE(game->errors().empty());
}

TEST_F(TunedTest, WithoutAThreadTheGameIsEditedThroughTheServer) {
  std::int32_t speed = 5;
  tweaklink::Options o = options();
  o.thread = false;
  game = std::make_unique<Game>(o, [&](tweaklink::Link& link) {
    link.object("Obj", [&](View& v) {
      v.section("Main", [&](Section& s) { s.group("All", [&](Group& g) { g.intEditor("Speed", &speed, 0, 10); }); });
    });
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  auto* editor = gadget<AgeGadgetEditorInt>(0);
  ASSERT_NE(editor, nullptr);
  EXPECT_STREQ(editor->value()->getText(0), "5");
  POINT end = on(editor, editor->sliderStart + editor->travel - 4, 14);
  press(on(editor, editor->sliderStart + editor->travel / 2, 14));
  move(end);
  release(end);
  EXPECT_TRUE(until([&] { return speed == 10; })) << speed;
}

}  // namespace
