// kithost inspect on the KMB and JMP fixtures, its report checked against what kithost
// import puts into the shape from the same files, and its pictures against the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "host/preview/gxtexture.h"
#include "tests/host/preview_fixture.h"
#include "tests/support/png_picture.h"

namespace {

using nlohmann::json;

class InspectReportTest : public ScratchFolder {};

// Returns a pointer into the list, so the list must outlive it; null means that no element has the
// index.
const json* byIndex(const json& list, const json& index) {
  for (const json& e : list)
    if (e["index"] == index) return &e;
  return nullptr;
}

// A track that the report leaves out counts as 0 keys, so it compares equal to a key count of 0 in
// the import's result.
int keyCount(const json& material, const std::string& track) {
  for (const json& t : material["tracks"])
    if (t["track"] == track) return t["keys"].get<int>();
  return 0;
}

TEST_F(InspectReportTest, KmbReportDescribesWhatTheImportPutInTheShape) {
  kmb::File file = inspectFile();
  std::string kmbFile = write("ship.kmb", file.bytes());
  std::string shape = write("shape.json", kInspectShape);
  HostOutcome imported =
      runHost({"import", "--filter", "meshgate", "--shape", shape, "--out", path("result.json"), kmbFile});
  // The import's result is the yardstick for everything below, so the test stops here if there is
  // none.
  ASSERT_EQ(imported.status, 0) << imported.out;
  HostOutcome inspected = runHost({"inspect", kmbFile, "--shape", shape, "--out", path("out")});
  ASSERT_EQ(inspected.status, 0) << inspected.out;
  json result = readJson("result.json");
  json report = readJson("out/report.json");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["version"], 1);
  EXPECT_EQ(report["kind"], "kmb");

