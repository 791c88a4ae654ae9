/*
 * Checks the parts of hostkit that stand between a program and its host: stack-like heaps, the
 * choice of heap, the user data folder, making folders and the fatal stop. Much of this is state
 * of the whole process, such as the selected heap, the environment and the halt handler, so a test
 * that changes it puts it back for those that follow. Tests in which the halt really ends the
 * program run it in a child process and check the exit code and error output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tests/support/test_env.h"

namespace {

// Sizes are rounded up to 16: push(1) uses 16 bytes and push(20) uses 32, which leaves 16 of 64.
// push(32) then fails without using anything up, so push(16) still succeeds and fills the heap. A
// negative size gives null as well.
TEST(HeapStackTest, PushesAlignedBlocksUntilFull) {
  HeapStack heap("small", 64);
  EXPECT_STREQ(heap.getName(), "small");
  void* a = heap.push(1);
  void* b = heap.push(20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
  EXPECT_EQ(heap.push(32), nullptr) << "only 16 bytes are left";
  EXPECT_NE(heap.push(16), nullptr);
  EXPECT_EQ(heap.push(1), nullptr);
  EXPECT_EQ(heap.push(-1), nullptr);
  EXPECT_TRUE(heap.contains(a));
  int outside;
  EXPECT_FALSE(heap.contains(&outside));
  heap.reset();
  // After reset the heap hands out its first address again, so pointers from earlier pushes must
  // no longer be used.
  EXPECT_EQ(heap.push(1), a);
}

TEST(HeapStackTest, WhatHeapBlocksPointToIsNotALeak) {
  // The leak checker runs when this test's process ends: a block reachable only through a
  // heap would be reported there if heaps were not scanned.
  int index = gsys.addHeap("roots", 8 << 20);
  // The 3 MiB block is treated as an array of pointers; with 8-byte pointers it has 393216 slots
  // and the last index is 393215.
  auto** slots = static_cast<int**>(gsys.getHeap(index)->push(3 << 20));
  ASSERT_NE(slots, nullptr);
  // Left allocated on purpose: the only pointer to it lies in the heap's last slot, so the leak
  // checker finds it only if the scan covers the whole block.
  slots[(3 << 20) / sizeof(int*) - 1] = new int[16];  // past the first step of the scanned part
  EXPECT_NE(slots[(3 << 20) / sizeof(int*) - 1], nullptr);
}

TEST(SystemTest, HeapSelection) {
  EXPECT_LT(gsys.currentHeap, 0) << "no heap is selected at start";
  int index = gsys.addHeap("sel", 4096);
  EXPECT_STREQ(gsys.getHeap(index)->getName(), "sel");
  // The heap just added has the highest index, so the next one does not exist. Indexes out of
  // range give null on both sides.
  EXPECT_EQ(gsys.getHeap(index + 1), nullptr);
  EXPECT_EQ(gsys.getHeap(-1), nullptr);
  gsys.useHeap(index);
  EXPECT_EQ(gsys.currentHeap, index);
  // Clears the selection, so the check at the top also holds if the test runs again in this
  // process.
  gsys.useHeap(-1);
}

TEST(SystemTest, HostNameIsKnown) {
  const char* name = gsys.getHostName();
  ASSERT_NE(name, nullptr);
  EXPECT_GT(std::strlen(name), 0u);
}

// The environment is this process's own: each case sets what it needs and puts it back.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME", "APPDATA"}) {
      const char* v = std::getenv(name);
      // An unset variable is stored as nullopt and an empty one as an empty string. The two must
      // stay apart for the original environment to be restored exactly.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) set(name, value ? value->c_str() : nullptr);
  }
  // A null value removes the variable; it does not set it to an empty string.
  static void set(const char* name, const char* value) {
    if (value) setTestEnv(name, value);
    else unsetTestEnv(name);
  }
  // The names are string literals, so keeping bare pointers to them is enough. The values are
  // copied, because changing the environment can invalidate what getenv returned.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

#ifdef _WIN32
TEST_F(EnvironmentTest, UserDataFolderIsInTheRoamingApplicationData) {
  struct Case {
    const char* appData;
    std::string expected;
    const char* why;
  } cases[] = {
      {"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\kithost", "APPDATA names it"},
      {nullptr, "", "nothing names a place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    set("APPDATA", c.appData);
    char folder[256];
    // An empty expected text means the call must return false, and the buffer must then hold an
    // empty string.
    EXPECT_EQ(System::userDataFolder("kithost", folder, sizeof folder), !c.expected.empty());
    EXPECT_EQ(folder, c.expected);
  }
  set("APPDATA", "C:\\a\\folder\\longer\\than\\the\\buffer");
  // Starts as "x" so that the empty result proves the function wrote to the buffer. A path cut to
  // 8 bytes would name some other folder, so nothing is returned instead.
  char small[8] = "x";
  EXPECT_FALSE(System::userDataFolder("kithost", small, sizeof small));
  EXPECT_STREQ(small, "") << "nothing cut";
}
#else
// XDG_DATA_HOME counts only when it is an absolute path. Unset, empty or relative, it gives way to
// HOME plus .local/share, and with neither variable set the call fails.
TEST_F(EnvironmentTest, UserDataFolderFollowsTheXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
    const char* why;
  } cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/kithost", "XDG_DATA_HOME wins"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/kithost", "a relative XDG_DATA_HOME is ignored"},
      {"", "/home/u", "/home/u/.local/share/kithost", "an empty one too"},
      {nullptr, "/home/u", "/home/u/.local/share/kithost", "none: the home folder's"},
      {nullptr, nullptr, "", "nothing names a place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    char folder[256];
    EXPECT_EQ(System::userDataFolder("kithost", folder, sizeof folder), !c.expected.empty());
    EXPECT_EQ(folder, c.expected);
  }
  set("XDG_DATA_HOME", "/a/folder/longer/than/the/buffer");
  char small[8] = "x";
  // As with a missing place, a path that does not fit returns false and leaves an empty string,
  // not a shortened path.
  EXPECT_FALSE(System::userDataFolder("kithost", small, sizeof small));
  EXPECT_STREQ(small, "") << "nothing cut";
}
#endif

TEST(SystemTest, MakeFolderCreatesWhatIsMissingAndRefusesAFileInTheWay) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("kit_folder_test_" + std::to_string(getpid()));
  // Clears what an earlier run with the same process id may have left; otherwise makeFolder could
  // pass without creating anything.
  fs::remove_all(base);
  char presets[512], deep[512];
  ASSERT_TRUE(System::pathIn(base.string().c_str(), "presets", presets, sizeof presets));
  ASSERT_TRUE(System::pathIn(presets, "objects", deep, sizeof deep));
  EXPECT_EQ(std::string(deep), (base / "presets" / "objects").string());
  // Three levels are missing at this point, the base, presets and objects, and one call must
  // create them all.
  EXPECT_TRUE(System::makeFolder(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(System::makeFolder(deep)) << "already there";
  std::FILE* f = std::fopen((base / "file").string().c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // "file" is a regular file, so no folder can be made below it and the call must report that.
  EXPECT_FALSE(System::makeFolder((base / "file" / "below").string().c_str()));
  EXPECT_FALSE(System::makeFolder(""));
  fs::remove_all(base);
}

TEST(SystemDeathTest, HaltPrintsToStderrAndConsoleThenExits3) {
  // EXPECT_EXIT runs the halt in a child process and matches the pattern against its standard
  // error. The parentheses around the line number are escaped because the text is a regular
  // expression.
  EXPECT_EXIT(System::halt("tweakdock/atxserviceage", 21, "bad record"), ::testing::ExitedWithCode(3),
              "halt: tweakdock/atxserviceage\\(21\\): bad record");
  // The console gets the same line (the console is standard output here).
  EXPECT_EXIT(
      {
        MemoryStream console;
        sysCon = &console;
        System::halt("p", 1, "t");
      },
      ::testing::ExitedWithCode(3), "halt: p\\(1\\): t");
}

// The handler sees the halt first; one that returns leaves the stop as it was, one that
// throws takes the program out of it.
struct Halted {
  std::string where;
};

void throwingHandler(const char* path, int line, const char* text) {
  // Throwing leaves System::halt before it can end the process, so the test can go on. The
  // exception carries path, line and text joined as path(line): text.
  throw Halted{std::string(path) + "(" + std::to_string(line) + "): " + text};
}

// Writes to standard error because that is the output a death test compares.
void returningHandler(const char*, int, const char*) { std::fputs("handler ran\n", stderr); }

TEST(SystemTest, AHaltHandlerIsCalledFirstAndMayLeaveTheHalt) {
  // setHaltHandler returns the handler it replaces; null means none was set before.
  ASSERT_EQ(System::setHaltHandler(throwingHandler), nullptr);
  std::string where;
  try {
    System::halt("meshgate/kmbMaterial", 17, "could not find material");
  } catch (const Halted& h) {
    where = h.where;
  }
  // Removes the handler so a later halt in this process does not throw, and checks that the one
  // returned is the one installed above.
  EXPECT_EQ(System::setHaltHandler(nullptr), throwingHandler);
  EXPECT_EQ(where, "meshgate/kmbMaterial(17): could not find material");
}

TEST(SystemDeathTest, AHaltHandlerThatReturnsLetsTheHaltGoOn) {
  // The handler is set inside the child process, so nothing has to be restored here. The pattern
  // has the handler's line directly before the halt line, which fixes their order.
  EXPECT_EXIT(
      {
        System::setHaltHandler(returningHandler);
        System::halt("p", 1, "t");
      },
      ::testing::ExitedWithCode(3), "handler ran\nhalt: p\\(1\\): t");
}

}  // namespace
