// kithost import with the polymark filter, from files to files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

struct HostRun {
  int status;
  std::string out;
};

HostRun run(const std::string& command) {
  HostRun r{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

TEST(JmpHostTest, ImportWritesTheWordsAndPrintsTheLog) {
  fs::path dir = fs::temp_directory_path() / ("kit_jmp_host_" + std::to_string(getpid()));
  fs::create_directories(dir);
  json shape = {{"name", "level"}, {"materials", json::array()}, {"joints", json::array()},
                {"lightGroups", json::array()}};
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
  json result = json::parse(in, nullptr, false);
  ASSERT_TRUE(result.is_object());
  ASSERT_EQ(result["collision"].size(), 3u);
  EXPECT_EQ(result["collision"][0]["attribute"], 0x20000000u);
  EXPECT_EQ(result["collision"][1]["attribute"], 0x2000000u);
  EXPECT_EQ(result["collision"][2]["attribute"], 7u) << "a triangle the file names under another name stays";
  EXPECT_EQ(result["collision"][1]["name"], "jimen_wall");
  fs::remove_all(dir);
}

}  // namespace
