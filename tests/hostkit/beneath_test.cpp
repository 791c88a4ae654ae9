// Names resolved beneath a folder: links inside are followed, links that leave are refused,
// by the kernel's one-step resolution and by the walk alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/beneath.h"

namespace {

namespace fs = std::filesystem;

void writeWholeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh folder per test and process: several builds' tests may run at once.
class ScratchFolder {
 public:
  // The folder takes the running test's name, so the object must be made while a test is current,
  // as a fixture's member is. Anything left by an earlier process with the same id is removed
  // first.
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        fs::temp_directory_path() / ("hostkit_beneath_" + std::string(info->name()) + "_" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // The overload that takes an error code does not throw on a failed removal, which would end
    // the program if it came out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class BeneathTest : public ::testing::Test {
 protected:
  // Making sub also makes the root above it. A link may be made before its target exists, so the
  // order of the list does not matter, but sub must be there to hold sub/up. Relative targets
  // count from the folder the link lies in: sub/up leads to the root's inside, while rel-out leads
  // to the file next to the root.
  void SetUp() override {
    fs::create_directories(root / "sub");
    writeWholeFile(root / "inside", "in");
    writeWholeFile(root / "sub" / "deep", "deep");
    writeWholeFile(scratch.path() / "outside", "out");
    const std::vector<std::pair<fs::path, fs::path>> links = {
        {"inside", "rel-in"},
        {root / "inside", "abs-in"},
        {"rel-in", "chain"},
        {"sub", "dir-in"},
        {"../inside", "sub/up"},
        {"nothing", "dangling-in"},
        {"../outside", "rel-out"},
        {scratch.path() / "outside", "abs-out"},
        {"rel-out", "chain-out"},
        {"..", "dir-out"},
        {"../nothing-yet", "dangling-out"},
        {"loop", "loop"},
    };
    for (const auto& [target, link] : links) fs::create_symlink(target, root / link);
  }
  // The switch is static and outlives the fixture, and the tests here leave it on after their last
  // round, so it is set back for whatever runs next.
  void TearDown() override { fileio::Beneath::walkOnly(false); }

  std::string read(const fileio::Beneath& beneath, const fs::path& name) {
    // A negative descriptor stands for every refusal, whether the name leaves the root or leads to
    // nothing. An open descriptor is the caller's to close.
    int fd = beneath.open(name.c_str(), O_RDONLY);
    if (fd < 0) return "(refused)";
    char bytes[64];
    ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // Reading a folder fails although opening it worked, so a folder opened by mistake gives a
    // different text from a refusal.
    return n < 0 ? "(not a file)" : std::string(bytes, static_cast<size_t>(n));
  }

  // Declared before the root, whose initializer uses it; members are built in the order of
  // declaration.
  ScratchFolder scratch;
  // The scratch path is made canonical because the system's temporary folder may itself be reached
  // through a link; expected places can then be compared as text. Only the scratch folder can be
  // resolved here, since the root is not made until SetUp.
  const fs::path root = fs::canonical(scratch.path()) / "root";
};

// The kernel's one call and the walk give the same answers.
const std::vector<bool> kBothForms = {false, true};

TEST_F(BeneathTest, OpensOnlyWhatLiesInside) {
  struct Row {
    const char* why;
    fs::path name;  // relative names are taken from the root
    std::string read;
  };
  // Going out and back in is refused even though the name ends at a file inside: each step counts,
  // not just the end. In dir-in/../inside the dots apply to the link's target, so they lead from
  // sub to the root.
  const std::vector<Row> rows = {
      {"a file inside", "inside", "in"},
      {"through a folder and back", "sub/../inside", "in"},
      {"a relative link inside", "rel-in", "in"},
      {"an absolute link inside", "abs-in", "in"},
      {"a link to a link inside", "chain", "in"},
      {"through a folder link", "dir-in/deep", "deep"},
      {"up from a folder link's target", "dir-in/../inside", "in"},
      {"a link that climbs inside", "sub/up", "in"},
      {"climbing out with ..", "../outside", "(refused)"},
      {"climbing out and back in", "../root/inside", "(refused)"},
      {"a relative link out", "rel-out", "(refused)"},
      {"an absolute link out", "abs-out", "(refused)"},
      {"a link to a link out", "chain-out", "(refused)"},
      {"through a folder link out", "dir-out/outside", "(refused)"},
      {"a dangling link inside", "dangling-in", "(refused)"},
      {"a dangling link out", "dangling-out", "(refused)"},
      {"a link to itself", "loop", "(refused)"},
      {"a path outside", scratch.path() / "outside", "(refused)"},
  };
  fileio::Beneath beneath(root.c_str());
  for (bool walk : kBothForms) {
    fileio::Beneath::walkOnly(walk);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.why) + (walk ? ", by the walk" : ", in one call"));
      // Joining an absolute name to the root gives the absolute name alone, which is how the last
      // row reaches a path outside.
      EXPECT_EQ(read(beneath, root / row.name), row.read);
    }
  }
}

