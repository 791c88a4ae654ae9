// Where materials go: the joint's groups first, then its light groups; the models that
// replace the material table; chunk rests; repeated imports; and the fatal stop.
#include <cstdint>
#include <optional>

#include "tests/meshgate/kmb_fixture.h"

namespace {

// The file lists hull first, so mat0 is its material 1, and that position has to become the
// group's materialIndex. The joint's second group is drawn with mat0 too and must keep the old
// material, with flags 7 and index 0: the search ends at its first match, and a copy is placed
// instead of the old material being overwritten.
TEST(KmbPlacement, ReplacesTheFirstGroupOfTheJointWithACopy) {
  kmb::Material m = material("joint0", "mat0");
  m.colour = {1, 2, 3, 4};
  Imported r = import(fileWith({material("joint1", "hull"), m}));
  MatPolyGroup* first = r.shape().joints[0].groups;
  const Material& placed = *first->material;
  EXPECT_STREQ(placed.name, "mat0");
  EXPECT_EQ(placed.colour, (Colour{1, 2, 3, 4}));
  EXPECT_EQ(first->materialIndex, 1);
  // Only the first group drawn with the material gets the new one.
  EXPECT_STREQ(first->next->material->name, "mat0");
  EXPECT_EQ(first->next->material->flags, 7u);
  EXPECT_EQ(first->next->materialIndex, 0);
  // The lines are matched as one string, so their order and adjacency count as well as their
  // words.
  EXPECT_NE(r.console.find("kmbMaterial: *- inserting into baseshape\n"
                           "kmbMaterial:    1. Finding joint named (joint0)\n"
                           "kmbMaterial:    2. Finding material named (mat0) in matpolys\n"
                           "kmbMaterial:    FOUND - Making new complex material for mesh "),
            std::string::npos)
      << r.console;
}

TEST(KmbPlacement, KeepsFieldsTheFileDoesNotSet) {
  // The preset values all differ from those expected after the import, so a stale field cannot
  // pass: shininess goes from 1 to the file's 4, colourFrames from 9 to 0 and tevIndex from 5 to
  // 0.
  const char* shape = R"({"name": "s", "joints": [{"name": "j", "groups": [{"material": 0}]}],
    "materials": [{"name": "m", "tevIndex": 5, "colourFrames": 9, "shininess": 1}]})";
  kmb::File file = fileWith({material("j", "m")});
  file.shininess = 4;
  Imported r = import(file, shape);
  const Material& placed = r.group(0);
  EXPECT_EQ(placed.shininess, 4.0f);
  EXPECT_EQ(placed.colourFrames, 0);
  EXPECT_EQ(placed.tevIndex, 0);
  // A group without a mesh is still found.
  EXPECT_EQ(r.shape().joints[0].groups->mesh, nullptr);
}

// The suffix is dropped before the search and from the stored name, in the group as well as in the
// table. The line that announces the material still prints the name as the file has it.
TEST(KmbPlacement, NameSuffixInParenthesesIsCutOff) {
  Imported r = import(fileWith({material("joint0", "mat0(2)")}));
  EXPECT_STREQ(r.group(0).name, "mat0");
  EXPECT_STREQ(r.shape().materials[0].name, "mat0");
  EXPECT_NE(r.console.find("Material : 'mat0(2)' - joint (joint0)"), std::string::npos);
  EXPECT_NE(r.console.find("2. Finding material named (mat0) in matpolys"), std::string::npos);
}

// The number after the colon in a light group's name is an index into the material table. The
// search reads it against the shape's table (ship:1 is glow there), then the name is rewritten for
// the table that replaces it. Three hulls fill positions 0 to 2, so glow lands at 3 and the group
// becomes ship:3. The repeated hull has to be found each time, since a miss would end the process.
TEST(KmbPlacement, LightGroupIsRenamedToTheMaterialsPosition) {
  kmb::Material glow = material("joint0", "glow");
  glow.colour = {9, 9, 9, 9};
  Imported r =
      import(fileWith({material("joint1", "hull"), material("joint1", "hull"), material("joint1", "hull"), glow}));
  auto* group = static_cast<LightGroup*>(r.shape().lightGroups->Child());
  EXPECT_STREQ(group->Name(), "ship:3");
  ASSERT_EQ(r.shape().materialCount, 4);
  EXPECT_STREQ(r.shape().materials[3].name, "glow");
  EXPECT_EQ(r.shape().materials[3].colour, (Colour{9, 9, 9, 9}));
  // The copy came from the table's "glow", whose other fields it keeps.
  EXPECT_NE(r.console.find("kmbMaterial:    3. Finding material named (glow) in lightgroups\n"
                           "kmbMaterial: checking name ship:1 : glow\n"
                           "kmbMaterial:    FOUND - Making new complex material for lightgroup "),
            std::string::npos)
      << r.console;
}