  ASSERT_EQ(report["textures"].size(), result["textures"].size());
  for (const json& want : result["textures"]) {
    SCOPED_TRACE(want["name"].get<std::string>());
    // Textures are paired by their index field and not by their place, so the two lists may be in
    // different orders.
    const json* got = byIndex(report["textures"], want["index"]);
    ASSERT_NE(got, nullptr);
    for (const char* key : {"name", "format", "width", "height", "byteCount"}) EXPECT_EQ((*got)[key], want[key]) << key;
    EXPECT_EQ((*got)["mipLevels"], want["mipmaps"]);
    const char* name = gx::formatName(want["format"].get<int>());
    // A format without a name, here just code 9 of "palette", has to be reported as unknown, with
    // a reason and no levels. There is nothing to decode then, so the picture checks are passed
    // over.
    EXPECT_EQ((*got)["formatName"], name ? name : "unknown");
    if (!name) {
      EXPECT_TRUE((*got)["levels"].empty());
      EXPECT_TRUE((*got)["reason"].is_string());
      continue;
    }
    // Every level with data has its picture, the size of its level, decoded from its bytes.
    const kmb::Picture& source = file.pictures[want["index"].get<size_t>()];
    // The expected layout comes from the decoder's own level table, which gives each level's size,
    // offset and byte count.
    std::vector<gx::Level> levels = gx::levelsOf(want["format"], want["width"], want["height"], want["mipmaps"]);
    ASSERT_EQ((*got)["levels"].size(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      const json& level = (*got)["levels"][i];
      ASSERT_TRUE(level["png"].is_string()) << level;
      std::optional<RgbaPicture> png = readPngRgba(dir_ / "out" / level["png"].get<std::string>());
      ASSERT_TRUE(png);
      EXPECT_EQ(png->width, levels[i].width);
      EXPECT_EQ(png->height, levels[i].height);
      std::span<const uint8_t> bytes(source.pixels);
      // Both cuts are limited to the bytes there are, since a span may not be cut past its end.
      // For "short" the level needs 128 bytes and gets the 40 that exist.
      bytes = bytes.subspan(std::min<size_t>(bytes.size(), levels[i].offset));
      gx::Picture decoded =
          gx::decodeLevel(want["format"], bytes.first(std::min<size_t>(bytes.size(), levels[i].bytes)), levels[i].width,
                          levels[i].height);
      // The whole level is compared, including texels whose data is missing, so the program and
      // the direct decoder call must fill those alike.
      EXPECT_EQ(0, std::memcmp(png->rgba.data(), decoded.texels.data(), png->rgba.size())) << "level " << i;
    }
  }
  const json& shortOne = report["textures"][8];
  EXPECT_EQ(shortOne["name"], "short");
  EXPECT_FALSE(shortOne["complete"]);
  // 8 x 8 texels of two bytes need 128 bytes in four tiles of 32. The 40 bytes present fill one
  // tile, and the 8 left over do not count as a second.
  EXPECT_EQ(shortOne["shortBy"], 128 - 40);
  EXPECT_EQ(shortOne["levels"][0]["tilesDecoded"], 1);
  EXPECT_EQ(shortOne["levels"][0]["tilesNeeded"], 4);

  ASSERT_EQ(report["materials"].size(), result["materials"].size());
  for (size_t m = 0; m < result["materials"].size(); ++m) {
    const json& want = result["materials"][m];
    // Materials, unlike textures, are paired by place, so the report must keep the import's order.
    const json& got = report["materials"][m];
    SCOPED_TRACE(want["name"].get<std::string>());
    EXPECT_EQ(got["name"], want["name"]);
    EXPECT_EQ(got["colours"]["material"], want["colour"]);
    ASSERT_EQ(got["layers"].size(), want["texCount"].get<size_t>());
    for (size_t l = 0; l < got["layers"].size(); ++l) {
      int attr = want["texData"][l]["attrIndex"];
      EXPECT_EQ(got["layers"][l]["attrIndex"], attr);
      // A negative attrIndex means the layer has no attribute entry, and it must not be used as a
      // subscript; the report then has to give null for the image.
      json image = attr < 0 ? json(nullptr) : result["texAttrs"][static_cast<size_t>(attr)]["image"];
      EXPECT_EQ(got["layers"][l]["image"], image) << "layer " << l;
      EXPECT_EQ(keyCount(got, "layer " + std::to_string(l) + " scale"), want["texData"][l]["scaleKeyCount"]);
    }
    // The import keeps TEV settings in a table of their own, reached through tevIndex, while the
    // report puts them straight into the material.
    const json& tev = result["tevGroups"][want["tevIndex"].get<size_t>()];
    EXPECT_EQ(got["tevStages"], tev["stageCount"]);
    // In the fixture just register 1 of "glow" has a colour and a key of its own; the other
    // registers check the defaults.
    for (size_t r = 0; r < 3; ++r) {
      EXPECT_EQ(got["colours"]["registers"][r], tev["registers"][r]["colour"]);
      EXPECT_EQ(keyCount(got, "register " + std::to_string(r) + " colour"), tev["registers"][r]["colourKeyCount"]);
    }
    EXPECT_EQ(got["colours"]["konst"], tev["konst"]);
    EXPECT_EQ(keyCount(got, "colour"), want["colourKeyCount"]);
    EXPECT_EQ(keyCount(got, "alpha"), want["alphaKeyCount"]);
  }
  EXPECT_EQ(report["materials"][0]["layers"][1]["imageName"], "dxt");
  EXPECT_EQ(report["materials"][0]["tevStages"], 2);
  EXPECT_EQ(report["materials"][1]["layers"][0]["image"], nullptr) << "its image is not in the file";

  const json& totals = report["totals"];
  EXPECT_EQ(totals["textures"], 10);
  EXPECT_EQ(totals["decodedTextures"], 9);
  EXPECT_EQ(totals["incompleteTextures"], 1);
  // One term for each decoded texture in file order, each being its mipLevels plus one: "ia8" and
  // "dxt" give 3, "alpha" gives 2. "palette" adds nothing, so the sum is 14.
  EXPECT_EQ(totals["pictures"], 1 + 1 + 1 + 3 + 1 + 2 + 1 + 3 + 1);
  EXPECT_EQ(totals["materials"], 3);
  EXPECT_EQ(totals["tevGroups"], result["tevGroups"].size());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "out" / "index.html"));
}

