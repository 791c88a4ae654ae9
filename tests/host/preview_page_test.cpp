// index.html of kithost inspect in a real browser: Debian's chromium, headless. Every
// picture decodes, the page logs nothing, and its screenshot at 1366 x 768 shows the
// thumbnails. Where chromium cannot start the test is skipped with the reason, except
// under CI=true, where tools/deps.sh has installed it and a skip would hide a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/host/preview_fixture.h"
#include "tests/support/png_picture.h"

namespace {

std::string chromiumPath() {
  if (const char* path = std::getenv("KIT_CHROMIUM")) return path;
  return "/usr/bin/chromium";
}

bool underCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

class InspectPageTest : public ScratchFolder {
 protected:
  // Runs chromium headless on the page with its own profile; the output is stdout and stderr.
  HostOutcome chromium(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {chromiumPath(),
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-extensions",
                                     "--hide-scrollbars",
                                     "--enable-logging=stderr",
                                     "--v=0",
                                     "--user-data-dir=" + path("profile"),
                                     "--window-size=1366,768"};
    // The sandbox needs user namespaces, which root does not get by default in a container.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("file://" + path("out/index.html"));
    Child child(args, {});
    std::optional<int> status = child.wait(std::chrono::seconds(90));
    return HostOutcome{status.value_or(-1), child.output()};
  }
  std::string skipReason_;

  // Skips (or fails under CI) with the reason when chromium is not there or does not run.
  bool chromiumRuns(const HostOutcome& r, const std::string& what) {
    std::string reason;
    if (access(chromiumPath().c_str(), X_OK) != 0) reason = chromiumPath() + " is not installed (tools/deps.sh)";
    else if (r.status != 0)
      reason = "chromium could not " + what + " (status " + std::to_string(r.status) + "): " + r.out;
    if (reason.empty()) return true;
    if (underCi()) {
      ADD_FAILURE() << "CI=true, but " << reason;
      return false;
    }
    skipReason_ = reason;
    return false;
  }
};

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(InspectPageTest, EveryPictureDecodesAndTheThumbnailsShow) {
  kmb::File file = inspectFile();
  // A solid blue CMPR texture: its first colour is greater, every index 0.
  std::vector<uint8_t> blue;
  for (int block = 0; block < 16; ++block) blue.insert(blue.end(), {0x00, 0x1F, 0x00, 0x00, 0, 0, 0, 0});
  file.pictures.push_back(pictureOf("blue", 14, 16, 16, 0, blue));
  HostOutcome inspected = runHost({"inspect", write("ship.kmb", file.bytes()), "--shape",
                                   write("shape.json", kInspectShape), "--out", path("out")});
  ASSERT_EQ(inspected.status, 0) << inspected.out;
  std::string page = readText(dir_ / "out" / "index.html");
  int pictures = occurrences(page, "<img ");
  ASSERT_GT(pictures, 20);
  EXPECT_EQ(page.find("http:"), std::string::npos) << "nothing comes from the network";
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);

  HostOutcome dom = chromium({"--dump-dom"});
  if (!chromiumRuns(dom, "load the page")) {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    return;
  }
  EXPECT_NE(dom.out.find("data-pictures=\"" + std::to_string(pictures) + "\""), std::string::npos)
      << "the load check did not run: " << dom.out.substr(0, 2000);
  EXPECT_NE(dom.out.find("data-broken-pictures=\"0\""), std::string::npos) << dom.out.substr(0, 4000);
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << "the page logged: " << dom.out;

  HostOutcome shot = chromium({"--screenshot=" + path("shot.png")});
  if (!chromiumRuns(shot, "take a screenshot")) {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    return;
  }
  std::optional<Picture> screen = readPng(dir_ / "shot.png");
  ASSERT_TRUE(screen) << shot.out;
  EXPECT_EQ(screen->width, 1366);
  EXPECT_EQ(screen->height, 768);
  // The red RGB565 and the blue CMPR thumbnails, 128 x 128 each, drawn pixelated.
  EXPECT_GT(screen->count(0xFF0000, 0, screen->width), 128 * 100) << "red thumbnail";
  EXPECT_GT(screen->count(0x0000FF, 0, screen->width), 128 * 100) << "blue thumbnail";
}

TEST_F(InspectPageTest, AJmpPageDrawsItsChartsWithoutErrors) {
  HostOutcome inspected = runHost({"inspect", write("level.jmp", kInspectJmp), "--shape",
                                   write("shape.json", inspectJmpShape().dump()), "--out", path("out")});
  ASSERT_EQ(inspected.status, 0) << inspected.out;
  EXPECT_EQ(occurrences(readText(dir_ / "out" / "index.html"), "<svg "), 2) << "one chart per field";
  HostOutcome dom = chromium({"--dump-dom"});
  if (!chromiumRuns(dom, "load the page")) {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    return;
  }
  EXPECT_NE(dom.out.find("data-broken-pictures=\"0\""), std::string::npos) << dom.out.substr(0, 4000);
  EXPECT_EQ(occurrences(dom.out, "<rect "), 4) << "a bar per value carried";
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << "the page logged: " << dom.out;
}

}  // namespace
