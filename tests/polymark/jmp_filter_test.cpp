// The JMP filter, loaded from its plug-in and run over small texts against a small shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/shape.h"
#include "hostkit/stream.h"
#include "meshgate/shapeimportfilter.h"
#include "host/importheap.h"
#include "tests/support/console_capture.h"

namespace {

// The word every triangle starts with. It equals none of the words expected after a write, so a
// triangle that was never written shows up. 0 would not do, since 0 is itself a possible result,
// as with the values "zz b1".
constexpr uint32_t kUntouched = 0x12345678;
// Begins each print of the filter. In kDone a newline follows it at once, so the closing message
// stands on a line of its own without a prefix.
const std::string P = "filtJmpParser: ";
const std::string kDone = P + "\n Import JMP is Done !!\n";

// Corners of the shape's triangles as a JMP file writes them.
const char* kFloorCorners = "0 0 0  1 0 0  0 1 0";
const char* kWallCorners = "1 1 1  2 1 1  1 2 1";
const char* kFarCorners = "5 5 5  6 5 5  5 6 5";

// Indexes into the collTris that smallShape() fills, so the order here must follow the order of
// its add calls. kTriCount is also the index of the first triangle a test adds after them.
enum Tri { kFloor, kWall, kFloorOther, kFar, kWallJimen, kTriCount };

// The floor corners and the wall corners each appear twice under different names, so a lookup that
// compared only corners or only names would write the wrong triangle. For example, the wall
// corners with the name "jimen" must reach kWallJimen and leave kWall as it was.
BaseShape smallShape() {
  BaseShape shape;
  Vector3f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
  Vector3f p(1, 1, 1), q(2, 1, 1), r(1, 2, 1);
  shape.collTris.add(o, x, y, "jimen", kUntouched);
  shape.collTris.add(p, q, r, "jimen_wall", kUntouched);
  shape.collTris.add(o, x, y, "floor", kUntouched);  // same corners, another name
  shape.collTris.add(Vector3f(5, 5, 5), Vector3f(6, 5, 5), Vector3f(5, 6, 5), "xjimen", kUntouched);
  shape.collTris.add(p, q, r, "jimen", kUntouched);
  return shape;
}

// One triangle line: a number, nine coordinates, four tokens no test depends on, the name, then
// one value per field in the order the fields were declared. The name goes in as given, so a
// caller can pass it with quotes.
std::string tri(const char* corners, const char* name, const char* values) {
  return std::string("tri 7 ") + corners + " s s s s " + name + " " + values + "\n";
}

// An empty argument still opens and closes the section, which lets a test put a tri line after a
// section that has already ended.
std::string polygons(const std::string& tris) { return "<PolygonInfo>\n" + tris + "</PolygonInfo>\n"; }

// Two fields of 4 and 3 bits: shifts 28 and 25.
const std::string kDefine =
    "<PolygonDefine>\n"
    " format A user_data 4\n"
    " format B user_data 3\n"
    " menu\n  item a0\n  item a1\n  item a2\n"
    " menu\n  item b0\n  item b1\n"
    "</PolygonDefine>\n";

// The collision name comes first and the polygon name last, with eleven filler tokens between
// them. A triangle line gives the last one and the filter searches the shape for the first: with
// group("jimen_wall", "wallPoly"), a line naming wallPoly changes the triangle called jimen_wall.
std::string group(const char* collisionName, const char* polygonName) {
  return std::string(" group ") + collisionName + " 1 2 3 4 5 6 7 8 9 10 11 " + polygonName + "\n";
}

// Holds no state of its own: the helpers are static, and each test builds its own shape because an
// import changes the shape in place.
class JmpFilterTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The plug-in is loaded here, and each import then asks for a
  // filter by the same name.
  static void SetUpTestSuite() {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    ASSERT_NE(modMgr.load("polymark"), nullptr);
  }