TEST_F(BeneathTest, RelativeNamesStartAtTheWorkingFolder) {
  // The working folder belongs to the whole process, so it is kept here and restored at the end.
  // The checks between are EXPECTs, which go on after a failure and so do not skip the restoring.
  const fs::path before = fs::current_path();
  fs::current_path(root / "sub");
  fileio::Beneath beneath(root.c_str());
  for (bool walk : kBothForms) {
    SCOPED_TRACE(walk ? "by the walk" : "in one call");
    fileio::Beneath::walkOnly(walk);
    EXPECT_EQ(read(beneath, "deep"), "deep");
    EXPECT_EQ(read(beneath, "../inside"), "in");
    // From root/sub, one step up is the root and still allowed; the second step leaves it.
    EXPECT_EQ(read(beneath, "../../outside"), "(refused)");
  }
  fs::current_path(before);
}

// A root given through a link to it: names may spell it either way, what follows is resolved
// from the root itself.
TEST_F(BeneathTest, TheRootMaySpellItsPathThroughALink) {
  // The alias lies beside the root and not in it, so a name spelled through it is accepted only
  // because the alias leads to the root. The link made next has such a spelling as its target,
  // which tests the same rule for a link met on the way.
  const fs::path alias = root.parent_path() / "alias";
  fs::create_directory_symlink(root, alias);
  fs::create_symlink(alias / "inside", root / "abs-via-alias");
  fileio::Beneath beneath(alias.c_str());
  for (bool walk : kBothForms) {
    SCOPED_TRACE(walk ? "by the walk" : "in one call");
    fileio::Beneath::walkOnly(walk);
    EXPECT_EQ(read(beneath, alias / "inside"), "in");
    EXPECT_EQ(read(beneath, root / "inside"), "in");
    EXPECT_EQ(read(beneath, alias / "abs-via-alias"), "in");
    EXPECT_EQ(read(beneath, alias / "rel-out"), "(refused)");
    EXPECT_EQ(read(beneath, alias / ".." / "outside"), "(refused)");
  }
}

// A file to write: its folder and its name there, after every link of the name; the place is
// never outside, and a link that leads nowhere has none (making the file would follow it).
TEST_F(BeneathTest, PlacesAFileToWriteOnlyInside) {
  struct Row {
    const char* why;
    fs::path name;
    fs::path place;  // "" when refused
  };
  // A name that does not exist yet has a place, but a link whose target does not exist has none,
  // even when the target would lie inside. Expected paths are spelled with the links already
  // followed, so dir-in/new becomes sub/new.
  const std::vector<Row> rows = {
      {"a file inside", "inside", root / "inside"},
      {"a new file", "new", root / "new"},
      {"a new file in a folder", "sub/new", root / "sub" / "new"},
      {"through a relative link", "rel-in", root / "inside"},
      {"through an absolute link", "abs-in", root / "inside"},
      {"through a link to a link", "chain", root / "inside"},
      {"a new file behind a folder link", "dir-in/new", root / "sub" / "new"},
      {"through a link that climbs inside", "sub/up", root / "inside"},
      {"a dangling link inside", "dangling-in", ""},
      {"a dangling link out", "dangling-out", ""},
      {"a relative link out", "rel-out", ""},
      {"an absolute link out", "abs-out", ""},
      {"a link to a link out", "chain-out", ""},
      {"a new file behind a folder link out", "dir-out/made", ""},
      {"a folder", "sub", ""},
      {"the folder above", "..", ""},
      {"a link to itself", "loop", ""},
  };
  fileio::Beneath beneath(root.c_str());
  for (bool walk : kBothForms) {
    fileio::Beneath::walkOnly(walk);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.why) + (walk ? ", by the walk" : ", in one call"));
      fileio::Beneath::Place place = beneath.placeOf((root / row.name).c_str());
      // A refusal is turned into empty text, so a place given where none is due and a refusal
      // where one is due both fail here.
      EXPECT_EQ(place.folder >= 0 ? place.path : "", row.place.string());
      if (place.folder < 0) continue;
      // The descriptor must still be usable after placeOf returns; it belongs to the caller, who
      // closes it once it has been checked.
      struct stat info {};
      EXPECT_EQ(::fstat(place.folder, &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << "the place's folder is held open";
      ::close(place.folder);
    }
  }
  // Asking for a place must not make the file. These two names are where dangling-out and
  // dir-out/made would have put one.
  EXPECT_FALSE(fs::exists(scratch.path() / "nothing-yet"));
  EXPECT_FALSE(fs::exists(scratch.path() / "made"));
}

}  // namespace
