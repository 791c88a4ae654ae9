// Presets in the game, with no server: a file in the editor's format applied to the bound
// variables, held to their ranges, mismatches reported; the game's own values saved and put
// back into their own objects; broken files change nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tweaklink/tweaklink.h"

namespace {

using namespace tweaklink;
using Json = nlohmann::json;

// A link nobody listens for, with no thread: presets need no connection.
Options offline() {
  Options o;
  o.server.port = 1;
  o.direct = true;
  // With no thread a link only works inside poll(), which no test in this file calls, so every
  // effect seen here comes from the preset calls themselves.
  o.thread = false;
  return o;
}

// The initial values all differ from those the first test loads, so a field that still holds its
// default there shows an element that did not arrive. A test must declare its Car before the Link,
// so that the variables outlive the link that points at them.
struct Car {
  int length = 4;
  float grip = 0.5f;
  std::string plate = "KIT 1";
  int mode = 1;
  std::uint32_t lights = 0x100;  // a bit outside the entries: loads leave it alone
  Colour tint{10, 20, 30, 255};
  int torque = 300;
  std::uint8_t gear = 1, spare = 2;  // two elements of one place, taken in order
  int size = 0;                      // a Latin-1 name
  double mass = 1200.25;
  bool lit = false;
  enum class Drive { front, rear, all } drive = Drive::front;
  // Counts the runs of the callback set on Length; no other element touches it.
  int changes = 0;

