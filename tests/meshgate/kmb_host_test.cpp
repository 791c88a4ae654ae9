// The host program's import command, end to end, on files in a scratch folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/meshgate/kmb_fixture.h"
#include "tests/support/digest.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
};

// Runs the command through the shell and gathers what it prints. A status of -1 means that no pipe
// could be opened or the shell did not exit normally; otherwise it is the exit code. Errors and
// normal output arrive mixed in out, because 2>&1 joins them.
Outcome run(const std::string& command) {
  Outcome r{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  // Appending by length keeps zero bytes. The loop runs until the other end of the pipe is closed,
  // so pclose is not called while the program still has text to write.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Gives each test a scratch folder of its own and the steps to fill it, run the host's import on
// it and read the result back.
class KithostImport : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep apart the folders of test programs running at the same time
    // and of the tests within one run.
    dir_ = fs::temp_directory_path() / ("kmb_host_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const char* name, const std::string& text) {
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before its path is handed to another program.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::string write(const char* name, const std::vector<uint8_t>& bytes) {
    return write(name, std::string(bytes.begin(), bytes.end()));
  }
  // The paths are joined into a shell command without quotes, so the names given to write() must
  // hold no spaces or shell characters. A second call in one test writes to the same result file.
  Outcome import(const std::string& shape, const std::string& kmbFile) {
    return run(std::string(KIT_HOST) + " --plugins " + KIT_PLUGIN_DIR + " import --filter meshgate --shape " + shape +
               " --out " + result() + " " + kmbFile);
  }
  std::string result() const { return (dir_ / "result.json").string(); }
  nlohmann::json resultJson() const { return nlohmann::json::parse(std::ifstream(result())); }

  fs::path dir_;
};

TEST_F(KithostImport, WritesTheShapeAsTheImportLeftIt) {
  kmb::File file = shipFile();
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
  // The two layers take generators 0 and 1, and the bump layer adds this third one. Its source 13
  // is 12 plus 1, the number of the bump layer's own coordinate, and 10 stands for the identity
  // matrix.
  EXPECT_EQ(group["material"]["texGens"][2], nlohmann::json::array({2, 2, 13, 10}));
  EXPECT_EQ(group["material"]["texData"][1]["layerType"], 1);
  EXPECT_EQ(group["material"]["hasBump"], 1);
  EXPECT_EQ(group["materialIndex"], 0);
  // The list starts as 243, which is 0xF3; cull mode 1 puts 1 in its two low bits, giving 0xF1.
  EXPECT_EQ(group["mesh"]["packets"][0]["displayLists"][1]["flags"], 0xF1);
  EXPECT_EQ(j["joints"][0]["groups"][1]["material"]["flags"], 7) << "second group keeps the old material";
  EXPECT_EQ(j["lightGroups"][0]["name"], "ship:1");
  // "hull" is not in the KMB file, so it drops out: the import replaces the material table instead
  // of adding to it.
  ASSERT_EQ(j["materials"].size(), 2u);
  EXPECT_EQ(j["materials"][1]["name"], "glow");
  EXPECT_EQ(j["materials"][1]["tevIndex"], 1);
  ASSERT_EQ(j["tevGroups"].size(), 2u);
  // Byte 2 of a stage entry holds the texture map, the stage setting that shipFile changes for
  // glow. That difference is enough to give glow a TEV group of its own.
  EXPECT_EQ(j["tevGroups"][1]["stages"][0][2], 2);
  EXPECT_EQ(j["tevGroups"][0]["stageCount"], 1);
  EXPECT_EQ(j["textures"][0]["name"], "stone");
  EXPECT_EQ(j["textures"][0]["byteCount"], 32);
  EXPECT_EQ(j["texAttrs"],
            nlohmann::json::parse(R"([{"index": 0, "image": 0, "wrapFlags": 257, "mode": 0, "value": 0.0}])"));
  EXPECT_TRUE(j["collision"].is_array());
}

// Status 3 is for an import that halts, 1 for a file that cannot be read, understood or written,
// and 2 for a command line without the needed arguments.
TEST_F(KithostImport, FailuresEndWithTheirStatus) {
  std::string shape = write("shape.json", kShipShape);
  std::string missing = write("missing.kmb", fileWith({material("joint0", "nomat")}).bytes());
  Outcome halted = import(shape, missing);
  EXPECT_EQ(halted.status, 3);
  EXPECT_NE(halted.out.find("halt: meshgate/kmbMaterial(17): could not find material"), std::string::npos)
      << halted.out;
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
      {"text where a number goes", R"({"materials": [{"name": "m", "flags": "x"}]})",
       "materials[0].flags must be a number"},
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
  // On Linux a folder can be opened like a file and fails only when it is read, so the read itself
  // must be checked.
  Outcome shapeIsFolder = import(dir_.string(), kmbFile);
  EXPECT_EQ(shapeIsFolder.status, 1) << shapeIsFolder.out;
  EXPECT_NE(shapeIsFolder.out.find("cannot read " + dir_.string()), std::string::npos) << shapeIsFolder.out;
  Outcome noFile = import(shape, (dir_ / "nothere.kmb").string());
  EXPECT_EQ(noFile.status, 1);
  EXPECT_NE(noFile.out.find("cannot open"), std::string::npos);
  // Writes to /dev/full fail for lack of space. With buffered output this may show only when the
  // buffer is flushed, so the host has to check the stream after its last write.
  Outcome fullDisk = run(std::string(KIT_HOST) + " --plugins " + KIT_PLUGIN_DIR + " import --filter meshgate --shape " +
                         shape + " --out /dev/full " + kmbFile);
  EXPECT_EQ(fullDisk.status, 1) << fullDisk.out;
  EXPECT_NE(fullDisk.out.find("cannot write /dev/full"), std::string::npos) << fullDisk.out;
  Outcome usage = run(std::string(KIT_HOST) + " import --filter meshgate");
  EXPECT_EQ(usage.status, 2);
}

TEST_F(KithostImport, ShortFileKeepsTheShapeAndStillWrites) {
  std::vector<uint8_t> bytes = fileWith({material("joint0", "mat0")}, {picture("stone")}).bytes();
  bytes.resize(bytes.size() - 100);  // inside the material chunk
  Outcome r = import(write("shape.json", kShipShape), write("short.kmb", bytes));
  // A KMB file that ends early does not fail the command: the import reports it on the console,
  // and what was done until then is written. The picture was complete and is in the result, while
  // the materials are still those of the JSON text.
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("filtKmbParser: unexpected end of file at offset "), std::string::npos);
  nlohmann::json j = resultJson();
  EXPECT_EQ(j["textures"].size(), 1u);
  EXPECT_EQ(j["materials"].size(), 3u) << "the material table is replaced only after a model ends";
}

// Floats whose shortest round-trip text takes every form: fractions, exponents both ways,
// the largest and a subnormal, a negative zero, whole numbers.
constexpr float kOddFloats[] = {0.1f,       -2.5f,       1e-7f, 3.4028235e38f, 1.1754944e-38f, 1e-45f, -0.0f,
                                123456.79f, 0.33333334f, 1e30f, 16777216.0f,   0.5f,           100.0f, -7.25e-3f};

// Wraps around, so any index is valid: with 14 values, index 15 gives the second one, -2.5.
float oddFloat(size_t i) { return kOddFloats[i % std::size(kOddFloats)]; }

// Makes n keys at frames 0, 10, 20 and so on; n of 0 gives an empty track. The factors 1, 3 and 5
// make the value and the two slopes pick different floats: for seed 0 and key 1 they are entries
// 1, 3 and 6.
kmb::Track oddTrack(int n, size_t seed) {
  kmb::Track t;
  t.storedFrames = static_cast<int16_t>(n * 10);
  for (int k = 0; k < n; ++k)
    t.keys.push_back(kmb::Key{static_cast<int16_t>(k * 10),
                              {oddFloat(seed + k), 200, -3},
                              oddFloat(seed + 3 * k),
                              oddFloat(seed + 5 * k + 1)});
  return t;
}

// Every field the result writes takes more than one value across the file, and the picture
// names hold bytes that need escaping or are not UTF-8.
kmb::File richFile(int materials) {
  kmb::File file;
  const char* pictureNames[] = {"stone", "quote\"back\\slash", "tab\tcontrol\x01", "latin\xe9\xff", "snow"};
  for (const char* name : pictureNames) {
    kmb::Picture p = picture(name, 64);
    // Name lengths 5, 16, 12, 7 and 4 give formats 5, 1, 12, 7 and 4, of which 7 is stored as -1,
    // and level counts 2, 1, 0, 1 and 1.
    p.header.format = static_cast<uint16_t>(std::strlen(name) % 15);
    p.header.mipLevels = static_cast<uint16_t>(std::strlen(name) % 3);
    file.pictures.push_back(p);
  }
  file.shininess = 0.1f;
  file.models.push_back(kmb::Model{});
  for (int m = 0; m < materials; ++m) {
    auto u = static_cast<size_t>(m);
    kmb::Material mat = material("joint0", ("mat" + std::to_string(m)).c_str());
    mat.cullMode = static_cast<uint8_t>(m % 4);
    mat.colour = {static_cast<uint8_t>(m), static_cast<uint8_t>(255 - m), 7, static_cast<uint8_t>(m * 3)};
    mat.animated = static_cast<uint8_t>(m % 2);
    mat.anim = kmb::Anim{1, static_cast<uint16_t>(m), oddFloat(u), oddFloat(u + 1)};
    mat.colourTrack = oddTrack(m % 3, u);
    mat.alphaTrack = oddTrack(m % 2, u + 2);
    for (size_t l = 0; l < mat.lighting.size(); ++l) mat.lighting[l] = static_cast<uint8_t>((u + l) % 3);
    mat.texVector = {oddFloat(u), oddFloat(u + 4), oddFloat(u + 9)};
    for (int l = 0; l < m % 5; ++l) {
      kmb::Layer lay =
          layer(pictureNames[(u + static_cast<size_t>(l)) % std::size(pictureNames)], static_cast<uint8_t>(l % 3));
      lay.wrapS = static_cast<uint8_t>(l % 3);
      lay.wrapT = static_cast<uint8_t>(m % 2);
      lay.attrMode = static_cast<uint8_t>(l % 2);
      lay.attrValue = oddFloat(u + static_cast<size_t>(l));
      lay.animated = static_cast<uint8_t>((m + l) % 2);
      for (size_t k = 0; k < lay.srt.size(); ++k) lay.srt[k] = oddFloat(u * 7 + k);
      lay.anim = kmb::Anim{0, 30, oddFloat(u + 2), oddFloat(u + 6)};
      lay.scale = oddTrack(l % 3, u);
      lay.rotation = oddTrack((l + 1) % 3, u + 1);
      lay.translation = oddTrack((l + 2) % 3, u + 2);
      mat.layers.push_back(lay);
    }
    for (size_t r = 0; r < mat.registers.size(); ++r) {
      kmb::TevRegister& reg = mat.registers[r];
      // For m below 200 these stay within -1024 to 1023, as m * 5 reaches 995. From m = 205 on it
      // would pass 1023.
      reg.colour = {static_cast<int16_t>(-m), static_cast<int16_t>(m * 5), 1023, static_cast<int16_t>(-1024 + m)};
      reg.animated = static_cast<uint8_t>((u + r) % 2);
      reg.anim = kmb::Anim{0, 10, oddFloat(u + r), oddFloat(u + r + 1)};
      reg.colourTrack = oddTrack(static_cast<int>((u + r) % 3), u);
      reg.alphaTrack = oddTrack(static_cast<int>(r % 2), u);
    }
    for (size_t k = 0; k < 4; ++k) mat.konst[k] = {static_cast<uint8_t>(m + k), 0, 255, static_cast<uint8_t>(k)};
    mat.stageCount = static_cast<uint8_t>(1 + m % 16);
    for (size_t st = 0; st < mat.stages.size(); ++st) {
      // A sum that leaves 8 when divided by 9 gives 0xFF in place of a map number; the others give
      // 0 to 7. So 8 gives 0xFF and 9 gives 1.
      mat.stages[st].texMap = static_cast<uint8_t>((u + st) % 9 == 8 ? 0xFF : (u + st) % 8);
      mat.stages[st].texCoord = static_cast<uint8_t>(st % 8);
      mat.stages[st].colour.bytes = {static_cast<uint8_t>(st % 16), 1, 2, 3, 0, 0, 0, 1, 0};
    }
    mat.peMode = static_cast<uint8_t>(m % 3);
    file.models[0].materials.push_back(mat);
  }
  return file;
}

std::string richShape(int materials) {
  nlohmann::json mats = nlohmann::json::array(), groups = nlohmann::json::array();
  for (int m = 0; m < materials; ++m) {
    mats.push_back(
        {{"name", "mat" + std::to_string(m)}, {"flags", m}, {"shininess", oddFloat(static_cast<size_t>(m))}});
    groups.push_back(
        {{"material", m}, {"mesh", {{"flags", m % 2}, {"packets", {{{"displayLists", {{{"flags", 240 + m % 4}}}}}}}}}});
  }
  // This last group has no mesh and uses the first material a second time, so the result also
  // covers a group without display lists.
  groups.push_back({{"material", 0}});
  nlohmann::json shape = {{"name", "golden"},
                          {"joints", {{{"name", "joint0"}, {"groups", groups}}, {{"name", "empty"}}}},
                          {"lightGroups", {{{"joint", 0}, {"name", "golden:1"}}}},
                          {"materials", mats}};
  shape["collision"] = {{{"a", {0.1, -0.0, 1e-7}}, {"b", {1, 2, 3}}, {"c", {3.5, 1e30, -2}}, {"name", "floor\u00e9"}}};
  return shape.dump();
}

// The result of a large import, byte for byte, as the import command wrote it when this
// test was made: its layout and number texts are part of the file format.
TEST_F(KithostImport, ResultKeepsItsBytes) {
  Outcome r = import(write("shape.json", richShape(200)), write("rich.kmb", richFile(200).bytes()));
  ASSERT_EQ(r.status, 0) << r.out;
  std::string bytes = fileBytes(result());
  nlohmann::json j = nlohmann::json::parse(bytes);
  EXPECT_EQ(j["materials"].size(), 200u);
  // The bytes E9 and FF are not valid UTF-8 here, and each is written as one replacement
  // character, U+FFFD.
  EXPECT_EQ(j["textures"][3]["name"], "latin\ufffd\ufffd");
  EXPECT_EQ(j["joints"][0]["groups"][199]["material"]["texData"].size(), 4u);
  EXPECT_EQ(bytes.size(), 4334478u);
  EXPECT_EQ(fnv1a(bytes), 10120147055842743238ull) << "the result file's text changed";
}

}  // namespace
