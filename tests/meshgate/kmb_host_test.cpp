// The host program's import command, end to end, on files in a scratch folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/meshgate/kmb_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string& command) {
  Outcome r{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class KithostImport : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kmb_host_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const char* name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }
  Outcome import(const std::string& shape, const std::string& kmbFile) {
    return run(std::string(KIT_HOST) + " --plugins " + KIT_PLUGIN_DIR + " import --filter meshgate --shape " + shape +
               " --out " + result() + " " + kmbFile);
  }
  std::string result() const { return (dir_ / "result.json").string(); }
  nlohmann::json resultJson() const { return nlohmann::json::parse(std::ifstream(result())); }

  fs::path dir_;
};

TEST_F(KithostImport, WritesTheShapeAsTheImportLeftIt) {
  kmb::Material mat0 = material("joint0", "mat0");
  mat0.cullMode = 1;
  mat0.layers = {layer("stone"), layer("stone", 1)};
  mat0.colour = {10, 20, 30, 40};
  kmb::Material glow = material("joint0", "glow");
  glow.stages[0].texMap = 2;
  kmb::File file = fileWith({mat0, glow}, {picture("stone", 32)});
  file.shininess = 6;
  Outcome r = import(write("shape.json", kShipShape), write("ship.kmb", file.bytes()));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("filtKmbParser: got a total of 1 texattrs!!\n"), std::string::npos) << r.out;

  nlohmann::json j = resultJson();
  EXPECT_EQ(j["name"], "ship");
  const auto& group = j["joints"][0]["groups"][0];
  EXPECT_EQ(group["material"]["name"], "mat0");
  EXPECT_EQ(group["material"]["colour"], nlohmann::json::array({10, 20, 30, 40}));
  EXPECT_EQ(group["material"]["shininess"], 6.0);
  EXPECT_EQ(group["material"]["texGenCount"], 3);
  EXPECT_EQ(group["material"]["texGens"][2], nlohmann::json::array({2, 2, 13, 10}));
  EXPECT_EQ(group["material"]["texData"][1]["layerType"], 1);
  EXPECT_EQ(group["material"]["hasBump"], 1);
  EXPECT_EQ(group["materialIndex"], 0);
  EXPECT_EQ(group["mesh"]["packets"][0]["displayLists"][1]["flags"], 0xF1);
  EXPECT_EQ(j["joints"][0]["groups"][1]["material"]["flags"], 7) << "second group keeps the old material";
  EXPECT_EQ(j["lightGroups"][0]["name"], "ship:1");
  ASSERT_EQ(j["materials"].size(), 2u);
  EXPECT_EQ(j["materials"][1]["name"], "glow");
  EXPECT_EQ(j["materials"][1]["tevIndex"], 1);
  ASSERT_EQ(j["tevGroups"].size(), 2u);
  EXPECT_EQ(j["tevGroups"][1]["stages"][0][2], 2);
  EXPECT_EQ(j["tevGroups"][0]["stageCount"], 1);
  EXPECT_EQ(j["textures"][0]["name"], "stone");
  EXPECT_EQ(j["textures"][0]["byteCount"], 32);
  EXPECT_EQ(j["texAttrs"], nlohmann::json::parse(R"([{"index": 0, "image": 0, "wrapFlags": 257, "mode": 0, "value": 0.0}])"));
  EXPECT_TRUE(j["collision"].is_array());
}

TEST_F(KithostImport, FailuresEndWithTheirStatus) {
  std::string shape = write("shape.json", kShipShape);
  std::string missing = write("missing.kmb", fileWith({material("joint0", "nomat")}).bytes());
  Outcome halted = import(shape, missing);
  EXPECT_EQ(halted.status, 3);
  EXPECT_NE(halted.out.find("halt: meshgate/kmbMaterial(17): could not find material"), std::string::npos) << halted.out;
  EXPECT_FALSE(fs::exists(result()));

  struct Bad {
    const char* what;
    std::string shapeText;
    const char* message;
  };
  const Bad bad[] = {
      {"not JSON", "{", "is not valid JSON"},
      {"group material out of range", R"({"joints": [{"name": "j", "groups": [{"material": 4}]}]})",
       "joints[0].groups[0].material 4 is not a position in \"materials\""},
      {"material without name", R"({"materials": [{}]})", "materials[0] needs \"name\""},
      {"text where a number goes", R"({"materials": [{"name": "m", "flags": "x"}]})", "materials[0].flags must be a number"},
      {"number beyond float range", R"({"materials": [{"name": "m", "shininess": -1e300}]})",
       "materials[0].shininess is out of range"},
  };
  std::string kmbFile = write("ok.kmb", fileWith({}).bytes());
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    Outcome r = import(write("bad.json", b.shapeText), kmbFile);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(b.message), std::string::npos) << r.out;
  }
  Outcome shapeIsFolder = import(dir_.string(), kmbFile);
  EXPECT_EQ(shapeIsFolder.status, 1) << shapeIsFolder.out;
  EXPECT_NE(shapeIsFolder.out.find("cannot read " + dir_.string()), std::string::npos) << shapeIsFolder.out;
  Outcome noFile = import(shape, (dir_ / "nothere.kmb").string());
  EXPECT_EQ(noFile.status, 1);
  EXPECT_NE(noFile.out.find("cannot open"), std::string::npos);
  Outcome fullDisk = run(std::string(KIT_HOST) + " --plugins " + KIT_PLUGIN_DIR +
                         " import --filter meshgate --shape " + shape + " --out /dev/full " + kmbFile);
  EXPECT_EQ(fullDisk.status, 1) << fullDisk.out;
  EXPECT_NE(fullDisk.out.find("cannot write /dev/full"), std::string::npos) << fullDisk.out;
  Outcome usage = run(std::string(KIT_HOST) + " import --filter meshgate");
  EXPECT_EQ(usage.status, 2);
}

TEST_F(KithostImport, ShortFileKeepsTheShapeAndStillWrites) {
  std::vector<uint8_t> bytes = fileWith({material("joint0", "mat0")}, {picture("stone")}).bytes();
  bytes.resize(bytes.size() - 100);  // inside the material chunk
  Outcome r = import(write("shape.json", kShipShape), write("short.kmb", bytes));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("filtKmbParser: unexpected end of file at offset "), std::string::npos);
  nlohmann::json j = resultJson();
  EXPECT_EQ(j["textures"].size(), 1u);
  EXPECT_EQ(j["materials"].size(), 3u) << "the material table is replaced only after a model ends";
}

}  // namespace
