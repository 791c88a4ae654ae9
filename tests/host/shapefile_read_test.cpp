// Reading shape files: what each field becomes, and the fault each kind of bad field gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/shapefile.h"

namespace {

using nlohmann::json;

// Checks how a shape file's JSON becomes records, and which single message a bad file gives. Tests
// enter either with a parsed document or with text written to a temporary file and loaded from its
// path; both ways return an owned shape file, or null with the reason in an error string. The good
// documents put keys in awkward orders, repeat them or add unknown ones, and the checks then
// follow pointers between the records. The bad ones hold a fault in one field, in the JSON itself
// or in opening the file.
std::string faultOf(const char* text) {
  std::string error;
  std::unique_ptr<ShapeFile> file = ShapeFile::fromJson(json::parse(text), error);
  // A document that loads gives an empty text, which matches no expected fault, so a case wrongly
  // accepted fails its comparison.
  return file ? "" : error;
}

TEST(ShapeFileReadTest, FieldsLandInTheirRecords) {
  std::string error;
  // The joints come first and refer to materials not read yet, and "extra" and "unknown" are keys
  // with nested values that must be skipped without disturbing the fields after them. The second
  // material, packet and display list leave fields out to show the defaults.
  auto file = ShapeFile::fromJson(json::parse(R"({
    "joints": [{"extra": {"deep": [[1], {"x": 2}]}, "name": "j0", "groups": [
       {"mesh": {"packets": [{"displayLists": [{"flags": 5}, {}]}, {}], "flags": 3}, "material": 1},
       {"material": 0, "materialIndex": 9}]}],
    "name": "ship",
    "materials": [{"name": "a", "colour": [1, 2, 3, 4], "texVector": [0.5, -1, 2e3], "shininess": 2.5,
                   "texGens": [[1, 2, 3, 4], [5, 6, 7, 8]], "flags": 4294967295,
                   "texData": [{"srt": [1, 2, 3, 4, 5, 6, 7.5], "wrapS": 2, "matrixSlot": 3}]},
                  {"name": "b", "unknown": [1, 2, 3]}],
    "lightGroups": [{"name": "ship:1", "joint": 0}],
    "collision": [{"name": "floor", "a": [0, 0, 0], "b": [1, 0, 0], "c": [0, 1, 0.25], "attribute": 7}]
  })"),
                                  error);
  ASSERT_TRUE(file) << error;
  const BaseShape& s = file->shape;
  EXPECT_STREQ(s.name, "ship");
  ASSERT_EQ(s.materialCount, 2);
  const Material& a = s.materials[0];
  EXPECT_STREQ(a.name, "a");
  EXPECT_EQ(a.flags, 4294967295u);
  EXPECT_EQ(a.colour, (Colour{1, 2, 3, 4}));
  EXPECT_EQ(a.texVector.y, -1.0f);
  EXPECT_EQ(a.shininess, 2.5f);
  ASSERT_EQ(a.texGenCount, 2);
  // Each inner array fills one record in order, so the last number of [5, 6, 7, 8] is the second
  // record's matrix.
  EXPECT_EQ(a.texGens[1].matrix, 8);
  ASSERT_EQ(a.texCount, 1);
  EXPECT_EQ(a.texData[0].srt[6], 7.5f);
  EXPECT_EQ(a.texData[0].wrapS, 2);
  EXPECT_EQ(a.texData[0].matrixSlot, 3);
  // A list that is not in the file leaves a null pointer, so code walking it must go by the count
  // or test the pointer.
  EXPECT_EQ(s.materials[1].texGens, nullptr);
  ASSERT_EQ(s.jointCount, 1);
  const Joint& j = s.joints[0];
  EXPECT_STREQ(j.name, "j0");
  ASSERT_EQ(j.groupCount, 2);
  EXPECT_EQ(j.groups->material, &s.materials[1]) << "materials come after the joints in the file";
  // The first group gives no "materialIndex", so it takes the number from "material", which is 1.
  EXPECT_EQ(j.groups->materialIndex, 1);
  ASSERT_NE(j.groups->mesh, nullptr);
  EXPECT_EQ(j.groups->mesh->flags, 3u);
  ASSERT_EQ(j.groups->mesh->packetCount, 2);
  ASSERT_EQ(j.groups->mesh->packets[0].displayListCount, 2);
  EXPECT_EQ(j.groups->mesh->packets[0].displayLists[0].flags, 5u);
  EXPECT_EQ(j.groups->mesh->packets[1].displayLists, nullptr);
  // Groups form a linked list in file order, so the second entry is reached through next.
  EXPECT_EQ(j.groups->next->material, &s.materials[0]);
  // A given "materialIndex" is kept as it is: 9 is accepted with only two materials, while the
  // pointer above still follows "material".
  EXPECT_EQ(j.groups->next->materialIndex, 9);
  EXPECT_EQ(j.groups->next->mesh, nullptr);
  // The shape's lightGroups is a parent node and the entries hang below it as children, so the
  // first one is its Child, cast to the entry type.
  const auto* light = static_cast<const LightGroup*>(s.lightGroups->Child());
  ASSERT_NE(light, nullptr);
  EXPECT_STREQ(light->Name(), "ship:1");
  ASSERT_EQ(s.collTris.size(), 1u);
  EXPECT_EQ(s.collTris[0].c.z, 0.25f);
  EXPECT_EQ(s.collTris[0].info.attribute, 7u);
}

