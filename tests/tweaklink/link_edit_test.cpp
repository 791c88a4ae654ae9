// Every editor a game can describe, edited on the real server through mouse and keys, and
// seen changing the game's own variable, with the element's and the group's callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tweaklink/link_fixture.h"
#include "tweakdock/age/ui/agegadgetbitgroup.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/ui/agegadgetoptionbox.h"
#include "tweakdock/age/ui/agegadgetstring.h"

namespace {

using namespace linktest;
using tweaklink::Bit;
using tweaklink::Colour;
using tweaklink::Group;
using tweaklink::Option;
using tweaklink::Section;
using tweaklink::View;

class EditTest : public LinkTest {
 protected:
  // Where the pointer goes for a numeric editor's knob to stand at `position`; a drag's x
  // is the pointer's offset from the drawn left edge plus 4.
  POINT knob(const AgeGadgetEditorInt* g, int position) { return on(g, position, 14); }
  POINT dragTo(const AgeGadgetEditorInt* g, int position) { return on(g, position - 4, 14); }
  void focus(const AgeGadget* g) { click(on(g, 20, 10)); }
};

struct Numbers {
  std::uint8_t level = 3;
  std::int16_t depth = -5;
  std::int32_t speed = 5;
  float blend = 0.5f;
  int counter = 7;  // behind a getter and a setter
  int speedChanges = 0;
  int groupChanges = 0;
};

TEST_F(EditTest, NumericEditorsChangeTheirVariablesAndRunTheCallbacks) {
  Numbers n;
  std::vector<tweaklink::Edit> seen;
  startWith([&](tweaklink::Link& link) {
    link.onEdit([&](const tweaklink::Edit& e) { seen.push_back(e); });
    link.object("Obj", [&](View& v) {
      v.section("Main", [&](Section& s) {
        s.group("Numbers", [&](Group& g) {
          g.byteEditor("Level", &n.level, 0, 10, 250);
          g.shortEditor("Depth", &n.depth, -100, 100, 250);
          g.intEditor("Speed", &n.speed, 0, 10, 250).afterChange([&] { ++n.speedChanges; });
          g.floatEditor("Blend", &n.blend, 0.0f, 1.0f, 250);
          g.intEditor(
              "Counter", [&] { return n.counter; }, [&](int value) { n.counter = value; }, 0, 100, 250);
          g.afterChange([&] { ++n.groupChanges; });
        });
      });
    });
  });
  ASSERT_NO_FATAL_FAILURE(awaitView("Obj"));
  auto* level = gadget<AgeGadgetEditorInt>(0);
  auto* depth = gadget<AgeGadgetEditorInt>(1);
  auto* speed = gadget<AgeGadgetEditorInt>(2);
  auto* blend = gadget<AgeGadgetEditorInt>(3);
  auto* counter = gadget<AgeGadgetEditorInt>(4);
  ASSERT_NE(counter, nullptr);
  EXPECT_STREQ(speed->value()->getText(0), "5") << "the view shows what the game holds";
  EXPECT_STREQ(depth->value()->getText(0), "-5");

  // Eight tenths of the slider: 0 + trunc(10 * 0.8 + 0.5).
  press(knob(speed, speed->sliderStart + speed->travel / 2));
  move(dragTo(speed, speed->sliderStart + speed->travel * 8 / 10));
  release(dragTo(speed, speed->sliderStart + speed->travel * 8 / 10));
  EXPECT_TRUE(until([&] { return n.speed == 8; })) << n.speed;
  EXPECT_TRUE(until([&] { return n.speedChanges >= 2; })) << "the press and the drag each sent a value";

  focus(level);
  key(VK_RIGHT);
  EXPECT_TRUE(until([&] { return n.level == 4; })) << int(n.level);
  focus(depth);
  key(VK_LEFT);
  EXPECT_TRUE(until([&] { return n.depth == -6; })) << n.depth;
  focus(blend);
  key(VK_LEFT);  // floats step by 1.0 as well: one press reaches the minimum
  EXPECT_TRUE(until([&] { return n.blend == 0.0f; })) << n.blend;
  focus(counter);
  key(VK_RIGHT);
  EXPECT_TRUE(until([&] { return n.counter == 8; })) << n.counter;

  game->with([&](tweaklink::Link&) {
    EXPECT_EQ(n.groupChanges, n.speedChanges + 4) << "the group's callback runs for each of its elements";
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().name, "Counter");
    EXPECT_EQ(seen.back().text, "8");
    EXPECT_FALSE(seen.back().pressed);
  });
  EXPECT_TRUE(game->errors().empty());
}