  // Runs one import and returns what it printed.
  static std::string import(BaseShape& shape, const std::string& text) {
    ConsoleCapture console;
    // In scope before Alloc, so the filter is both made and run while this heap is selected, until
    // the function returns.
    ImportHeap heap;
    auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc("polymark"));
    EXPECT_NE(filter, nullptr);
    // ASSERT_NE returns without a value and so cannot be used in a function that returns a string.
    // The expectation above records the failure and this line leaves by hand, before the null
    // pointer is used.
    if (!filter) return "";
    // The span covers the text's bytes without a terminating zero, so the end of input is known by
    // length alone. It only views the string, which the caller keeps alive for the whole call,
    // even when it is a temporary.
    MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    filter->importShape(&shape, in);
    return console.text();
  }

  // Words in the order the triangles were added, so position i belongs to triangle i of the shape
  // and, for smallShape(), to the Tri of that value.
  static std::vector<uint32_t> attributes(const BaseShape& shape) {
    std::vector<uint32_t> out;
    for (const CollTri& t : shape.collTris) out.push_back(t.info.attribute);
    return out;
  }
};

// Fields take their bits from the top of the word: 4 bits give shift 28, the next 3 give shift 25.
// Each value adds its position in the field's menu, shifted, and then bit 25 (0x2000000) is
// flipped. So "a2 b1" is 0x20000000 + 0x2000000, flipped to 0x20000000, while "a0 b0" is 0 flipped
// to 0x2000000. The flip happens whatever fields are declared, even when none of them covers bit
// 25.
TEST_F(JmpFilterTest, StoresAttributeWords) {
  constexpr uint32_t U = kUntouched;
  // Each text is a complete input of its own. In the case of the empty menu row, C has 2 bits at
  // shift 23, so c1 would add 1 << 23. The expected word lacks it, because the row without items
  // stops the reading of values after A. In the case of equal items, dup stands at positions 1 and
  // 2, and their sum 3 is what gets stored.
  struct Case {
    const char* label;
    std::string text;
    std::vector<uint32_t> expected;  // per triangle of smallShape()
  } cases[] = {
      {"positions 2 and 1 of fields at 28 and 25",
       kDefine + polygons(tri(kFloorCorners, "jimen", "a2 b1")),
       {0x20000000, U, U, U, U}},
      {"first item of every field", kDefine + polygons(tri(kFloorCorners, "jimen", "a0 b0")), {0x2000000, U, U, U, U}},
      {"a value matching no item leaves its field 0",
       kDefine + polygons(tri(kFloorCorners, "jimen", "zz b1")),
       {0, U, U, U, U}},
      {"suffix after jimen",
       kDefine + polygons(tri(kWallCorners, "jimen_wall", "a1 b0")),
       {U, (1u << 28) | 0x2000000, U, U, U}},
      {"jimen further on is skipped", kDefine + polygons(tri(kFarCorners, "xjimen", "a1 b1")), {U, U, U, U, U}},
      {"not jimen is skipped even when the shape has it",
       kDefine + polygons(tri(kFloorCorners, "floor", "a1 b1")),
       {U, U, U, U, U}},
      {"group translates a polygon name",
       "<GroupInfo>\n" + group("jimen_wall", "wallPoly") + "</GroupInfo>\n" + kDefine +
           polygons(tri(kWallCorners, "wallPoly", "a2 b0")),
       {U, (2u << 28) | 0x2000000, U, U, U}},
      {"name of no group is searched as it stands",
       "<GroupInfo>\n" + group("jimen_wall", "wallPoly") + "</GroupInfo>\n" + kDefine +
           polygons(tri(kWallCorners, "jimen", "a2 b0")),
       {U, U, U, U, (2u << 28) | 0x2000000}},
      {"group to a name without jimen is skipped",
       "<GroupInfo>\n" + group("floor", "floorPoly") + "</GroupInfo>\n" + kDefine +
           polygons(tri(kFloorCorners, "floorPoly", "a2 b0")),
       {U, U, U, U, U}},
      {"an empty menu row ends the values",
       "<PolygonDefine>\n format A user_data 4\n format B user_data 3\n format C user_data 2\n"
       " menu item a0 item a1\n menu\n menu item c0 item c1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1 c1")),
       {(1u << 28) ^ 0x2000000, U, U, U, U}},
      {"equal items add both positions",
       "<PolygonDefine>\n format A user_data 4\n menu item a0 item dup item dup\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "dup")),
       {(3u << 28) | 0x2000000, U, U, U, U}},
      {"a keyword read as a format's second word still counts",
       "<PolygonDefine>\n format A user_data 4\n format B menu item a0 item a1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1")),
       {(1u << 28) | 0x2000000, U, U, U, U}},
      {"declared names are their token's first word",
       "<GroupInfo>\n group \"jimen_wall extra\" 1 2 3 4 5 6 7 8 9 10 11 \" wallPoly more\"\n</GroupInfo>\n"
       "<PolygonDefine>\n format A user_data 4\n menu item a0 item \"a1 one\"\n</PolygonDefine>\n" +
           polygons(tri(kWallCorners, "wallPoly", "a1")),
       {U, (1u << 28) | 0x2000000, U, U, U}},
      {"no polygon info changes nothing", kDefine + tri(kFloorCorners, "jimen", "a2 b1"), {U, U, U, U, U}},
      {"tri outside polygon info changes nothing",
       kDefine + polygons("") + tri(kFloorCorners, "jimen", "a2 b1"),
       {U, U, U, U, U}},
      {"a later triangle replaces the word",
       kDefine + polygons(tri(kFloorCorners, "jimen", "a2 b1") + tri(kFloorCorners, "jimen", "a1 b0")),
       {(1u << 28) | 0x2000000, U, U, U, U}},
      {"corners in another order do not match",
       kDefine + polygons(tri("1 0 0  0 0 0  0 1 0", "jimen", "a2 b1")),
       {U, U, U, U, U}},
      {"numbers are read as floats",
       kDefine + polygons(tri("0.0 -0 0e3  1.000 +0 0  0 1e0 0", "jimen", "a2 b1")),
       {0x20000000, U, U, U, U}},
      {"a number that does not parse counts as 0",
       kDefine + polygons(tri("zero 0 0  1 0 0  0 1 0", "jimen", "a2 b1")),
       {0x20000000, U, U, U, U}},
      {"quoted names and comments",
       kDefine + "# a comment\n<PolygonInfo> // here\n" + tri(kFloorCorners, "\"jimen\"", "\"a2\" b1") +
           "</PolygonInfo>\n",
       {0x20000000, U, U, U, U}},
      {"} ends the parse", kDefine + "}\n" + polygons(tri(kFloorCorners, "jimen", "a2 b1")), {U, U, U, U, U}},
      {"a text cut in the middle of a triangle", kDefine + "<PolygonInfo>\ntri 7 0 0 0 1 0", {U, U, U, U, U}},
  };
  for (const Case& c : cases) {
    // Puts the label into every failure message below, as all cases share the same expectation
    // lines.
    SCOPED_TRACE(c.label);
    BaseShape shape = smallShape();
    std::string console = import(shape, c.text);
    // Compares all five words, so a write to a triangle with the same corners but another name
    // fails the case too.
    EXPECT_EQ(attributes(shape), c.expected);
    // Holds also for the cases where } or the end of the text stops the parse early: the closing
    // message is still the last thing printed.
    EXPECT_TRUE(console.ends_with(kDone)) << console;
  }
}

