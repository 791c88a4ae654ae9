// The C interface without a server: every getter and setter form through a preset saved and
// loaded, a handle kept past its callback caught with a clear error, and the status callback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/free_port.h"
#include "tests/tweaklink/c_tuned.h"

namespace {

using Json = nlohmann::json;

// What the process writes to stderr meanwhile.
class StderrCapture {
 public:
  // The real stderr is duplicated into saved_ before descriptor 2 is pointed at the temporary
  // file, so restore() can put it back. The flush in between sends text buffered earlier to the
  // real stderr and not into the capture.
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  // Ends the capture as well as reading it: whatever is written after the first call goes to the
  // real stderr again. The file shares its position with the descriptor that was written through,
  // hence the rewind before reading.
  std::string text() {
    restore();
    std::string all;
    std::rewind(file_);
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file_)) all.append(buffer, n);
    return all;
  }

 private:
  // Runs twice when text() was called, since the destructor calls it too; saved_ at -1 marks the
  // work as done. The flush must come before dup2, or buffered text would miss the file.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

class CPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = c_tuned{};
    game.level = 3;
    game.depth = -7;
    game.speed = 4;
    game.blend = 0.25f;
    // Needs a double: floats near 1500 lie about 0.0001 apart, so the trailing 0.000000125 would
    // be lost if the value passed through a float on its way to the preset.
    game.mass = 1500.000000125;
    game.drag = 0.3;
    game.lit = 1;
    game.tint[0] = 9;
    game.tint[3] = 255;
    game.mode = 2;
    game.drive = 1;
    game.flags = 2;
    std::snprintf(game.title, sizeof game.title, "%s", "car");
    link = c_tuned_start(&game, freePort());  // a free port: nobody listens there
    // The process id in the name keeps test processes running side by side from writing each
    // other's preset.
    path = (std::filesystem::temp_directory_path() / ("tweaklink_c_preset_" + std::to_string(getpid()) + ".json"))
               .string();
  }
  void TearDown() override {
    tl_link_free(link);
    std::filesystem::remove(path);
  }

  c_tuned game;
  tl_link* link = nullptr;
  std::string path;
};

TEST_F(CPresetTest, EveryGetterAndSetterFormGoesThroughAPreset) {
  ASSERT_EQ(tl_link_save_preset(link, path.c_str()), 1);
  // With exceptions turned off, a file that does not parse gives a discarded value, which the
  // is_object() check below then reports.
  Json saved = Json::parse(std::ifstream(path), nullptr, false);
  ASSERT_TRUE(saved.is_object());
  // A reference into the document, so the values changed through it further down are part of
  // saved.dump().
  Json& elements = saved["elements"];
  ASSERT_EQ(elements.size(), 13u) << "the viewers hold no value";
  // What SetUp stored, in the order of the elements. Options are saved by label, mode 2 as "Wild"
  // and drive 1 as "Rear", while flags stay a number; the 0 after lit is the field shown, which
  // SetUp leaves cleared.
  const Json expected =
      Json::array({3, -7, 4, 0.25, 1500.000000125, 0.3, 1, 0, Json::array({9, 0, 0, 255}), "Wild", "Rear", 2, "car"});
  const Json types = Json::array({"byte", "short", "int", "float", "float", "float", "bits", "bits", "colour", "option",
                                  "option", "bits", "string"});
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(elements[i].dump());
    EXPECT_EQ(elements[i]["value"], expected[i]);
    EXPECT_EQ(elements[i]["type"], types[i]);
  }

  // Each value differs from the one saved above, so a field the load skipped would show up in the
  // checks.
  const Json loaded =
      Json::array({200, 100, 10, 1.0, 0.5, 0.75, 0, 1, Json::array({1, 2, 3, 4}), "Calm", "All", 1, "truck"});
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i]["value"] = loaded[i];
  elements[1]["value"] = 500;  // held to the range: 100
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the load reads it.
  std::ofstream(path) << saved.dump();
  ASSERT_EQ(tl_object_load_preset(link, 1, path.c_str()), 1);
  char error[256];
  EXPECT_EQ(tl_link_next_error(link, error, sizeof error), 0) << error;
  EXPECT_EQ(game.level, 200);
  EXPECT_EQ(game.depth, 100);
  EXPECT_EQ(game.speed, 10);
  EXPECT_EQ(game.blend, 1.0f);
  EXPECT_EQ(game.mass, 0.5);
  EXPECT_EQ(game.drag, 0.75);
  EXPECT_EQ(game.lit, 0);
  EXPECT_EQ(game.shown, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(game.tint), 4), std::string("\1\2\3\4", 4));
  // The labels come back as numbers: "Calm" is 1 and "All" is 2.
  EXPECT_EQ(game.mode, 1);
  EXPECT_EQ(game.drive, 2);
  EXPECT_EQ(game.flags, 1u);
  EXPECT_STREQ(game.title, "truck");
  EXPECT_EQ(tl_object_load_preset(link, 99, path.c_str()), 0) << "no such object";
}

TEST_F(CPresetTest, AHandleKeptPastItsCallbackIsCaught) {
  ASSERT_EQ(tl_link_save_preset(link, path.c_str()), 1) << "the builders ran";
  StderrCapture capture;
  EXPECT_EQ(c_tuned_use_kept_handle(), nullptr);
  std::string said = capture.text();
  EXPECT_NE(said.find("tl_group_label was given a group handle that is not live"), std::string::npos) << said;
}

TEST_F(CPresetTest, TheStatusCallbackTellsOfTheProblem) {
  // Polls for at least two seconds if need be. The count is tested too, so that the zero SetUp put
  // into last_status is not taken for a reported status.
  for (int i = 0; i < 2000 && !(game.statuses > 0 && game.last_status == TL_DISCONNECTED); ++i) {
    tl_link_poll(link);
    usleep(1000);
  }
  EXPECT_EQ(game.last_status, TL_DISCONNECTED);
  EXPECT_GE(game.statuses, 1);
  EXPECT_STRNE(game.last_problem, "") << "nobody listens on that port";
  char problem[128];
  EXPECT_GT(tl_link_connection_problem(link, problem, sizeof problem), 0u);
  EXPECT_STREQ(problem, game.last_problem);
}

}  // namespace