  // Binds the addresses of this object's own fields. Assigning a fresh Car{} to a described one
  // keeps the bindings and only resets the values, which the save test relies on; a copy of a Car
  // is bound to nothing.
  void describe(View& v) {
    v.section("Body", [this](Section& s) {
      s.group("Shape", [this](Group& g) {
        g.intEditor("Length", &length, 0, 10).afterChange([this] { ++changes; });
        g.floatEditor("Grip", &grip, 0.0f, 1.0f);
        g.text("Plate", &plate, 6);
        g.options("Mode", &mode, {{"Calm", 1}, {"Wild", 2}});
        g.bits("Lights", &lights, {{"front", 1, 0}, {"back", 2, 0}});
        // Both elements are called Gear in the same group, so a file can tell them apart only by
        // order: the first Gear it holds goes to gear, the second to spare.
        g.byteEditor("Gear", &gear, 0, 5);
        g.byteEditor("Gear", &spare, 0, 5);
        // The literal is split because a hex escape takes every hex digit that follows: with the
        // final e joined on, the escape would read as DFE, too large for a char.
        g.intEditor(
            "Gr\xF6\xDF"
            "e",
            &size, 0, 100);
        // The preset type of a double is "float", the same as for a float variable, and that of
        // the bool below is "bits".
        g.doubleEditor("Mass", &mass, 0.0, 1e6);
        g.boolEditor("Lit", &lit);
        g.enumOptions("Drive", &drive, {{"Front", Drive::front}, {"Rear", Drive::rear}, {"All", Drive::all}});
      });
      s.section("Paint", [this](Section& p) { p.group("Coat", [this](Group& g) { g.colour("Tint", &tint); }); });
    });
    v.deferredSection("Engine", [this](Groups& gs) {
      gs.group("Power", [this](Group& g) { g.intEditor("Torque", &torque, 0, 500); });
    });
  }
};

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so two tests of this fixture do not write into
    // each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("tweaklink_preset_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = (folder / name).string();
    // Binary mode writes the bytes as given. The stream is a temporary, closed at the end of this
    // statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static Json element(std::vector<std::string> sections, const std::string& group, const std::string& name,
                      const std::string& type, Json value) {
    // The JSON library makes an object of a braced list when every entry is a pair that starts
    // with a string; an entry of another shape would turn the whole into an array.
    return Json{{"section", sections}, {"group", group}, {"name", name}, {"type", type}, {"value", value}};
  }
  static std::string preset(const Json& elements) {
    // The elements built here carry no "object" key, unlike those savePreset writes. dump() throws
    // on text that is not UTF-8, so names are passed in UTF-8 and not in the Latin-1 bytes the
    // view uses.
    return Json{{"format", "tweakdock preset"}, {"version", 1}, {"view", "Car"}, {"elements", elements}}.dump(2);
  }
  static bool reported(const std::vector<std::string>& errors, const std::string& text) {
    for (const std::string& e : errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path folder;
};

TEST_F(PresetTest, AnEditorPresetReachesTheBoundVariablesHeldToTheirRanges) {
  Car car;
  Link link(offline());
  link.object("Car", [&](View& v) { car.describe(v); });
  Json elements = Json::array({
      element({"Body"}, "Shape", "Length", "int", 99),               // beyond the range: 10
      element({"Body"}, "Shape", "Grip", "float", 0.25),             //
      element({"Body"}, "Shape", "Plate", "string", "LONG PLATE"),   // cut to 6 bytes
      element({"Body"}, "Shape", "Mode", "option", "Wild"),          //
      element({"Body"}, "Shape", "Lights", "bits", 0xFF),            // only the entries' bits
      element({"Body"}, "Shape", "Gear", "byte", 3),                 // the first Gear
      element({"Body"}, "Shape", "Gear", "byte", 9),                 // the second, held to 5
      element({"Body"}, "Shape", "Größe", "int", 42),                // UTF-8 in the file
      element({"Body"}, "Shape", "Mass", "float", 1234.5678901234),  // a double keeps it all
      element({"Body"}, "Shape", "Lit", "bits", 1),                  //
      element({"Body"}, "Shape", "Drive", "option", "All"),          //
      element({"Body", "Paint"}, "Coat", "Tint", "colour", Json::array({300, -5, 7, 8})),
      element({"Engine"}, "Power", "Torque", "int", 450),   // a deferred section's element
      element({"Body"}, "Shape", "Grip", "int", 1),         // another type than the view's
      element({"Body"}, "Shape", "Wheels", "int", 4),       // not in the view
      element({"Body"}, "Shape", "Mode", "option", "Mad"),  // no such option (a second Mode: none)
  });
  // The load succeeds although three of the sixteen elements are refused: a bad element is
  // reported in the error list and does not fail the file.
  ASSERT_TRUE(link.loadPreset(write("car.json", preset(elements))));
  EXPECT_EQ(car.length, 10);
  EXPECT_EQ(car.grip, 0.25f);
  EXPECT_EQ(car.plate, "LONG P");
  EXPECT_EQ(car.mode, 2);
  // The entries cover the bits 1 and 2, so 0xFF counts as 3, and the old 0x100 stays: 0x100 | 3 =
  // 0x103.
  EXPECT_EQ(car.lights, 0x103u);
  EXPECT_EQ(car.gear, 3);
  EXPECT_EQ(car.spare, 5);
  EXPECT_EQ(car.size, 42);
  EXPECT_EQ(car.mass, 1234.5678901234);
  EXPECT_TRUE(car.lit);
  EXPECT_EQ(car.drive, Car::Drive::all);
  // Each channel is held to 0..255 on its own: 300 becomes 255, -5 becomes 0, and 7 and 8 pass
  // unchanged.
  EXPECT_EQ(car.tint, (Colour{255, 0, 7, 8}));
  EXPECT_EQ(car.torque, 450);
  EXPECT_EQ(car.changes, 1) << "the after-change callback ran once";
  std::vector<std::string> errors = link.takeErrors();
  EXPECT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_TRUE(reported(errors, "Body/Shape/Grip (int): the view's is float"));
  EXPECT_TRUE(reported(errors, "Body/Shape/Wheels (int): in no view"));
  EXPECT_TRUE(reported(errors, "Body/Shape/Mode (option): in no view"));
}

TEST_F(PresetTest, AValueThatDoesNotFitItsTypeIsRefusedForThatElementOnly) {
  struct Row {
    std::string type;
    std::string name;
    Json value;
  };
  // Nothing is converted to make it fit: 2.5 is not rounded, "4" is not parsed, a colour needs
  // four numbers, an option is stored by its label and not its number, and 5e9 is above
  // 4294967295, the most 32 bits hold.
  const std::vector<Row> rows = {
      {"int", "Length", 2.5}, {"int", "Length", "4"},  {"colour", "Tint", Json::array({1, 2, 3})},
      {"option", "Mode", 1},  {"string", "Plate", 5},  {"bits", "Lights", -1.5},
      {"float", "Grip", "x"}, {"bits", "Lights", 5e9}, {"int", "Length", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type + " " + row.value.dump());
    // Every row starts from a fresh Car; `before` is bound to no link and so keeps the defaults to
    // compare with.
    Car car, before;
    Link link(offline());
    link.object("Car", [&](View& v) { car.describe(v); });
    std::vector<std::string> sections = {"Body"};
    if (row.type == "colour") sections.push_back("Paint");
    // The sound Gear element stands after the refused one, so its arrival shows that loading went
    // on past the refusal.
    Json elements =
        Json::array({element(sections, row.type == "colour" ? "Coat" : "Shape", row.name, row.type, row.value),
                     element({"Body"}, "Shape", "Gear", "byte", 4)});
    ASSERT_TRUE(link.loadPreset(write("one.json", preset(elements))));
    EXPECT_EQ(car.gear, 4) << "the other element still loads";
    EXPECT_EQ(car.length, before.length);
    EXPECT_EQ(car.tint, before.tint);
    EXPECT_EQ(car.mode, before.mode);
    EXPECT_EQ(car.plate, before.plate);
    EXPECT_EQ(car.lights, before.lights);
    EXPECT_EQ(car.grip, before.grip);
    EXPECT_TRUE(reported(link.takeErrors(), "the stored value does not fit"));
  }
}

TEST_F(PresetTest, SavedValuesComeBackIntoTheirOwnObjects) {
  Car left, right;
  Link link(offline());
  Object a = link.object("Left", [&](View& v) { left.describe(v); });
  link.object("Right", [&](View& v) { right.describe(v); });
  left.length = 7;
  right.length = 2;
  // Near 0.1 neighbouring floats lie about 7e-9 apart, so the added 1e-12 would be lost if the
  // value passed through a float anywhere.
  left.mass = 0.1 + 1e-12;
  right.plate = "\xC4RGER";  // Latin-1 in the game, UTF-8 in the file
  right.tint = Colour{1, 2, 3, 4};
  right.drive = Car::Drive::rear;
  left.lit = true;
  std::string path = (folder / "all.json").string();
  ASSERT_TRUE(link.savePreset(path));

  std::ifstream in(path);
  // With exceptions turned off, a parse failure gives a discarded value, which is_object() below
  // turns into a test failure.
  Json saved = Json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["format"], "tweakdock preset");
  EXPECT_EQ(saved["version"], 1);
  ASSERT_EQ(saved["elements"].size(), 2u * 13u) << "every value element of both, the deferred section's too";
  EXPECT_EQ(saved["elements"][0]["object"], Json::array({"Left"}));
  EXPECT_EQ(saved["elements"][0]["value"], 7);
  // The objects are saved in the order they were added, thirteen elements each, so index 13 is the
  // first of Right and 13 + 2 its third, Plate.
  EXPECT_EQ(saved["elements"][13 + 2]["value"], "ÄRGER");

  Car leftSaved = left, rightSaved = right;
  left = Car{};
  right = Car{};
  // Both objects have the same sections and names; only the object stored with each element sends
  // 7 to one length and 2 to the other.
  ASSERT_TRUE(link.loadPreset(path));
  EXPECT_TRUE(link.takeErrors().empty());
  EXPECT_EQ(left.length, 7);
  EXPECT_EQ(right.length, 2);
  EXPECT_EQ(left.mass, leftSaved.mass) << "a double comes back whole";
  EXPECT_EQ(right.plate, rightSaved.plate);
  EXPECT_EQ(right.tint, rightSaved.tint);
  EXPECT_EQ(right.drive, Car::Drive::rear);
  EXPECT_TRUE(left.lit);
  EXPECT_FALSE(right.lit);

  // An object's own preset goes into another object with the same view, and that one alone.
  std::string own = (folder / "left.json").string();
  ASSERT_TRUE(a.savePreset(own));
  right = Car{};
  // Set to something other than the 7 in the file, so that a load reaching Left as well would
  // show.
  left.length = 1;
  // Ids count from 1 in the order the objects were added, so 2 is Right.
  ASSERT_TRUE(link.objectById(2).loadPreset(own));
  EXPECT_EQ(right.length, 7);
  EXPECT_EQ(left.length, 1);
}