TEST(KmbPlacement, LightGroupNameKeepsALongShapeNameWhole) {
  const std::string shapeName(300, 's');
  // The joint has no groups, so the search must go on to the light groups. The old prefix "x"
  // differs from the shape's name and still matches, as the number alone selects the material; the
  // new name takes its prefix from the shape. A fixed-size buffer shorter than the 302 characters
  // of the result would cut it.
  const std::string shape = R"({"name": ")" + shapeName + R"(", "joints": [{"name": "j", "groups": []}],
    "lightGroups": [{"joint": 0, "name": "x:0"}], "materials": [{"name": "glow"}]})";
  Imported r = import(fileWith({material("j", "glow")}), shape.c_str());
  EXPECT_EQ(std::string(r.shape().lightGroups->Child()->Name()), shapeName + ":0");
}

TEST(KmbPlacement, LightGroupsOfOtherJointsOrBadNamesArePassedOver) {
  // Only the third group (joint 0, index 1) can hold "glow"; the others must be skipped
  // without reading outside the material table.
  const char* shape = R"({"name": "sh", "joints": [{"name": "j", "groups": []}, {"name": "k", "groups": []}],
    "lightGroups": [{"joint": 1, "name": "sh:1"}, {"joint": 0, "name": "nocolon"}, {"joint": 0, "name": "sh:"},
                    {"joint": 0, "name": "sh:99"}, {"joint": 0, "name": "sh:-1"}, {"joint": 0, "name": "sh:99999999999"}, {"joint": 0, "name": "x:0"},
                    {"joint": 0, "name": "sh:1"}],
    "materials": [{"name": "other"}, {"name": "glow"}]})";
  Imported r = import(fileWith({material("j", "glow")}), shape);
  std::vector<std::string> names;
  for (CoreNode* n = r.shape().lightGroups->Child(); n; n = n->Next()) names.push_back(n->Name());
  // The last group alone changes: its index 1 is glow, and glow is material 0 of the file, hence
  // sh:0. The other names must come through untouched.
  EXPECT_EQ(names,
            (std::vector<std::string>{"sh:1", "nocolon", "sh:", "sh:99", "sh:-1", "sh:99999999999", "x:0", "sh:0"}));
  // A name is logged as checked once its joint matches and its index lies inside the table, which
  // has two entries here. That leaves x:0, which names the wrong material, and sh:1, which
  // matches. The values 99, -1 and 99999999999 are out of range, the last one too large even for
  // 32 bits.
  EXPECT_EQ(occurrences(r.console, "checking name "), 2);
  EXPECT_NE(r.console.find("checking name x:0 : other\n"), std::string::npos);
}

TEST(KmbPlacement, OnlyTheFirstJointOfTheNameIsSearched) {
  const char* shape = R"({"name": "s", "joints": [{"name": "j", "groups": [{"material": 0}]},
    {"name": "j", "groups": [{"material": 1}]}], "materials": [{"name": "a"}, {"name": "b"}]})";
  // The second joint named j does draw b, yet the import must halt, because the search does not go
  // on to a later joint of the same name. EXPECT_EXIT runs the import in a child process, so the
  // halt with code 3 does not end the test run. Its pattern is a regular expression, hence the
  // escaped parentheses.
  EXPECT_EXIT(import(fileWith({material("j", "b")}), shape), testing::ExitedWithCode(3),
              "halt: meshgate/kmbMaterial\\(17\\): could not find material");
}

// The last two cases use materials that the shape does have, but under joint0. They halt all the
// same, so a material's name alone is not enough: the joint must match for mesh groups and light
// groups alike.
TEST(KmbPlacement, MaterialFoundNowhereStopsTheHost) {
  struct Case {
    const char* what;
    const char* joint;
    const char* name;
  };
  const Case cases[] = {{"unknown joint", "nojoint", "mat0"},
                        {"unknown material", "joint0", "nomat"},
                        {"material of another joint", "joint1", "mat0"},
                        {"light group material of another joint", "joint1", "glow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(import(fileWith({material(c.joint, c.name)})), testing::ExitedWithCode(3),
                "halt: meshgate/kmbMaterial\\(17\\): could not find material");
  }
}