// One fault per file, each in the words a user sees after the file's name.
TEST(ShapeFileReadTest, EachFaultNamesItsField) {
  // The limits are tried just past their ends: 256 for a colour part, 65536 for wrapS, 4294967296
  // for flags. A number with a fraction or an exponent is "not whole" before its range matters, so
  // a joint of 1e10 gets that message and not "out of range". A null where a list or object
  // belongs is a fault, not a missing key. A material of -1 is reported as no position in
  // "materials", the same as one past the end.
  struct Case {
    const char* text;
    // The whole message, compared exactly. It holds the path to the field, with positions counted
    // from 0; entries of texGens, texData and displayLists are named without a position.
    const char* fault;
  } cases[] = {
      {R"([])", "a shape file holds one JSON object"},
      {R"(7)", "a shape file holds one JSON object"},
      {R"({"name": 3})", "name must be a text"},
      {R"({"materials": {}})", "shape \"materials\" must be an array"},
      {R"({"joints": 1})", "shape \"joints\" must be an array"},
      {R"({"lightGroups": null})", "shape \"lightGroups\" must be an array"},
      {R"({"materials": [{"name": "m"}, 5]})", "materials[1] must be an object"},
      {R"({"materials": [{"flags": 1}]})", "materials[0] needs \"name\""},
      {R"({"materials": [{"name": ["m"]}]})", "materials[0].name must be a text"},
      {R"({"materials": [{"name": "m", "flags": -1}]})", "materials[0].flags is out of range"},
      {R"({"materials": [{"name": "m", "flags": 4294967296}]})", "materials[0].flags is out of range"},
      {R"({"materials": [{"name": "m", "tevIndex": 1.5}]})", "materials[0].tevIndex must be a whole number"},
      {R"({"materials": [{"name": "m", "tevIndex": 18446744073709551615}]})", "materials[0].tevIndex is out of range"},
      {R"({"materials": [{"name": "m", "colourSpeed": true}]})", "materials[0].colourSpeed must be a number"},
      {R"({"materials": [{"name": "m", "shininess": 1e39}]})", "materials[0].shininess is out of range"},
      {R"({"materials": [{"name": "m", "colour": [1, 2, 3]}]})", "materials[0].colour must hold 4 numbers"},
      {R"({"materials": [{"name": "m", "colour": 7}]})", "materials[0].colour must hold 4 numbers"},
      {R"({"materials": [{"name": "m", "colour": [1, 2, 3, 256]}]})", "materials[0].colour is out of range"},
      {R"({"materials": [{"name": "m", "colour": [1, [2], 3, 4]}]})", "materials[0].colour must be a number"},
      {R"({"materials": [{"name": "m", "texVector": [1, 2, 3, 4]}]})", "materials[0].texVector must hold 3 numbers"},
      {R"({"materials": [{"name": "m", "texGens": {}}]})", "materials[0] \"texGens\" must be an array"},
      {R"({"materials": [{"name": "m", "texGens": [[1, 2, 3, 4], [1]]}]})", "materials[0].texGens must hold 4 numbers"},
      {R"({"materials": [{"name": "m", "texGens": [5]}]})", "materials[0].texGens must hold 4 numbers"},
      {R"({"materials": [{"name": "m", "texGens": [[1, 2, 3, -4]]}]})", "materials[0].texGens is out of range"},
      {R"({"materials": [{"name": "m", "texData": 1}]})", "materials[0] \"texData\" must be an array"},
      {R"({"materials": [{"name": "m", "texData": [[]]}]})", "materials[0].texData entries must be objects"},
      {R"({"materials": [{"name": "m", "texData": [{"wrapS": 65536}]}]})",
       "materials[0].texData.wrapS is out of range"},
      {R"({"materials": [{"name": "m", "texData": [{"srt": [1]}]}]})", "materials[0].texData.srt must hold 7 numbers"},
      {R"({"materials": [{"name": "m", "texData": [{"speed": "x"}]}]})", "materials[0].texData.speed must be a number"},
      {R"({"joints": ["j"]})", "joints[0] must be an object"},
      {R"({"joints": [{"groups": []}]})", "joints[0] needs \"name\""},
      {R"({"joints": [{"name": 1}]})", "joints[0].name must be a text"},
      {R"({"joints": [{"name": "j", "groups": {}}]})", "joints[0] \"groups\" must be an array"},
      {R"({"joints": [{"name": "j", "groups": [1]}]})", "joints[0].groups[0] must be an object"},
      {R"({"joints": [{"name": "j", "groups": [{}]}]})", "joints[0].groups[0] needs \"material\""},
      {R"({"joints": [{"name": "j", "groups": [{"material": "0"}]}]})",
       "joints[0].groups[0].material must be a number"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j"}, {"name": "k", "groups": [{"material": 0}, {"material": 1}]}]})",
       "joints[1].groups[1].material 1 is not a position in \"materials\""},
      {R"({"joints": [{"name": "j", "groups": [{"material": -1}]}]})",
       "joints[0].groups[0].material -1 is not a position in \"materials\""},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "materialIndex": 0.5}]}]})",
       "joints[0].groups[0].materialIndex must be a whole number"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": null}]}]})",
       "joints[0].groups[0].mesh must be an object"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"flags": -2}}]}]})",
       "joints[0].groups[0].mesh.flags is out of range"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"packets": 1}}]}]})",
       "joints[0].groups[0].mesh \"packets\" must be an array"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"packets": [{}, 2]}}]}]})",
       "joints[0].groups[0].mesh.packets[1] must be an object"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"packets": [{"displayLists": {}}]}}]}]})",
       "joints[0].groups[0].mesh.packets[0] \"displayLists\" must be an array"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"packets": [{"displayLists": [3]}]}}]}]})",
       "joints[0].groups[0].mesh.packets[0].displayLists entries must be objects"},
      {R"({"materials": [{"name": "m"}], "joints": [{"name": "j", "groups": [{"material": 0, "mesh": {"packets": [{"displayLists": [{"flags": 0.5}]}]}}]}]})",
       "joints[0].groups[0].mesh.packets[0].displayLists.flags must be a whole number"},
      {R"({"lightGroups": [[]]})", "lightGroups[0] must be an object"},
      {R"({"lightGroups": [{"name": "x:1"}]})", "lightGroups[0] needs \"joint\""},
      {R"({"lightGroups": [{"joint": 1e10, "name": "x:1"}]})", "lightGroups[0].joint must be a whole number"},
      {R"({"lightGroups": [{"joint": 0}]})", "lightGroups[0] needs \"name\""},
      {R"({"lightGroups": [{"joint": 0, "name": 0}]})", "lightGroups[0].name must be a text"},
      {R"({"collision": {}})", "\"collision\" must be an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(faultOf(c.text), c.fault);
  }
}