TEST_F(PresetTest, BrokenFilesChangeNothing) {
  struct Row {
    const char* what;
    std::string text;
    std::string error;
  };
  const std::vector<Row> rows = {
      {"not JSON", "{\"format\": ", "is not valid JSON"},
      {"not a preset", R"({"format": "something", "version": 1, "elements": []})", "is not a preset"},
      {"a later version", R"({"format": "tweakdock preset", "version": 2, "elements": []})", "of version 2"},
      {"no elements", R"({"format": "tweakdock preset", "version": 1})", "without elements"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Car car;
    Link link(offline());
    link.object("Car", [&](View& v) { car.describe(v); });
    // A fault in the file as a whole makes the load return false, whereas a single bad element
    // still leaves it true.
    EXPECT_FALSE(link.loadPreset(write("broken.json", row.text)));
    EXPECT_EQ(car.length, 4);
    EXPECT_TRUE(reported(link.takeErrors(), row.error));
  }
  Link link(offline());
  EXPECT_FALSE(link.loadPreset((folder / "missing.json").string()));
  EXPECT_TRUE(reported(link.takeErrors(), "cannot be read"));
  // The parent folder does not exist, and saving reports that instead of creating it.
  EXPECT_FALSE(link.savePreset((folder / "no folder" / "x.json").string()));
  EXPECT_TRUE(reported(link.takeErrors(), "cannot be written"));
}

}  // namespace