// Each model places its materials as it is read, and the table of the last one stays in the shape.
// The first model puts mat0 into joint0's group with index 1; the second then replaces it with its
// own mat0 at index 0. Hull occurs in the first model only, so its group keeps a material that is
// no longer in the table.
TEST(KmbModels, LastModelGivesTheTablesEarlierOnesKeepTheirGroups) {
  kmb::File file;
  kmb::Model first;
  first.materials = {material("joint1", "hull"), material("joint0", "mat0")};
  first.materials[0].stages[0].texMap = 1;
  first.restBytes = 7;  // skipped without a line
  kmb::Model second;
  second.name = "second";
  second.materials = {material("joint0", "mat0")};
  file.models = {first, second};
  Imported r = import(file);
  ASSERT_EQ(r.shape().materialCount, 1);
  EXPECT_STREQ(r.shape().materials[0].name, "mat0");
  EXPECT_EQ(r.shape().tevGroupCount, 1);
  // The first model's materials stay in their groups with their own TEV groups.
  const Material& hull = r.group(1);
  EXPECT_STREQ(hull.name, "hull");
  ASSERT_NE(hull.tevInfo, nullptr);
  // Hull still points to the TEV group built for the first model, so that group has to outlive the
  // replacement of the shape's array. The texMap 1 set above shows up in byte 2 of its first
  // stage.
  EXPECT_NE(hull.tevInfo, &r.shape().tevGroups[0]);
  EXPECT_EQ(hull.tevInfo->stages[0].bytes[2], 1);
  EXPECT_EQ(r.group(0).tevIndex, 0);
  EXPECT_EQ(r.group(0).tevInfo, &r.shape().tevGroups[0]);
  EXPECT_EQ(r.shape().joints[0].groups->materialIndex, 0);
  EXPECT_NE(r.console.find("kmbModelData: got model model0\nkmbModelData: getting 2 materials\n"), std::string::npos);
  EXPECT_NE(r.console.find("kmbModelData: got model second\n"), std::string::npos);
  EXPECT_EQ(r.console.find("skipping"), std::string::npos);
}

// A file without models leaves the three materials and the TEV groups as they were, while one
// model without materials replaces both with empty tables. The texture attribute root is built in
// either case, so later code can rely on it being there.
TEST(KmbModels, EmptyModelsAndModelSections) {
  struct Case {
    const char* what;
    std::vector<kmb::Model> models;
    int materialCount;
  };
  const Case cases[] = {{"no models", {}, 3}, {"a model with no materials", {kmb::Model{}}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::File file;
    file.models = c.models;
    auto shape = shapeFrom(kShipShape);
    // This lives on the test's stack and stands in for the result of a former import. The importer
    // may drop its pointer to it but must not free it.
    RZNTevInfo earlier;
    shape->shape.tevGroups = &earlier;
    shape->shape.tevGroupCount = 1;
    std::string console = importInto(shape->shape, file.bytes());
    EXPECT_EQ(shape->shape.materialCount, c.materialCount);
    EXPECT_EQ(shape->shape.tevGroupCount, c.models.empty() ? 1 : 0);
    EXPECT_EQ(shape->shape.texAttrCount, 0);
    EXPECT_EQ(shape->shape.texAttrs, nullptr);
    ASSERT_NE(shape->shape.texAttrRoot, nullptr);
    EXPECT_NE(console.find("filtKmbParser: got a total of 0 texattrs!!\n"), std::string::npos);
    if (c.models.empty()) {
      EXPECT_EQ(shape->shape.tevGroups, &earlier);
    }
  }
}

// A positive rest adds bytes after a chunk's contents, and a negative delta makes the stated size
// smaller than what was written. After a rest the reader skips ahead; after an overrun it carries
// on from where it stands instead of going back. What follows the altered chunk, hull and then the
// second model, comes out right only if that position is correct.
TEST(KmbChunks, RestsAreSkippedAndOverrunsGoOnFromTheStream) {
  struct Case {
    const char* what;
    int materialRest, materialDelta, modelRest, modelDelta;
    const char* line;
  };
  const Case cases[] = {
      {"material rest", 10, 0, 0, 0, "kmbMaterial: skipping 10 bytes\n"},
      {"model rest", 0, 0, 6, 0, nullptr},
      {"material size too small", 0, -5, 0, 0, "kmbMaterial: chunk ran 5 bytes past its size\n"},
      {"model size too small", 0, 0, 0, -3, "kmbModelData: chunk ran 3 bytes past its size\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::Material first = material("joint0", "mat0");
    first.restBytes = c.materialRest;
    first.sizeDelta = c.materialDelta;
    kmb::File file = fileWith({first, material("joint1", "hull")});
    file.models[0].restBytes = c.modelRest;
    file.models[0].sizeDelta = c.modelDelta;
    file.models.push_back(kmb::Model{});
    // Light group "ship:1" now names the first model's second material.
    file.models[1].materials = {material("joint0", "hull")};
    const char* shape = R"({"name": "ship", "joints": [{"name": "joint0", "groups": [{"material": 0}]},
      {"name": "joint1", "groups": [{"material": 1}]}], "lightGroups": [{"joint": 0, "name": "ship:1"}],
      "materials": [{"name": "mat0"}, {"name": "hull"}]})";
    Imported r = import(file, shape);
    EXPECT_STREQ(r.group(1).name, "hull");
    ASSERT_EQ(r.shape().materialCount, 1);
    EXPECT_STREQ(r.shape().materials[0].name, "hull");
    EXPECT_STREQ(r.shape().lightGroups->Child()->Name(), "ship:0");
    EXPECT_EQ(occurrences(r.console, "skipping"), c.materialRest ? 1 : 0);
    // A line is expected for the two undersized chunks only. The model rest has no line at all,
    // and the material rest reports skipping instead.
    EXPECT_EQ(occurrences(r.console, "past its size"), c.line && !c.materialRest ? 1 : 0);
    if (c.line) {
      EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
    }
    EXPECT_EQ(occurrences(r.console, "unexpected end"), 0);
  }
}

