// kithost import with the polymark filter, from files to files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/digest.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// status is the exit code, or -1 when there is none to report. out is what the command wrote to
// standard output; its error output is not captured.
struct HostRun {
  int status;
  std::string out;
};

// Runs the command through the shell and waits for it to end. The -1 set first stays in place if
// the pipe cannot be opened.
HostRun run(const std::string& command) {
  HostRun r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  // Appended by count rather than as a C string, so zero bytes would be kept. The loop reads to
  // the end of the output before pclose, since closing earlier could stop a command that is still
  // writing.
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int raw = pclose(pipe);
  // pclose returns a wait status, not the exit code, so it has to be unpacked. A shell ended by a
  // signal has no exit code and gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The stream is a temporary, so it is flushed and closed at the end of this statement, and the
// file is complete before the host is started.
void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(JmpHostTest, ImportWritesTheWordsAndPrintsTheLog) {
  // The process id keeps test runs going on at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("kit_jmp_host_" + std::to_string(getpid()));
  fs::create_directories(dir);
  json shape = {
      {"name", "level"}, {"materials", json::array()}, {"joints", json::array()}, {"lightGroups", json::array()}};
  // Every triangle starts at 7, which none of the expected words equals. The third has the corners
  // of the first but another name, so it shows whether the name is part of the lookup.
  shape["collision"] = {
      {{"a", {0, 0, 0}}, {"b", {1, 0, 0}}, {"c", {0, 1, 0}}, {"name", "jimen"}, {"attribute", 7}},
      {{"a", {1, 1, 1}}, {"b", {2, 1, 1}}, {"c", {1, 2, 1}}, {"name", "jimen_wall"}, {"attribute", 7}},
      {{"a", {0, 0, 0}}, {"b", {1, 0, 0}}, {"c", {0, 1, 0}}, {"name", "floor"}, {"attribute", 7}},
  };
  write(dir / "shape.json", shape.dump());
  write(dir / "level.jmp",
        "<GroupInfo>\n group jimen_wall 1 2 3 4 5 6 7 8 9 10 11 wallPoly\n</GroupInfo>\n"
        "<PolygonDefine>\n format A user_data 4\n format B user_data 3\n"
        " menu item a0 item a1 item a2\n menu item b0 item b1\n</PolygonDefine>\n"
        "<PolygonInfo>\n"
        "tri 0 0 0 0 1 0 0 0 1 0 s s s s jimen a2 b1\n"
        "tri 1 1 1 1 2 1 1 1 2 1 s s s s wallPoly a0 b0\n"
        "tri 2 9 9 9 1 0 0 0 1 0 s s s s jimen a1 b1\n"
        "</PolygonInfo>\n");
  HostRun r = run(std::string(KIT_HOST) + " import --filter polymark --shape " + (dir / "shape.json").string() +
                  " --out " + (dir / "result.json").string() + " " + (dir / "level.jmp").string());
  // One triangle in the file is missing from the shape, and the exit code is still 0: that is
  // reported in the log, not treated as a failure.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("filtJmpParser:  jimen_wall wallPoly\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("filtJmpParser:  A / 4 / 28 : ( (x) >> 28 ) & 15\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("filtJmpParser: COULD NOT FIND TRIANGLE!!\n"
                       "filtJmpParser: \t(9.000000, 9.000000, 9.000000) (1.000000, 0.000000, 0.000000) "
                       "(0.000000, 1.000000, 0.000000)\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("filtJmpParser: \n Import JMP is Done !!\n")) << r.out;

  std::ifstream in(dir / "result.json");
  // With exceptions turned off, text that does not parse gives a discarded value, so the assertion
  // below fails in the ordinary way instead of the test throwing.
  json result = json::parse(in, nullptr, false);
  ASSERT_TRUE(result.is_object());
  // Fatal, because the lines below index the first three entries.
  ASSERT_EQ(result["collision"].size(), 3u);
  EXPECT_EQ(result["collision"][0]["attribute"], 0x20000000u);
  // The file's wallPoly leads through the group to jimen_wall. "a0 b0" adds nothing, so only the
  // flipped bit 25 is set.
  EXPECT_EQ(result["collision"][1]["attribute"], 0x2000000u);
  EXPECT_EQ(result["collision"][2]["attribute"], 7u) << "a triangle the file names under another name stays";
  EXPECT_EQ(result["collision"][1]["name"], "jimen_wall");
  fs::remove_all(dir);
}

// Corners whose shortest round-trip text takes every form, and names that need escaping.
float cornerValue(int i, int k) {
  // Among them are the largest float, the smallest normal one, a subnormal, negative zero and
  // 2^24.
  static const float odd[] = {0.1f,       -2.5f,       1e-7f, 3.4028235e38f, 1.1754944e-38f, 1e-45f, -0.0f,
                              123456.79f, 0.33333334f, 1e30f, 16777216.0f,   0.5f,           100.0f, -7.25e-3f};
  // Applies to the first coordinate of each corner. Triangle 0 takes entries 0, 3 and 6: 0.1,
  // 3.4028235e38 and -0.
  if (k % 3 == 0) return odd[static_cast<size_t>(i + k) % std::size(odd)];
  // Multiples of a quarter, which floats of this size hold exactly. They differ for every i, so no
  // two triangles share their corners.
  return static_cast<float>(i) * 0.25f + static_cast<float>(k);
}

// The result of a large import, byte for byte, as the import command wrote it when this
// test was made: its layout and number texts are part of the file format.
TEST(JmpHostTest, ResultKeepsItsBytes) {
  fs::path dir = fs::temp_directory_path() / ("kit_jmp_golden_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Taken in turn by i % 4. "wall" does not start with jimen, so its triangles keep their words
  // although most of them have a line in the file.
  const char* names[] = {"jimen", "jimen_\"quoted\"", "jimen_\u00e9\t", "wall"};
  json collision = json::array();
  std::string lines;
  // Ample for one line: a float printed with %.9g takes at most 15 characters. Nine significant
  // digits bring any float back exactly, which the corner lookup needs.
  char line[512];
  constexpr int kTriangles = 20000;
  for (int i = 0; i < kTriangles; ++i) {
    float v[9];
    for (int k = 0; k < 9; ++k) v[k] = cornerValue(i, k);
    const char* name = names[i % 4];
    // The attribute product wraps modulo 2^32. As the factor is odd, each triangle still gets a
    // start word of its own.
    collision.push_back({{"a", {v[0], v[1], v[2]}},
                         {"b", {v[3], v[4], v[5]}},
                         {"c", {v[6], v[7], v[8]}},
                         {"name", name},
                         {"attribute", static_cast<uint32_t>(i) * 2654435761u}});
    if (i % 7 == 3) continue;  // left as it was
    // Quoted, since two names hold blanks or quotes.
    std::snprintf(line, sizeof line, "tri %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g 0 0 0 0 \"%s\" a%d b%d\n", i,
                  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], i % 4 == 1 ? "jq" : name, i % 3, i % 2);
    lines += line;
  }
  // The extra brace level turns a single entry into an array of one object. The material and joint
  // are there so that their layout counts in the compared bytes too.
  json shape = {{"name", "golden"},
                {"materials", {{{"name", "m0"}, {"shininess", 0.1}}}},
                {"joints", {{{"name", "j"}, {"groups", {{{"material", 0}}}}}}},
                {"lightGroups", json::array()},
                {"collision", collision}};
  write(dir / "shape.json", shape.dump());
  // A name containing quotes cannot be written inside a quoted token, so those triangles are
  // called jq in the file and the group leads back to the real name.
  write(dir / "level.jmp",
        "<GroupInfo>\n group jimen_\"quoted\" 1 2 3 4 5 6 7 8 9 10 11 jq\n</GroupInfo>\n"
        "<PolygonDefine>\n format A user_data 4\n format B user_data 3\n"
        " menu item a0 item a1 item a2\n menu item b0 item b1\n</PolygonDefine>\n<PolygonInfo>\n" +
            lines + "</PolygonInfo>\n");
  HostRun r = run(std::string(KIT_HOST) + " import --filter polymark --shape " + (dir / "shape.json").string() +
                  " --out " + (dir / "result.json").string() + " " + (dir / "level.jmp").string() + " > /dev/null");
  EXPECT_EQ(r.status, 0);
  std::string bytes = fileBytes((dir / "result.json").string());
  // Parsed and checked before the hash, so a wrong word or name is reported as such and not just
  // as changed bytes.
  json result = json::parse(bytes, nullptr, false);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["collision"][0]["attribute"], 0x2000000u) << "a0 b0";
  EXPECT_EQ(result["collision"][1]["attribute"], 0x10000000u) << "a1 b1, found through its group";
  EXPECT_EQ(result["collision"][3]["attribute"], 3u * 2654435761u) << "not in the file";
  EXPECT_EQ(result["collision"][2]["name"], "jimen_\u00e9\t");
  EXPECT_EQ(bytes.size(), 6068560u);
  // Covers key order, spacing and number text at once. A deliberate change to the written format
  // means recording both the size and this hash anew.
  EXPECT_EQ(fnv1a(bytes), 3787191131942715262ull) << "the result file's text changed";
  fs::remove_all(dir);
}

}  // namespace
