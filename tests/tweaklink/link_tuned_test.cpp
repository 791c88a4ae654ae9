// Tuned values back in the game: a preset the editor saved through the real view window
// (Ctrl+S, the save dialog) is loaded by the game into its variables; and a game without a
// thread of its own is edited through the real server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_env.h"
#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace linktest;
using tweaklink::Colour;
using tweaklink::Group;
using tweaklink::Section;
using tweaklink::View;

// Answers the save dialog with `path`, and keeps the path it proposed.
struct DialogAnswer {
  std::string path;
  std::string proposed;

  // Static, because the hook is a plain function with a context pointer, through which the answer
  // object comes back.
  static void run(HWND dialog, void* context) {
    auto* a = static_cast<DialogAnswer*>(context);
    char text[1024] = "";
    // The proposed path has to be read before the next message overwrites it.
    SendMessageA(dialogPathField(dialog), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    a->proposed = text;
    SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a->path.c_str()));
    HWND ok = dialogButton(dialog, IDOK);
    // A click takes both messages, press and release, at a point inside the button.
    SendMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
};

// Each default differs from the value the preset test tunes it to, so after the reset to Tuning{}
// only the loaded file can bring the tuned values back.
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
  // The save dialog makes the preset folder in the user's data folder: a scratch one here.
  void SetUp() override {
    LinkTest::SetUp();
    // The process id keeps test programs running at the same time out of each other's folder.
    scratch = std::filesystem::temp_directory_path() / ("tweaklink_tuned_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    path = (scratch / "tuned.json").string();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Remembers whether the variable was set at all, so that TearDown can unset it again instead
    // of leaving an empty one.
    hadXdg = xdg != nullptr;
    // Copied, since the pointer getenv returned may no longer be valid once the variable is
    // changed below.
    if (xdg) savedXdg = xdg;
    setTestEnv("XDG_DATA_HOME", scratch.string().c_str());
  }
  void TearDown() override {
    // The base fixture goes first, while the scratch folder and the variable that points to it are
    // still there.
    LinkTest::TearDown();
    if (hadXdg) setTestEnv("XDG_DATA_HOME", savedXdg.c_str());
    else unsetTestEnv("XDG_DATA_HOME");
    std::filesystem::remove_all(scratch);
  }
  std::filesystem::path scratch;
  std::string path;
  std::string savedXdg;
  bool hadXdg = false;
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
  DialogAnswer answer{path, ""};
  // Installed before the keys are sent, as the dialog they open has to be answered while settle()
  // runs. The hook holds the address of a local, so it is taken out again below.
  setDialogHook(&DialogAnswer::run, &answer);
  KitTestKeyDown(VK_CONTROL, 0);
  KitTestKey('S', 0);
  KitTestKeyUp(VK_CONTROL);
  settle();
  setDialogHook(nullptr, nullptr);
  ASSERT_TRUE(pumpUntil(app, [&] { return std::filesystem::exists(path); })) << "the editor saved " << path;
  EXPECT_EQ(answer.proposed, (scratch / "kithost" / "presets" / "tweaklink_tuned_test" / "Obj.json").string())
      << "the preset folder is named after the program, the link's default list name";

  // The game starts again from its coded defaults, then takes the tuned values.
  bool loaded = game->with([&](tweaklink::Link& link) {
    // Assigning in place keeps the addresses the view was bound to, so loadPreset writes into this
    // same object. It also sets speedChanges back to 0.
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
    // Both entries are set: 1 for a plus 2 for b.
    EXPECT_EQ(t.flags, 3u);
    // Only the load counts: the plain assignments to speed run no callback, and the file moves it
    // from 5 to 8 once.
    EXPECT_EQ(t.speedChanges, 1);
    return 0;
  });
  EXPECT_TRUE(game->errors().empty());
}

TEST_F(TunedTest, WithoutAThreadTheGameIsEditedThroughTheServer) {
  std::int32_t speed = 5;
  tweaklink::Options o = options();
  o.thread = false;
  // Stored in the fixture's own `game`, which the helpers of the base fixture work with.
  game = std::make_unique<Game>(o, [&](tweaklink::Link& link) {
    link.object("Obj", [&](View& v) {
      v.section("Main", [&](Section& s) { s.group("All", [&](Group& g) { g.intEditor("Speed", &speed, 0, 10); }); });
    });
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  auto* editor = gadget<AgeGadgetEditorInt>(0);
  ASSERT_NE(editor, nullptr);
  EXPECT_STREQ(editor->value()->getText(0), "5");
  // The drag starts in the middle of the slider and ends 4 pixels short of its full travel, close
  // enough to the end for the range 0 to 10 to give 10.
  POINT end = on(editor, editor->sliderStart + editor->travel - 4, 14);
  press(on(editor, editor->sliderStart + editor->travel / 2, 14));
  move(end);
  release(end);
  // The edit still has to pass through the server and be applied by the game's own polling, so the
  // test waits for the value instead of checking it at once.
  EXPECT_TRUE(until([&] { return speed == 10; })) << speed;
}

}  // namespace
