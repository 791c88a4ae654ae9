// The element types that ride on others on the wire: a double as a float, a bool as a bit
// group of one entry, an enumeration as an option list; and the build handles that cannot
// leave their callback.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "tweaklink/preset.h"
#include "tweaklink/registry.h"

namespace {

using namespace tweaklink;
using namespace tweaklink::detail;

static_assert(!std::is_copy_constructible_v<Element> && !std::is_move_constructible_v<Element>);
static_assert(!std::is_copy_constructible_v<Group> && !std::is_move_constructible_v<Group>);
static_assert(!std::is_copy_constructible_v<Groups> && !std::is_copy_constructible_v<Section>);
static_assert(!std::is_copy_constructible_v<View> && !std::is_copy_constructible_v<Call>);
static_assert(!std::is_copy_assignable_v<Group> && !std::is_copy_assignable_v<Element>);

enum class Blend { add = 3, mix = 7 };

// One object whose view holds a double (id 1), a bool (id 2) and an enumeration (id 3).
struct Game {
  double mass = 0.1;
  bool lit = false;
  Blend blend = Blend::add;
  Registry registry;

  Game(double minimum, double maximum) {
    registry.addObject(0, "Obj", [this, minimum, maximum](View& v) {
      v.section("S", [this, minimum, maximum](Section& s) {
        s.group("G", [this, minimum, maximum](Group& g) {
          g.doubleEditor("Mass", &mass, minimum, maximum);
          g.boolEditor("Lit", &lit);
          g.enumOptions("Blend", &blend, {{"Add", Blend::add}, {"Mix", Blend::mix}});
        });
      });
    });
  }
  // The view's bytes, as words from the record of `name` on: its type, id and what follows.
  std::vector<std::int32_t> record(const std::string& name) {
    Writer out;
    EXPECT_TRUE(registry.describeView(1, out));
    std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
    std::size_t at = bytes.find(name) + name.size();
    std::vector<std::int32_t> words;
    for (std::size_t i = at; i + 4 <= bytes.size() && words.size() < 12; i += 4)
      words.push_back(static_cast<std::int32_t>(loadBig32(out.data() + i)));
    return words;
  }
};

float asFloat(std::int32_t word) { return floatOfBits(static_cast<std::uint32_t>(word)); }

TEST(TypesTest, ADoubleGoesAsAFloatHeldToWhatAFloatHoldsAndKeepsItsFullValue) {
  Game game(-1e300, 1e300);
  std::vector<std::int32_t> words = game.record("Mass");
  EXPECT_EQ(words[0], kTypeFloat);
  EXPECT_EQ(words[1], 1);
  EXPECT_EQ(asFloat(words[2]), 0.1f);
  EXPECT_EQ(asFloat(words[3]), -FLT_MAX) << "the range held to a float's";
  EXPECT_EQ(asFloat(words[4]), FLT_MAX);
  EXPECT_EQ(game.mass, 0.1) << "describing the view leaves the double whole";
  game.mass = 1e300;
  EXPECT_EQ(asFloat(game.record("Mass")[2]), FLT_MAX);
  game.registry.applyFloat(1, 2.5f);
  EXPECT_EQ(game.mass, 2.5);

  Game ranged(0.0, 10.0);
  ranged.record("Mass");
  ranged.registry.applyFloat(1, 25.0f);
  EXPECT_EQ(ranged.mass, 10.0) << "held to the range";
  EXPECT_TRUE(ranged.registry.takeErrors().empty());
}

TEST(TypesTest, ABoolIsABitGroupOfOneEntry) {
  Game game(0, 1);
  game.lit = true;
  std::vector<std::int32_t> words = game.record("Lit");
  // The record: type, id, the reply words (type, id), the word, the column width, one entry.
  EXPECT_EQ(words[0], kTypeBits);
  EXPECT_EQ(words[2], kTypeBits);
  EXPECT_EQ(words[3], 2);
  EXPECT_EQ(words[4], 1) << "true is the bit set";
  EXPECT_EQ(words[6], 1) << "an entry";
  EXPECT_EQ(words[7], 3) << "named as the element";
  const struct {
    std::uint32_t word;
    bool lit;
  } rows[] = {{0, false}, {1, true}, {0xFFFFFFFEu, false}, {3, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.word);
    game.registry.applyBits(2, row.word);
    EXPECT_EQ(game.lit, row.lit);
  }
}

TEST(TypesTest, AnEnumerationIsAnOptionListOfItsNamedValues) {
  Game game(0, 1);
  std::vector<std::int32_t> words = game.record("Blend");
  EXPECT_EQ(words[0], kTypeOption);
  EXPECT_EQ(words[4], 3) << "the value of Blend::add";
  game.registry.applyOption(3, 7);
  EXPECT_EQ(game.blend, Blend::mix);
  game.registry.applyOption(3, 5);
  EXPECT_EQ(game.blend, Blend::mix) << "a value the list does not name is refused";
  EXPECT_EQ(game.registry.takeErrors().size(), 1u);
}

// A button that loads a preset rebuilds the view whose binding is running its own press: that
// binding stays alive until the registry is told no callback runs (the end of the poll).
TEST(TypesTest, AButtonThatLoadsAPresetOutlivesTheRebuildItCauses) {
  std::string path = (std::filesystem::temp_directory_path() / "tweaklink_button_preset.json").string();
  std::ofstream(path) << R"({"format": "tweakdock preset", "version": 1, "elements": [
      {"section": ["S"], "group": "G", "name": "Speed", "type": "int", "value": 9}]})";
  Registry registry;
  int speed = 1, presses = 0;
  registry.addObject(0, "Obj", [&](View& v) {
    v.section("S", [&](Section& s) {
      s.group("G", [&](Group& g) {
        g.intEditor("Speed", &speed, 0, 10);
        g.button("Load", [&registry, &path, &presses] {
          EXPECT_TRUE(loadPreset(registry, path, {1}, true));
          ++presses;  // the closure is read after the rebuild
        });
      });
    });
  });
  Writer out;
  ASSERT_TRUE(registry.describeView(1, out));
  registry.pressPlain(2);
  registry.releaseRetired();
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(speed, 9);
  EXPECT_TRUE(registry.takeErrors().empty());
  std::filesystem::remove(path);
}

}  // namespace