std::unique_ptr<ShapeFile> loadText(const std::string& text, std::string& error) {
  // The process id keeps test processes that run at the same time from writing over each other's
  // file.
  std::string path = testing::TempDir() + "shape_read_" + std::to_string(getpid()) + ".json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << text;
  std::unique_ptr<ShapeFile> file = ShapeFile::load(path, error);
  // Removed whether or not the load worked; the returned shape is used after this, so it must not
  // depend on the file.
  std::remove(path.c_str());
  return file;
}

// A key given twice keeps its last value, as a parsed document keeps it.
TEST(ShapeFileReadTest, ARepeatedKeyKeepsItsLastValue) {
  std::string error;
  // The first "joints" list names material 3, which neither "materials" list has. The file must
  // still load, so positions can be checked only for the joints that remain, against the materials
  // that remain.
  auto file = loadText(R"({"name": "a", "name": "b",
      "materials": [{"name": "m"}, {"name": "n"}], "materials": [{"name": "o", "flags": 1, "flags": 2}],
      "joints": [{"name": "j", "groups": [{"material": 3}]}], "joints": [{"name": "k", "groups": [{"material": 0}]}],
      "lightGroups": [{"joint": 0, "name": "x:1"}], "lightGroups": [],
      "collision": [{"a": [0, 0, 0], "b": [1, 0, 0], "c": [0, 1, 0], "name": "x"}],
      "collision": [{"a": [5, 0, 0], "a": [0, 0, 0], "b": [1, 0, 0], "c": [0, 1, 0], "name": "y"}]})",
                       error);
  ASSERT_TRUE(file) << error;
  const BaseShape& s = file->shape;
  EXPECT_STREQ(s.name, "b");
  // One and not three: the second list replaces the first and is not added to it.
  ASSERT_EQ(s.materialCount, 1);
  EXPECT_STREQ(s.materials[0].name, "o");
  EXPECT_EQ(s.materials[0].flags, 2u);
  ASSERT_EQ(s.jointCount, 1);
  EXPECT_STREQ(s.joints[0].name, "k");
  // An empty list given last also replaces, so the earlier light group is gone.
  EXPECT_EQ(s.lightGroups->Child(), nullptr);
  ASSERT_EQ(s.collTris.size(), 1u);
  EXPECT_STREQ(s.collTris[0].name, "y");
  // The rule holds inside an entry too: corner "a" is given as 5 and then as 0, and the 0 stays.
  EXPECT_EQ(s.collTris[0].a.x, 0.0f);
}

