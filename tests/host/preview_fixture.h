// Files for kithost inspect: KMB and JMP fixtures, a scratch folder, and the program run
// on them as a user runs it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tools/kmbwriter/kmbwriter.h"

struct HostOutcome {
  int status = -1;
  std::string out;
};

inline HostOutcome runHost(std::vector<std::string> args) {
  // The program and its plug-in folder go in front, so callers pass just the command and its
  // options.
  args.insert(args.begin(), {KIT_HOST, "--plugins", KIT_PLUGIN_DIR});
  Child child(args, {});
  std::optional<int> status = child.wait(std::chrono::seconds(120));
  // Without an exit status the result is -1, which differs from the exit codes the tests expect.
  return HostOutcome{status.value_or(-1), child.output()};
}

class ScratchFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of each
    // other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("kit_inspect_" + std::to_string(getpid()) + "_" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Just the presence of the variable counts, so an empty value keeps the folder too.
    if (!std::getenv("KIT_KEEP_SCRATCH")) std::filesystem::remove_all(dir_);
  }

  std::string write(const std::string& name, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a program is started on it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }
  nlohmann::json readJson(const std::string& name) const {
    std::ifstream in(dir_ / name);
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw,
    // so callers check is_object() before they rely on the content.
    return nlohmann::json::parse(in, nullptr, false);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// Bytes of a picture whose texels differ from one another.
inline std::vector<uint8_t> patternBytes(size_t count, unsigned seed) {
  std::vector<uint8_t> bytes(count);
  // The i >> 5 term adds one for every 32 bytes; without it the pattern would repeat after 256
  // bytes. With seed 1, byte 0 is 17, byte 1 is 148 and byte 32 is 4210 & 0xFF = 114.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 5)) & 0xFF);
  return bytes;
}

inline kmb::Picture pictureOf(const char* name, uint16_t format, uint16_t width, uint16_t height, uint16_t mipLevels,
                              std::vector<uint8_t> pixels) {
  kmb::Picture p;
  // The header takes the format after the size, the parameters take it before. mipLevels counts
  // the levels after the first, so 2 describes three levels.
  p.header = kmb::TextureHeader{name, width, height, format, mipLevels, 0, 0};
  p.pixels = std::move(pixels);
  return p;
}

inline kmb::Picture solidRgb565(const char* name, uint16_t colour, uint16_t size) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < size * size; ++i)
    bytes.push_back(static_cast<uint8_t>(colour >> 8)), bytes.push_back(colour & 0xFF);
  return pictureOf(name, 4, size, size, 0, bytes);
}

// The shape the fixtures import into: materials "mat0", "glow", "hull" on two joints.
inline const char* const kInspectShape = R"({
  "name": "ship",
  "joints": [
    {"name": "joint0", "groups": [{"material": 0}, {"material": 1}]},
    {"name": "joint1", "groups": [{"material": 2}]}
  ],
  "materials": [{"name": "mat0"}, {"name": "glow"}, {"name": "hull"}]
})";

inline kmb::Track keys(int count) {
  kmb::Track t;
  // Keys stand ten frames apart from 0, and the frame count lies past the last one: keys(3) has
  // keys at 0, 10 and 20 in 30 frames.
  t.storedFrames = static_cast<int16_t>(count * 10);
  for (int k = 0; k < count; ++k) t.keys.push_back(kmb::Key{static_cast<int16_t>(k * 10), {1, 2, 3}, 0, 0});
  return t;
}