// Compares the whole output, so it also shows that a triangle which is found prints nothing. The
// mask after & is 2^bits - 1: 15 for 4 bits, 7 for 3. The n-th menu is listed under the name of
// the n-th field.
TEST_F(JmpFilterTest, PrintsFieldsMenusAndDone) {
  BaseShape shape = smallShape();
  std::string console = import(shape, kDefine + polygons(tri(kFloorCorners, "jimen", "a2 b1")));
  EXPECT_EQ(console, P + "\n" + P + "   name / total bit / bit shift\n" +          //
                         P + " A / 4 / 28 : ( (x) >> 28 ) & 15\n" +                //
                         P + " B / 3 / 25 : ( (x) >> 25 ) & 7\n" +                 //
                         P + "\n" + P + " Section : A\n" +                         //
                         P + "  0 : a0\n" + P + "  1 : a1\n" + P + "  2 : a2\n" +  //
                         P + "\n" + P + " Section : B\n" +                         //
                         P + "  0 : b0\n" + P + "  1 : b1\n" + kDone);
}

// The first line has a name starting with jimen but corners the shape lacks, so it is reported.
// The second names a triangle the shape does have, but xjimen does not start with jimen, so it is
// passed over without a word. Coordinates print with six decimals.
TEST_F(JmpFilterTest, ReportsTrianglesTheShapeLacks) {
  BaseShape shape = smallShape();
  std::string console = import(shape, kDefine + polygons(tri("9 8 7  1.5 -2 0  0 0 0.25", "jimen_gone", "a2 b1") +
                                                         tri(kFarCorners, "xjimen", "a1 b1")));
  EXPECT_NE(console.find(P + "COULD NOT FIND TRIANGLE!!\n" + P +
                         "\t(9.000000, 8.000000, 7.000000) (1.500000, -2.000000, 0.000000) "
                         "(0.000000, 0.000000, 0.250000)\n"),
            std::string::npos)
      << console;
  // The first and last hit being the same means at most one report. They would also be equal with
  // no report at all, which the expectation above rules out.
  EXPECT_EQ(console.find("COULD NOT FIND"), console.rfind("COULD NOT FIND")) << "only the jimen triangle is reported";
  EXPECT_EQ(attributes(shape), std::vector<uint32_t>(kTriCount, kUntouched));
}