TEST_F(InspectReportTest, AKmbWithoutAShapeNeedsNoJointOrStopsAsTheImportDoes) {
  kmb::File pictures;
  // Pictures alone refer to no joint or material, so this file can be inspected without a shape.
  pictures.pictures = {solidRgb565("red", 0xF800, 8)};
  HostOutcome r = runHost({"inspect", write("pictures.kmb", pictures.bytes()), "--out", path("out")});
  ASSERT_EQ(r.status, 0) << r.out;
  json report = readJson("out/report.json");
  EXPECT_EQ(report["textures"].size(), 1u);
  EXPECT_EQ(report["materials"].size(), 0u);

  // This file has materials, and without a shape they cannot be found. The inspection must end
  // with the import's halt message and status 3, and leave no report behind.
  HostOutcome halted = runHost({"inspect", write("ship.kmb", inspectFile().bytes()), "--out", path("halted")});
  EXPECT_EQ(halted.status, 3) << halted.out;
  EXPECT_NE(halted.out.find("halt: meshgate/kmbMaterial(17): could not find material"), std::string::npos)
      << halted.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "halted" / "report.json"));
}

TEST_F(InspectReportTest, OversizedLevelsAndLevelsPastTheDataGetNoPicture) {
  kmb::File file;
  // "huge" goes past the 4096 x 4096 limit named in the reason. Its 32 bytes let just level 0 of
  // 21 start inside the data, which leaves 20 without any. "levels" has the greatest mip count 16
  // bits can hold, so its total of 65536 would wrap to 0 in the same type; its 64 bytes cover two
  // levels of one tile, which leaves 65534.
  file.pictures = {pictureOf("huge", 1, 5000, 5000, 20, patternBytes(32, 1)),
                   pictureOf("levels", 1, 8, 4, 65535, patternBytes(64, 2))};
  HostOutcome r = runHost({"inspect", write("huge.kmb", file.bytes()), "--out", path("out")});
  ASSERT_EQ(r.status, 0) << r.out;
  json report = readJson("out/report.json");
  const json& huge = report["textures"][0];
  ASSERT_EQ(huge["levels"].size(), 1u) << "only the first level starts inside the data";
  EXPECT_TRUE(huge["levels"][0]["png"].is_null());
  EXPECT_NE(huge["levels"][0]["reason"].get<std::string>().find("4096 x 4096"), std::string::npos);
  EXPECT_EQ(huge["levelsWithoutData"], 20);
  EXPECT_FALSE(huge["complete"]);
  const json& levels = report["textures"][1];
  EXPECT_EQ(levels["mipLevels"], 65536);
  ASSERT_EQ(levels["levels"].size(), 2u) << "8 x 4 and 4 x 2 take a tile each";
  EXPECT_EQ(levels["levels"][1]["width"], 4);
  EXPECT_TRUE(levels["levels"][1]["png"].is_string());
  EXPECT_EQ(levels["levelsWithoutData"], 65534);
  // Both pictures belong to "levels".
  EXPECT_EQ(report["totals"]["pictures"], 2);
}