// Pictures of every decoded format, sizes that are not whole tiles, mip levels, a short
// one and one of a code without a name; materials with layers, TEV stages and tracks.
inline kmb::File inspectFile() {
  kmb::File file;
  // The report test takes "short" by its place, 8, and checks the totals, so a picture added or
  // moved here changes what it must expect. "short" has 40 of the 128 bytes that 8 x 8 texels of
  // two bytes need.
  file.pictures = {
      pictureOf("grey", 0, 9, 7, 0, patternBytes(4 * 32, 1)),
      pictureOf("eight", 1, 3, 5, 0, patternBytes(32 * 2, 2)),
      pictureOf("ia4", 2, 16, 8, 0, patternBytes(4 * 32, 3)),
      pictureOf("ia8", 3, 4, 4, 2, patternBytes(3 * 32, 4)),
      solidRgb565("red", 0xF800, 16),
      pictureOf("alpha", 5, 8, 8, 1, patternBytes(4 * 32 + 32, 5)),
      pictureOf("deep", 6, 5, 3, 0, patternBytes(2 * 64, 6)),
      pictureOf("dxt", 14, 16, 16, 2, patternBytes(4 * 32 + 32 + 32, 7)),
      pictureOf("short", 4, 8, 8, 0, patternBytes(40, 8)),
      pictureOf("palette", 9, 8, 8, 0, patternBytes(64, 9)),
  };
  kmb::Material mat0;
  mat0.joint = "joint0", mat0.name = "mat0";
  kmb::Layer a, b;
  // Layers refer to pictures by name. "red" and "dxt" are in the list above, while "nothere"
  // further down is not, which gives a layer without an image.
  a.header.name = "red";
  b.header.name = "dxt";
  b.scale = keys(2);
  mat0.layers = {a, b};
  mat0.colour = {10, 20, 30, 40};
  mat0.colourTrack = keys(3);
  mat0.stageCount = 2;
  kmb::Material glow;
  glow.joint = "joint0", glow.name = "glow";
  kmb::Layer c;
  c.header.name = "nothere";
  glow.layers = {c};
  // -5 and 300 lie outside a byte's range, so the tests also see whether report and import treat
  // such values alike.
  glow.registers[1].colour = {-5, 300, 7, 255};
  glow.registers[1].colourTrack = keys(1);
  kmb::Material hull;
  hull.joint = "joint1", hull.name = "hull";
  hull.alphaTrack = keys(2);
  file.models.push_back(kmb::Model{});
  // Joint and material names have to agree with kInspectShape, or the import halts because it
  // cannot find the material.
  file.models[0].materials = {mat0, glow, hull};
  return file;
}

// A level: groups translate a polygon name, two fields with their menus, triangles that
// are found, one not found and one under a name the filter passes over.
inline const char* const kInspectJmp =
    "<GroupInfo>\n group jimen_wall 1 2 3 4 5 6 7 8 9 10 11 wallPoly\n</GroupInfo>\n"
    "<PolygonDefine>\n format A user_data 4\n format B user_data 3\n"
    " menu item a0 item a1 item a2\n menu item b0 item b1\n</PolygonDefine>\n"
    "<PolygonInfo>\n"
    "tri 0 0 0 0 1 0 0 0 1 0 s s s s jimen a2 b1\n"
    "tri 1 1 1 1 2 1 1 1 2 1 s s s s wallPoly a0 b0\n"
    "tri 2 9 9 9 1 0 0 0 1 0 s s s s jimen a1 b1\n"
    "tri 3 0 0 0 1 0 0 0 1 0 s s s s floor a1 b1\n"
    "tri 4 5 5 5 6 5 5 5 6 5 s s s s jimen a2 b0\n"
    "</PolygonInfo>\n";

inline nlohmann::json inspectJmpShape() {
  using nlohmann::json;
  json shape = {{"name", "level"}};
  // Entries 0, 1 and 3 match lines tri 0, 1 and 4 of kInspectJmp by corners and name; entry 1 is
  // reached through the group that turns wallPoly into jimen_wall. No entry has its corner at 9 9
  // 9, and no line lists the one at 8 8 8. Every attribute starts at 7, so a changed word shows
  // that the import tagged the triangle.
  shape["collision"] = {
      {{"a", {0, 0, 0}}, {"b", {1, 0, 0}}, {"c", {0, 1, 0}}, {"name", "jimen"}, {"attribute", 7}},
      {{"a", {1, 1, 1}}, {"b", {2, 1, 1}}, {"c", {1, 2, 1}}, {"name", "jimen_wall"}, {"attribute", 7}},
      {{"a", {0, 0, 0}}, {"b", {1, 0, 0}}, {"c", {0, 1, 0}}, {"name", "floor"}, {"attribute", 7}},
      {{"a", {5, 5, 5}}, {"b", {6, 5, 5}}, {"c", {5, 6, 5}}, {"name", "jimen"}, {"attribute", 7}},
      {{"a", {8, 8, 8}}, {"b", {9, 8, 8}}, {"c", {8, 9, 8}}, {"name", "jimen"}, {"attribute", 7}},
  };
  return shape;
}