// Lines out of the shape's order are looked up in batches, their values read ahead. A
// triangle the shape lacks gives its values back to be read as ordinary tokens, here one
// that closes the section: what follows is skipped until the section opens again, exactly
// as one lookup at a time reads the file.
TEST_F(JmpFilterTest, LinesOutOfOrderReadAsInOrder) {
  // Triangle i has its corners at (i,0,0), (i+1,0,0) and (i,1,0). The lambda writes the same whole
  // numbers as text, which floats hold exactly, so text and shape agree.
  BaseShape shape;
  constexpr int kCount = 60;
  auto corners = [](int i) {
    return std::to_string(i) + " 0 0  " + std::to_string(i + 1) + " 0 0  " + std::to_string(i) + " 1 0";
  };
  for (int i = 0; i < kCount; ++i)
    shape.collTris.add(Vector3f(float(i), 0, 0), Vector3f(float(i + 1), 0, 0), Vector3f(float(i), 1, 0), "jimen",
                       kUntouched);
  std::string lines;
  // From the last triangle down, so that no line is the one after the last found.
  for (int i = kCount - 1; i >= 40; --i) lines += tri(corners(i).c_str(), "jimen", "a1 b0");
  // With two fields, reading ahead takes "a2" and "</PolygonInfo>" as the values of A and B. Since
  // this triangle is not found, both go back, and the second then closes the section.
  lines += tri("900 0 0  1 0 0  0 1 0", "jimen", "a2 </PolygonInfo>");
  for (int i = 39; i >= 30; --i) lines += tri(corners(i).c_str(), "jimen", "a2 b1");  // outside the section
  // polygons() supplies the first opening and the last closing tag. This one reopens the section
  // that the missing triangle's second value closed, so the tags stay paired.
  lines += "<PolygonInfo>\n";
  for (int i = 29; i >= 0; --i) lines += tri(corners(i).c_str(), "jimen", i % 2 ? "a0 b1" : "a2 b0");
  std::string console = import(shape, kDefine + polygons(lines));
  EXPECT_EQ(console.find("COULD NOT FIND"), console.rfind("COULD NOT FIND")) << console;
  EXPECT_NE(console.find("\t(900.000000, 0.000000, 0.000000)"), std::string::npos) << console;
  // expected starts as 60 zeros and the loop below sets each entry.
  std::vector<uint32_t> got = attributes(shape), expected(kCount);
  for (int i = 0; i < kCount; ++i) {
    // Three ranges, as the lines were written: 40 to 59 got "a1 b0"; 30 to 39 lay outside the
    // section and keep their start word; below 30, odd ones got "a0 b1", whose bit 25 is flipped
    // back to 0, and even ones "a2 b0".
    if (i >= 40) expected[size_t(i)] = (1u << 28) | 0x2000000;
    else if (i >= 30) expected[size_t(i)] = kUntouched;
    else expected[size_t(i)] = i % 2 ? 0 : (2u << 28) | 0x2000000;
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(console.ends_with(kDone));
}

// Missing triangles among lines out of order: each is reported once, in file order, and
// every other one gets its word.
TEST_F(JmpFilterTest, ManyMissingTrianglesOutOfOrder) {
  BaseShape shape;
  constexpr int kCount = 120;
  for (int i = 0; i < kCount; ++i)
    shape.collTris.add(Vector3f(float(i), 0, 0), Vector3f(float(i + 1), 0, 0), Vector3f(float(i), 1, 0), "jimen",
                       kUntouched);
  std::string lines;
  std::vector<int> missing;
  for (int i = kCount - 1; i >= 0; --i) {
    // The shape's coordinates go no higher than 120, so an x from 1000 up cannot match another
    // triangle by chance. The lines run downward, so missing holds 1117, 1114 and so on down to
    // 1000.
    int x = i % 3 == 0 ? 1000 + i : i;  // every third is not in the shape
    if (x != i) missing.push_back(x);
    std::string corners = std::to_string(x) + " 0 0  " + std::to_string(x + 1) + " 0 0  " + std::to_string(x) + " 1 0";
    lines += tri(corners.c_str(), "jimen", i % 2 ? "a1 b1" : "a2 b0");
  }
  std::string console = import(shape, kDefine + polygons(lines));
  // Each search starts just past the hit before it, so a report out of file order is not found and
  // fails the test.
  size_t at = 0;
  for (int x : missing) {
    SCOPED_TRACE(x);
    // The tab and bracket tie the number to the first coordinate of a report, so the same number
    // in a later corner does not count.
    size_t found = console.find("\t(" + std::to_string(x) + ".000000,", at);
    ASSERT_NE(found, std::string::npos) << "each missing triangle once, in file order";
    at = found + 1;
  }
  // All missing x values start with 1, so another report of one of them after the last expected
  // one would be found here.
  EXPECT_EQ(console.find("\t(1", at), std::string::npos) << console;
  std::vector<uint32_t> expected(kCount);
  for (int i = 0; i < kCount; ++i)
    expected[size_t(i)] = i % 3 == 0 ? kUntouched : i % 2 ? (1u << 28) : (2u << 28) | 0x2000000;
  EXPECT_EQ(attributes(shape), expected);
}

// An entry prints the collision name and then the polygon name, without the eleven tokens between.
// With no polygon definition in the text, neither the field table nor a menu is printed.
TEST_F(JmpFilterTest, PrintsGroupEntries) {
  BaseShape shape = smallShape();
  std::string console = import(shape, "<GroupInfo>\n" + group("jimen_wall", "wallPoly") + "</GroupInfo>\n");
  EXPECT_EQ(console, P + " jimen_wall wallPoly\n" + kDone);
}

// Repeated sections keep their tables, but each opening restarts the shared entry counter:
// a second group list overwrites the first from its start and hides the rest of it.
TEST_F(JmpFilterTest, RepeatedSectionsRestartTheCounter) {
  // Each of the four polygon names is used by one triangle line, and only "third" can still be
  // translated. The others are then searched as they stand, and as none of them starts with jimen,
  // they are skipped.
  std::string text = "<GroupInfo>\n" + group("jimen", "first") + group("jimen_wall", "second") +
                     group("jimen_wall", "beyond") + "</GroupInfo>\n" +
                     "<PolygonDefine>\n format A user_data 4\n menu item a0 item a1 item a2\n</PolygonDefine>\n" +
                     "<GroupInfo>\n" + group("jimen", "third") + "</GroupInfo>\n" +
                     "<PolygonDefine>\n format B user_data 3\n menu item b0 item b1\n</PolygonDefine>\n" +
                     polygons(tri(kFloorCorners, "third", "a1 b1") + tri(kWallCorners, "second", "a1 b1") +
                              tri(kFloorCorners, "first", "a1 b1") + tri(kWallCorners, "beyond", "a1 b1"));
  BaseShape shape = smallShape();
  std::string console = import(shape, text);
  // "third" took entry 0 ("first" is gone) and emptied entry 1, which ends the list
  // ("second" and "beyond" are hidden); the second field was added after the first, and
  // both menus keep their own items.
  EXPECT_EQ(attributes(shape), (std::vector<uint32_t>{0x10000000, kUntouched, kUntouched, kUntouched, kUntouched}));
  // Shift 25 shows that the second definition goes on below the 4 bits of A instead of starting
  // again at the top: 32 - 4 - 3 = 25. That is also why "a1 b1" gives 0x10000000 above.
  EXPECT_NE(console.find(P + " B / 3 / 25 :"), std::string::npos) << console;
}

TEST_F(JmpFilterTest, GrowsPastTheFormatCapacities) {
  // 300 groups, names longer than 31 characters, and 40 items in one menu.
  std::string groups = "<GroupInfo>\n";
  // The 299 filler entries come first and the one the triangle needs is number 300, so the name is
  // translated only if the table kept them all.
  for (int i = 0; i < 299; ++i) groups += group("floor", ("poly" + std::to_string(i)).c_str());
  std::string longPoly(80, 'p');
  groups += group("jimen_a_collision_name_longer_than_thirty_one", longPoly.c_str()) + "</GroupInfo>\n";
  std::string items;
  // The common part is 30 characters long, so names cut at 31 would make item 3 and items 30 to 39
  // the same, and their positions would add up instead of giving 39.
  for (int i = 0; i < 40; ++i) items += " item value_with_a_long_name_number_" + std::to_string(i);
  std::string text = groups + "<PolygonDefine>\n format A user_data 6\n menu" + items + "\n</PolygonDefine>\n" +
                     polygons(tri(kFloorCorners, longPoly.c_str(), "value_with_a_long_name_number_39"));
  BaseShape shape = smallShape();
  // Added last, so it lands at index kTriCount. It shares its corners with kFloor, whose name
  // "jimen" is the start of this longer name.
  shape.collTris.add(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                     "jimen_a_collision_name_longer_than_thirty_one", kUntouched);
  import(shape, text);
  // One field of 6 bits has shift 26, and position 39 fits below 64. Bit 25 lies under the field,
  // so the flip sets it.
  EXPECT_EQ(shape.collTris[kTriCount].info.attribute, (39u << 26) ^ 0x2000000);
  // Unchanged, although its corners match: the name has to agree as a whole, not just in its first
  // letters.
  EXPECT_EQ(shape.collTris[kFloor].info.attribute, kUntouched);
}

// What the format does not cover: each case prints its line and parsing goes on.
TEST_F(JmpFilterTest, OutOfFormatDeclarations) {
  // A declaration that is not counted takes neither bits nor a menu. In the first case A fills 30
  // bits at shift 2, B is turned down, and C takes the last 2 bits at shift 0 together with the
  // second menu, so "a1 c1" gives 4 | 1. In the last case B has only bit 30: position 2 is binary
  // 10, whose low bit is 0, so nothing spills into A at bit 31.
  struct Case {
    const char* label;
    std::string text;
    uint32_t floorWord;
    // The complete line with prefix and newline, so extra text at its end would fail the search.
    std::string line;
  } cases[] = {
      {"a width past the 32 bits is not counted",
       "<PolygonDefine>\n format A user_data 30\n format B user_data 3\n format C user_data 2\n"
       " menu item a0 item a1\n menu item c0 item c1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1 c1")),
       (1u << 2) | 1u | 0x2000000, P + "format B: 3 bits do not fit in the 2 bits left; not counted\n"},
      {"a negative width is not counted",
       "<PolygonDefine>\n format A user_data -4\n format B user_data 4\n menu item b0 item b1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "b1")),
       (1u << 28) | 0x2000000, P + "format A: -4 bits do not fit in the 32 bits left; not counted\n"},
      {"a 32-bit field prints all 32 bits as its mask",
       "<PolygonDefine>\n format W user_data 32\n menu item w0 item w1 item w2\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "w2")),
       2u ^ 0x2000000, P + " W / 32 / 0 : ( (x) >> 0 ) & 4294967295\n"},
      {"a format that is not user_data is not counted",
       "<PolygonDefine>\n format X other 4\n format A user_data 4\n menu item a0 item a1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1")),
       (1u << 28) | 0x2000000, P + " A / 4 / 28 : ( (x) >> 28 ) & 15\n"},
      {"an item before any menu is skipped",
       "<PolygonDefine>\n format A user_data 4\n item early\n menu item a0 item a1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1")),
       (1u << 28) | 0x2000000, P + "item early comes before any menu; skipped\n"},
      {"a menu without a format is skipped with its items",
       "<PolygonDefine>\n format A user_data 4\n menu item a0 item a1\n menu item x0 item x1\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a1 x1")),
       (1u << 28) | 0x2000000, P + "menu 1 has no format before it; it and its items are skipped\n"},
      {"an item past the field's width keeps out of the field above",
       "<PolygonDefine>\n format A user_data 1\n format B user_data 1\n menu item a0 item a1\n"
       " menu item b0 item b1 item b2\n</PolygonDefine>\n" +
           polygons(tri(kFloorCorners, "jimen", "a0 b2")),
       0x2000000, P + "item b2: 2 does not fit in the 1 bits of B; only its low bits are stored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BaseShape shape = smallShape();
    std::string console = import(shape, c.text);
    EXPECT_EQ(shape.collTris[kFloor].info.attribute, c.floorWord);
    EXPECT_NE(console.find(c.line), std::string::npos) << console;
    EXPECT_TRUE(console.ends_with(kDone)) << console;
  }
}

// Two runs in one test: one without a shape, one without a console. Both must come back from
// importShape.
TEST_F(JmpFilterTest, NoShapeOrNoConsoleStillEnds) {
  ConsoleCapture console;
  {
    ImportHeap heap;
    auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc("polymark"));
    ASSERT_NE(filter, nullptr);
    std::string text = kDefine;
    MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    filter->importShape(nullptr, in);
  }
  // The input holds a full polygon definition, yet no field table is printed: without a shape only
  // these two messages appear.
  EXPECT_EQ(console.text(), P + "no shape to import into\n" + kDone);

  // sysCon is global, so it is kept here and put back before console goes out of scope. No early
  // return may be added between the two, or whatever runs next would find no console.
  Stream* saved = sysCon;
  sysCon = nullptr;
  BaseShape shape = smallShape();
  std::string text = kDefine + polygons(tri(kFloorCorners, "jimen", "a2 b1"));
  {
    ImportHeap heap;
    auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc("polymark"));
    MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    filter->importShape(&shape, in);
  }
  sysCon = saved;
  // The word for "a2 b1" is still written, so the import's work does not depend on having
  // somewhere to print.
  EXPECT_EQ(shape.collTris[kFloor].info.attribute, 0x20000000u);
}

}  // namespace