// With a size of INT32_MIN the overrun is 2147483648 plus the bytes read, which a 32-bit
// subtraction would wrap. The expected text stops at 21474 because the remaining digits depend on
// how much was read. INT32_MAX less the bytes read begins with the same digits.
TEST(KmbChunks, ExtremeSizesNeitherOverflowNorRunAway) {
  struct Case {
    const char* what;
    std::optional<int32_t> materialSize, modelSize;
    const char* line;
  };
  const Case cases[] = {
      {"material size most negative", INT32_MIN, std::nullopt, "kmbMaterial: chunk ran 21474"},
      {"model size most negative", std::nullopt, INT32_MIN, "kmbModelData: chunk ran 21474"},
      {"material size past the file", INT32_MAX, std::nullopt, "kmbMaterial: skipping 21474"},
      {"model size past the file", std::nullopt, INT32_MAX, "filtKmbParser: unexpected end of file at offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::File file = fileWith({material("joint0", "mat0")});
    file.models[0].materials[0].size = c.materialSize;
    file.models[0].size = c.modelSize;
    Imported r = import(file);
    EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
    EXPECT_STREQ(r.group(0).name, "mat0");
  }
}

// The second import runs on the shape that the first one changed. Both layers use the picture
// stone, but the second has another wrapS, so they need separate attribute records and the count
// goes from 1 to 2.
TEST(KmbImport, TwiceBuildsFreshAttributeTables) {
  kmb::Material m = material("joint0", "mat0");
  m.layers = {layer("stone")};
  kmb::File file = fileWith({m}, {picture("stone")});
  Imported r = import(file);
  TexAttr* firstRoot = r.shape().texAttrRoot;
  TexAttr* firstArray = r.shape().texAttrs;
  ASSERT_EQ(r.shape().texAttrCount, 1);
  file.models[0].materials[0].layers.push_back(layer("stone"));
  file.models[0].materials[0].layers[1].wrapS = 1;
  importInto(r.shape(), file.bytes());
  // Comparing addresses is meaningful because the old objects still exist: freed memory could be
  // handed out again at the same address. The reads through the old pointers below depend on that
  // too.
  EXPECT_NE(r.shape().texAttrRoot, firstRoot);
  EXPECT_NE(r.shape().texAttrs, firstArray);
  EXPECT_EQ(r.shape().texAttrCount, 2);
  EXPECT_EQ(r.shape().texAttrs[1].index, 1);
  // The first import's records are still there.
  EXPECT_EQ(firstRoot->getChildCount(), 1);
  EXPECT_EQ(firstArray[0].wrapFlags, 0x0101);
}

}  // namespace
