// The Windows build's host program under Wine, driven from Linux: a client here talks to
// `kithost.exe run tweakdock` over loopback, and `kithost.exe import` writes the same result
// as the Linux kithost on the same files; `kithost.exe inspect` writes pictures that decode
// to the Linux ones' pixels. The Windows suite runs this program and names the
// Windows build in KIT_WINDOWS_BUILD; without it the tests are skipped.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/meshgate/kmb_fixture.h"
#include "tests/support/free_port.h"
#include "tests/support/wire_client.h"

namespace {

namespace fs = std::filesystem;

// Null when the variable is not set. SetUp skips the test in that case, which is what lets the
// helpers below build strings from the result.
const char* windowsBuild() { return std::getenv("KIT_WINDOWS_BUILD"); }

// The zip's kithost.exe when the suite unpacked it (KIT_WINDOWS_HOST), else the build's.
std::string windowsHost() {
  const char* packaged = std::getenv("KIT_WINDOWS_HOST");
  return packaged ? packaged : std::string(windowsBuild()) + "/bin/kithost.exe";
}

// A program of the Windows build under Wine, with Linux paths given through Wine's Z: drive.
std::vector<std::string> underWine(std::vector<std::string> args) {
  std::string build = windowsBuild();
  // The order is the script, the build folder, the host program and then the host's own arguments.
  std::vector<std::string> all = {std::string(KIT_SOURCE_DIR) + "/tools/wine-run.sh", build, windowsHost()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Expects an absolute path: /tmp/a becomes Z:/tmp/a. Each path passed to the Windows host needs
// this, while the Linux host takes the plain path.
std::string winePath(const fs::path& p) { return "Z:" + p.string(); }

std::string readAll(const fs::path& p) {
  // Binary mode and iterators keep every byte, zeros included. A file that cannot be opened reads
  // as empty, so callers that need content must check for that.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowsHost : public testing::Test {
 protected:
  void SetUp() override {
    if (!windowsBuild()) GTEST_SKIP() << "KIT_WINDOWS_BUILD names no Windows build";
    // The process id and the test's name together keep runs and tests out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kit_windows_host_" + std::to_string(getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp; dir_ is then still empty and there is nothing to
    // remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path write(const char* name, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a host program.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  fs::path dir_;
};

// Waits until the screenshot of the server window exists and differs from `before`.
std::string shotOtherThan(const fs::path& shot, const std::string& before, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string now = fs::exists(shot) ? readAll(shot) : "";
    // An empty read counts as no picture yet, which covers a file that is missing or has no
    // content so far.
    if (!now.empty() && now != before) return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On timeout the old picture comes back, so callers detect failure by comparing: an empty result
  // for the first shot, an unchanged one later.
  return before;
}

TEST_F(WindowsHost, ServerWindowListsALinuxClientAndAnswersTheHandshake) {
  int port = freePort();
  fs::path shots = dir_ / "shots";
  // The child gets its port through the environment, and the client below must use the same
  // number.
  Child host(underWine({"run", "tweakdock", "--screenshots", winePath(shots)}),
             {"KIT_TWEAK_PORT=" + std::to_string(port)});
  auto app = connectWithin(port, std::chrono::seconds(60));
  ASSERT_NE(app, nullptr) << host.output();
  // Taken before any client announces itself, as the picture that the later one has to differ
  // from.
  std::string empty = shotOtherThan(shots / "AtxServer.png", "", std::chrono::seconds(30));
  ASSERT_FALSE(empty.empty()) << "the server window was shown and captured";

  // The greeting is a tag followed by a string, sent together. The host answers a tag it knows
  // with two ints, 0 and then 1.
  app->putInt(WireClient::tag("app")).putString("from linux").send();
  EXPECT_EQ(app->readInt(10000), 0u);
  EXPECT_EQ(app->readInt(10000), 1u);
  // Listing the client repaints the window, so its picture changes.
  EXPECT_NE(shotOtherThan(shots / "AtxServer.png", empty, std::chrono::seconds(30)), empty);

  // Connects without retrying, since the host has already answered one client on this port.
  WireClient unknown(port);
  unknown.putInt(WireClient::tag("zzz")).send();
  // A tag the host does not know is answered with 0xFFFF, and the refusal is also written to the
  // host's output.
  EXPECT_EQ(unknown.readInt(10000), 0xFFFFu);
  EXPECT_TRUE(host.waitFor("tweakdock: unknown service 'zzz', not adding")) << host.output();
}

TEST_F(WindowsHost, FileServiceReadsAFileForALinuxClient) {
  int port = freePort();
  const char bytesOnDisk[] = "hello from the workstation\0\x01\xFF";
  // The explicit length keeps the zero byte inside the content: 26 letters and spaces plus 00, 01
  // and FF make 29 bytes, and the - 1 drops only the literal's terminator. A transfer that stops
  // at a zero or changes high bytes would fail.
  const std::string content(bytesOnDisk, sizeof bytesOnDisk - 1);
  fs::path file = write("game.dat", content);
  Child host(underWine({"run", "tweakdock"}), {"KIT_TWEAK_PORT=" + std::to_string(port)});
  auto game = connectWithin(port, std::chrono::seconds(60));
  ASSERT_NE(game, nullptr) << host.output();
  // Open for reading (mode 1): the length comes back; read it whole, then close.
  game->putInt(WireClient::tag("fil")).putString(winePath(file)).putInt(1).send();
  EXPECT_EQ(game->readInt(10000), 0u);
  EXPECT_EQ(game->readInt(10000), content.size());
  // Request 100 carries the number of bytes wanted, and the reply is the bytes themselves with no
  // count in front. Request 103 takes no argument and is answered with 1.
  game->putInt(100).putInt(static_cast<uint32_t>(content.size())).send();
  std::vector<uint8_t> bytes = game->readBytes(content.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  game->putInt(103).send();
  EXPECT_EQ(game->readInt(10000), 1u);
}

// With no display the server's window only receives messages: it still answers and serves,
// and the host runs until its console's Ctrl+C (SIGINT, which Wine hands to the console).
TEST_F(WindowsHost, HeadlessServerWithoutADisplayServesUntilCtrlC) {
  int port = freePort();
  const std::string content = "read with no display";
  fs::path file = write("headless.dat", content);
  Child host(underWine({"run", "tweakdock", "--headless"}),
             {"KIT_TWEAK_PORT=" + std::to_string(port), "KIT_WINE_NO_DISPLAY=1"});
  auto app = connectWithin(port, std::chrono::seconds(60));
  ASSERT_NE(app, nullptr) << host.output();
  app->putInt(WireClient::tag("app")).putString("headless").send();
  EXPECT_EQ(app->readInt(10000), 0u);
  EXPECT_EQ(app->readInt(10000), 1u);

  WireClient game(port);
  game.putInt(WireClient::tag("fil")).putString(winePath(file)).putInt(1).send();
  EXPECT_EQ(game.readInt(10000), 0u);
  EXPECT_EQ(game.readInt(10000), content.size());
  game.putInt(100).putInt(static_cast<uint32_t>(content.size())).send();
  std::vector<uint8_t> bytes = game.readBytes(content.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);

  host.collect();
  EXPECT_EQ(host.output().find("created window = 00000000"), std::string::npos) << host.output();
  host.signal(SIGINT);
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), std::optional<int>(0)) << host.output();
}

// Without --headless and with no display, no window can be made: the host says so and
// fails, where it used to end at once with success.
TEST_F(WindowsHost, HostWithNoWindowAndNoDisplayFailsSayingWhy) {
  int port = freePort();
  Child host(underWine({"run", "tweakdock"}), {"KIT_TWEAK_PORT=" + std::to_string(port), "KIT_WINE_NO_DISPLAY=1"});
  EXPECT_EQ(host.wait(std::chrono::seconds(60)), std::optional<int>(1)) << host.output();
  EXPECT_NE(host.output().find("kithost: no application made a window"), std::string::npos) << host.output();
}

// The same files through both host programs: the results must be the same bytes.
void expectSameImport(WindowsHost& t, const char* filter, const fs::path& shape, const fs::path& input,
                      const fs::path& dir) {
  // The filter and the system are part of each name, so both results can lie in one folder without
  // overwriting each other.
  fs::path linuxOut = dir / (std::string(filter) + "-linux.json");
  fs::path windowsOut = dir / (std::string(filter) + "-windows.json");
  Child linuxHost({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "import", "--filter", filter, "--shape", shape.string(),
                   "--out", linuxOut.string(), input.string()},
                  {});
  Child windowsHost(underWine({"import", "--filter", filter, "--shape", winePath(shape), "--out", winePath(windowsOut),
                               winePath(input)}),
                    {});
  // Both hosts are already running side by side here; each must exit with 0 before its result is
  // read. A failed ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(linuxHost.wait(std::chrono::seconds(60)), 0) << linuxHost.output();
  ASSERT_EQ(windowsHost.wait(std::chrono::seconds(60)), 0) << windowsHost.output();
  std::string expected = readAll(linuxOut);
  // Two missing files would both read as empty and compare equal, so the Linux result has to hold
  // something first.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(readAll(windowsOut), expected);
}

TEST_F(WindowsHost, KmbImportGivesTheSameResultAsLinux) {
  kmb::File file = shipFile();
  std::vector<uint8_t> bytes = file.bytes();
  fs::path shape = write("ship.json", kShipShape);
  // Built from a pair of iterators so that zero bytes in the binary file are kept.
  fs::path kmbFile = write("ship.kmb", std::string(bytes.begin(), bytes.end()));
  expectSameImport(*this, "meshgate", shape, kmbFile, dir_);
}

// RGBA pixels, width and height first; empty when the file does not decode.
std::vector<uint32_t> decodedPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(2 + PNG_IMAGE_SIZE(image) / 4);
  pixels[0] = image.width;
  pixels[1] = image.height;
  if (!png_image_finish_read(&image, nullptr, pixels.data() + 2, 0, nullptr)) return {};
  return pixels;
}

// The Windows build writes its pictures without libpng: other bytes, the same pixels.
TEST_F(WindowsHost, KmbInspectGivesThePicturesOfLinux) {
  kmb::File file = shipFile();
  std::vector<uint8_t> bytes = file.bytes();
  fs::path shape = write("ship.json", kShipShape);
  fs::path kmbFile = write("ship.kmb", std::string(bytes.begin(), bytes.end()));
  const fs::path linuxOut = dir_ / "linux", windowsOut = dir_ / "windows";
  Child linuxHost({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "inspect", kmbFile.string(), "--out", linuxOut.string(),
                   "--shape", shape.string(), "--quiet"},
                  {});
  Child windowsHost(
      underWine({"inspect", winePath(kmbFile), "--out", winePath(windowsOut), "--shape", winePath(shape), "--quiet"}),
      {});
  ASSERT_EQ(linuxHost.wait(std::chrono::seconds(60)), 0) << linuxHost.output();
  ASSERT_EQ(windowsHost.wait(std::chrono::seconds(60)), 0) << windowsHost.output();
  int pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(linuxOut)) {
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++pictures;
    std::vector<uint32_t> expected = decodedPng(entry.path());
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(decodedPng(windowsOut / fs::relative(entry.path(), linuxOut)) == expected);
  }
  EXPECT_GT(pictures, 0) << "the ship's textures were written as pictures";
}

TEST_F(WindowsHost, JmpImportGivesTheSameResultAsLinux) {
  // The two collision triangles have the same corners as the two tri lines in the jmp file below:
  // after the running number come a, b and c, such as 0 0 0, 1 0 0 and 0 1 0.
  fs::path shape = write("level.json", R"({"name": "level", "materials": [], "joints": [], "lightGroups": [],
    "collision": [
      {"a": [0, 0, 0], "b": [1, 0, 0], "c": [0, 1, 0], "name": "jimen", "attribute": 7},
      {"a": [1, 1, 1], "b": [2, 1, 1], "c": [1, 2, 1], "name": "jimen_wall", "attribute": 7}]})");
  // The second triangle refers to wallPoly, which the group line ties to jimen_wall, the name it
  // has in the shape. The first uses jimen directly, so both ways of naming a surface are covered.
  fs::path jmp = write("level.jmp",
                       "<GroupInfo>\n group jimen_wall 1 2 3 4 5 6 7 8 9 10 11 wallPoly\n</GroupInfo>\n"
                       "<PolygonDefine>\n format A user_data 4\n format B user_data 3\n"
                       " menu item a0 item a1 item a2\n menu item b0 item b1\n</PolygonDefine>\n"
                       "<PolygonInfo>\n"
                       "tri 0 0 0 0 1 0 0 0 1 0 s s s s jimen a2 b1\n"
                       "tri 1 1 1 1 2 1 1 1 2 1 s s s s wallPoly a0 b0\n"
                       "</PolygonInfo>\n");
  expectSameImport(*this, "polymark", shape, jmp, dir_);
}

}  // namespace