TEST_F(EditTest, ColourChannelsComeFromTheKnobs) {
  Colour tint{255, 128, 0, 255};
  int changes = 0;
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Looks", [&](Group& g) { g.colour("Tint", &tint).afterChange([&] { ++changes; }); });
    });
  });
  auto* g = gadget<AgeGadgetColour>();
  ASSERT_NE(g, nullptr);
  // The green knob (at 163 + trunc(225 * 128 / 255)), dragged to 112 of 225 pixels:
  // trunc(112 / 225 * 255) = 126. Channel rows are hit from 7 pixels below the top, one line
  // and 8 pixels apart.
  int row = 7 + 1 * (glyph().cy + 8) + 16;
  press(on(g, g->sliderStart + 225 * 128 / 255, row));
  move(on(g, g->sliderStart + 112 - 4, row));
  release(on(g, g->sliderStart + 112 - 4, row));
  EXPECT_TRUE(until([&] {
    return tint == Colour{255, 126, 0, 255};
  })) << int(tint.r)
      << " " << int(tint.g) << " " << int(tint.b) << " " << int(tint.a);
  EXPECT_TRUE(until([&] { return changes >= 2; }));
}

TEST_F(EditTest, OptionsBitsAndTextsComeThroughTheirGadgets) {
  int mode = 1;
  std::uint32_t flags = 0x100 | 2;  // 0x100 is the game's own, described by no entry
  std::string title = "start";
  startGame([&](View& v) {
    v.section("Main", [&](Section& s) {
      s.group("Choices", [&](Group& g) {
        g.options("Mode", &mode, {{"Off", 0}, {"Slow", 1}, {"Fast", 5}}, 250);
        g.text("Title", &title, 12);
        g.bits("Flags", &flags, {{"one", 1, 3}, {"two", 2, 3}, {"four", 4, 3}, {"eight", 8, 0}}, 120);
      });
    });
  });
  auto* mode_ = gadget<AgeGadgetOptionBox>(0);
  auto* title_ = gadget<AgeGadgetString>(1);
  auto* flags_ = gadget<AgeGadgetBitGroup>(2);
  ASSERT_NE(flags_, nullptr);
  EXPECT_EQ(mode_->shownOption(), 1);

  press(on(mode_, mode_->labelWidth + 20, 10));  // opens the list
  release(on(mode_, mode_->labelWidth + 20, 10));
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_TRUE(until([&] { return mode == 5; })) << mode;

  auto entry = [&](int i) {
    int lineHeight = glyph().cy;  // columns of eight entries, 110 pixels apart
    return on(flags_, 8 + (i / 8) * 110 + 3, 16 + (i % 8) * (lineHeight + 4) + lineHeight / 2);
  };
  press(entry(2));  // "four" replaces "two" in its exclusion group
  release(entry(2));
  EXPECT_TRUE(until([&] { return flags == (0x100u | 4u); })) << std::hex << flags;
  press(entry(3));  // an independent bit
  release(entry(3));
  EXPECT_TRUE(until([&] { return flags == (0x100u | 4u | 8u); })) << std::hex << flags;

  click(on(title_, 10, 10));
  typeIntoPopup("hello");
  EXPECT_TRUE(until([&] { return title == "hello"; })) << title;

  // The editor stops typing at the game's maximum, so the game gets the first 12 bytes.
  click(on(title_, 10, 10));
  typeIntoPopup("far too long for twelve");
  EXPECT_TRUE(until([&] { return title == "far too long"; })) << title;
  EXPECT_TRUE(game->errors().empty());
}

}  // namespace