TEST_F(InspectReportTest, JmpReportCountsTheValuesTheImportWrote) {
  std::string jmpFile = write("level.jmp", kInspectJmp);
  std::string shape = write("shape.json", inspectJmpShape().dump());
  HostOutcome imported =
      runHost({"import", "--filter", "polymark", "--shape", shape, "--out", path("result.json"), jmpFile});
  ASSERT_EQ(imported.status, 0) << imported.out;
  HostOutcome inspected = runHost({"inspect", jmpFile, "--shape", shape, "--out", path("out")});
  ASSERT_EQ(inspected.status, 0) << inspected.out;
  json result = readJson("result.json");
  json report = readJson("out/report.json");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["kind"], "jmp");

  // Tagged: the triangles whose word the import changed (every fixture word starts at 7).
  std::vector<uint32_t> words;
  for (const json& t : result["collision"])
    if (t["attribute"] != 7) words.push_back(t["attribute"]);
  // Lines tri 0, 1 and 4. A triangle whose new word happened to be 7 again would be missed above,
  // and this count would show it.
  ASSERT_EQ(words.size(), 3u);
  struct Field {
    const char* name;
    int shift, width;
    std::vector<std::string> names;
  };
  // Fields are packed from the top bit down: A takes 4 bits, so its shift is 32 - 4 = 28, and B
  // takes the next 3, so its shift is 28 - 3 = 25.
  const Field fields[] = {{"A", 28, 4, {"a0", "a1", "a2"}}, {"B", 25, 3, {"b0", "b1"}}};
  ASSERT_EQ(report["fields"].size(), 2u);
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(fields[f].name);
    const json& got = report["fields"][f];
    EXPECT_EQ(got["name"], fields[f].name);
    EXPECT_EQ(got["shift"], fields[f].shift);
    EXPECT_EQ(got["width"], fields[f].width);
    std::map<uint32_t, int> want;
    // The import's words carry bit 25, the lowest bit of B, inverted, so it is flipped back before
    // the field is cut out. For tri 0 with a2 and b1, the upper bits are 0x20000000 in the word
    // and 0x22000000 after the flip, which gives A = 2 and B = 1.
    for (uint32_t w : words) ++want[((w ^ 0x2000000u) >> fields[f].shift) & ((1u << fields[f].width) - 1)];
    std::map<uint32_t, int> counted;
    for (const json& v : got["values"]) {
      counted[v["value"]] = v["triangles"];
      EXPECT_EQ(v["name"], fields[f].names[v["value"].get<size_t>()]);
    }
    // Comparing whole maps also catches surplus values. A must give one triangle for a0 and two
    // for a2; a1 stands just on lines that were not found or skipped, so listing it with 0 would
    // fail.
    EXPECT_EQ(counted, want);
  }
  const json& t = report["triangles"];
  EXPECT_EQ(t["inShape"], 5);
  EXPECT_EQ(t["listed"], 5);
  EXPECT_EQ(t["found"], 3);
  EXPECT_EQ(t["tagged"], 3);
  EXPECT_EQ(t["notFound"], 1);
  EXPECT_EQ(t["skipped"], 1);
  ASSERT_EQ(report["notFound"].size(), 1u);
  EXPECT_EQ(report["notFound"][0]["name"], "jimen");
  EXPECT_EQ(report["notFound"][0]["a"], json::array({9.0, 9.0, 9.0}));
  // The one missing triangle gives two warnings, the message and then a line with its corner.
  ASSERT_EQ(report["warnings"].size(), 2u);
  EXPECT_EQ(report["warnings"][0], "filtJmpParser: COULD NOT FIND TRIANGLE!!");
  EXPECT_NE(report["warnings"][1].get<std::string>().find("(9.000000, 9.000000, 9.000000)"), std::string::npos);
}

TEST_F(InspectReportTest, UsageFaultsEndWithStatusTwo) {
  std::string kmbFile = write("ship.kmb", inspectFile().bytes());
  std::string jmpFile = write("level.jmp", kInspectJmp);
  const std::vector<std::string> bad[] = {
      {"inspect", kmbFile},                                               // no --out
      {"inspect", jmpFile, "--out", path("o")},                           // a JMP needs --shape
      {"inspect", write("odd.bin", "x"), "--out", path("o")},             // no filter for the extension
      {"inspect", kmbFile, "--out", path("o"), "--filter", "tweakdock"},  // not an import filter
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(args.back());
    HostOutcome r = runHost(args);
    // Status 2 with the usage text sets a wrong command line apart from a halted import, which
    // ends with 3.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("usage: kithost inspect"), std::string::npos) << r.out;
  }
}

}  // namespace