// A document made in memory may hold bytes that are not UTF-8; they are taken as they are.
TEST(ShapeFileReadTest, DocumentsKeepTheirBytes) {
  std::string error;
  // Neither \xff nor \xe9 is valid UTF-8 here, and dumping this document with the library's
  // defaults would throw. Reading it must therefore take the strings directly, not by way of JSON
  // text.
  json document = {{"name", std::string("ship\xff")}, {"materials", {{{"name", "m\xe9"}, {"shininess", 0.1}}}}};
  auto file = ShapeFile::fromJson(document, error);
  ASSERT_TRUE(file) << error;
  EXPECT_STREQ(file->shape.name, "ship\xff");
  EXPECT_STREQ(file->shape.materials[0].name, "m\xe9");
  // The document holds the double 0.1, which is rounded to the nearest float when stored.
  EXPECT_EQ(file->shape.materials[0].shininess, 0.1f);
}

TEST(ShapeFileReadTest, FilesThatCannotBeReadSayWhy) {
  std::string error;
  EXPECT_FALSE(loadText("{\"materials\": [}", error));
  EXPECT_NE(error.find(" is not valid JSON"), std::string::npos) << error;
  // The wrong type of "name" comes earlier in the text than the broken array, yet the syntax fault
  // must win. A field fault therefore cannot be reported until the whole text has been parsed.
  EXPECT_FALSE(loadText("{\"name\": 5, \"materials\": [}", error));
  EXPECT_NE(error.find(" is not valid JSON"), std::string::npos) << "a file that is not JSON says so first: " << error;
  EXPECT_FALSE(loadText("{\"name\": 5}", error));
  // A field fault read from a file has the path and a colon before the same words that a parsed
  // document gives.
  EXPECT_NE(error.find(".json: name must be a text"), std::string::npos) << error;
  EXPECT_FALSE(ShapeFile::load(testing::TempDir() + "no_such_shape.json", error));
  EXPECT_NE(error.find("cannot open "), std::string::npos) << error;
  // The temporary folder exists but is not a file, so this fails differently from the missing name
  // above, and the step that fails depends on the platform.
  EXPECT_FALSE(ShapeFile::load(testing::TempDir(), error));
#ifdef _WIN32
  const char* folderFault = "cannot open ";  // Windows opens no folder as a file
#else
  const char* folderFault = "cannot read ";  // the folder opens; its read says what it is
#endif
  EXPECT_NE(error.find(folderFault), std::string::npos) << error;
  // Past the parser's first piece of the file.
  std::string big = "{\"unused\": \"" + std::string(200000, 'x') + "\", \"name\": \"far\"}";
  // "name" comes after 200000 characters of a value that is skipped, so it is found only if
  // reading goes on correctly across pieces, even in the middle of a string.
  auto file = loadText(big, error);
  ASSERT_TRUE(file) << error;
  EXPECT_STREQ(file->shape.name, "far");
}

}  // namespace
