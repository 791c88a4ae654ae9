/*
 * Checks the open and save file dialogs, from a user's answer to the path or null that comes back.
 * A hook set with setDialogHook gets the dialog window while it is up, reads what it shows and may
 * post keys or clicks, which the dialog's own loop then works through. A context struct carries
 * the instructions into the hook and what it saw back out to the test. The fixture gives each test
 * a folder of its own and points the user's data folder into it, so the memory of last used files
 * starts empty.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/dialogs.h"
#include "hostkit/lastfiles.h"
#include "tests/support/console_capture.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

// What the hook does with the dialog: type into the path field, then press a key or a button.
struct Answer {
  Answer(std::string typed_, int finish_) : typed(std::move(typed_)), finish(finish_) {}
  std::string typed;
  int finish = 0;  // VK_RETURN, VK_ESCAPE, IDOK, IDCANCEL, or 0 to leave the dialog alone
  // Filled in by the hook, with fieldFound, and read by the test once the dialog call has
  // returned.
  std::string title;
  bool fieldFound = false;
};

// Posted messages keep their order, so the whole path is in the field before the key or click that
// ends the dialog. Characters pass through unsigned char, as a byte above 127 would otherwise
// arrive as a negative number. With finish at 0 nothing follows the typed text.
void answer(HWND dialog, void* context) {
  auto* a = static_cast<Answer*>(context);
  char title[256] = {};
  GetWindowTextA(dialog, title, sizeof title);
  a->title = title;
  HWND field = dialogPathField(dialog);
  a->fieldFound = field != nullptr;
  // Posted, so the dialog's own loop has to deliver them.
  for (char c : a->typed) PostMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 0);
  if (a->finish == VK_RETURN || a->finish == VK_ESCAPE) {
    PostMessageA(field, WM_KEYDOWN, a->finish, 0);
  } else if (a->finish == IDOK || a->finish == IDCANCEL) {
    HWND button = dialogButton(dialog, a->finish);
    // The point is in the button's own coordinates, just inside its corner. A press and a release
    // both inside the button make the click.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() / ("toolkit_dialog_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    existing_ = (folder_ / "level.kmb").string();
    std::ofstream(existing_) << "data";
    // Most file systems allow 255 bytes for a name, so this one of 5000 is only proposed and
    // compared; the tests never create it.
    longName_ = (folder_ / std::string(5000, 'n')).string();
    // The dialogs remember the last file of each folder in the user's data folder: the test's own.
    for (const char* name : {"XDG_DATA_HOME", "APPDATA"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty text, so that
      // TearDown can unset it again. The value is copied because the pointer from getenv need not
      // survive the change that follows.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      setTestEnv(name, (folder_ / "data").string().c_str());
    }
  }
  // The hook goes first, since its context points at a local of the test that has just ended. The
  // environment is put back before the folder it points into is removed.
  void TearDown() override {
    setDialogHook(nullptr, nullptr);
    for (const auto& [name, value] : saved_) {
      if (value) setTestEnv(name, value->c_str());
      else unsetTestEnv(name);
    }
    std::filesystem::remove_all(folder_);
  }

  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;

  std::filesystem::path folder_;
  std::string existing_;
  std::string longName_;
};

// Each round builds an Answer, lets the hook give it and compares what the call returns. The last
// two cases type nothing, so the proposed name has to come through whole; the one with made
// folders starts with neither "made" nor "here" on the disk.
TEST_F(DialogTest, AnsweredDialogsGiveThePathOrNull) {
  struct Case {
    const char* name;
    bool save;
    std::string typed;
    int finish;
    const char* proposed;
    std::string want;  // empty: null comes back
  } cases[] = {
      {"open, Enter on an existing file", false, existing_, VK_RETURN, nullptr, existing_},
      {"open, OK button", false, existing_, IDOK, nullptr, existing_},
      {"open, Cancel button", false, existing_, IDCANCEL, nullptr, ""},
      {"open, Escape", false, existing_, VK_ESCAPE, nullptr, ""},
      {"save, a new file in an existing folder", true, (folder_ / "new.bin").string(), VK_RETURN, nullptr,
       (folder_ / "new.bin").string()},
      {"save, a new file in folders that are made", true, (folder_ / "made" / "here" / "x.bin").string(), VK_RETURN,
       nullptr, (folder_ / "made" / "here" / "x.bin").string()},
      {"save, the proposed name as it stands", true, "", IDOK, existing_.c_str(), existing_},
      {"save, a proposed name longer than any fixed buffer", true, "", IDOK, longName_.c_str(), longName_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a{c.typed, c.finish};
    setDialogHook(answer, &a);
    char* got =
        c.save ? getSaveFilename(nullptr, "Save the capture", c.proposed) : getOpenFilename(nullptr, "Pick a model");
    EXPECT_TRUE(a.fieldFound);
    EXPECT_EQ(a.title, c.save ? "Save the capture" : "Pick a model") << "the dialog text is the title";
    if (c.want.empty()) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), c.want);
    }
  }
}

// A path the dialog cannot use leaves it open with the reason; nobody answers further, so
// it ends as cancelled.
TEST_F(DialogTest, UnusablePathsKeepTheDialogOpen) {
  // Each case presses Enter once. The refusal leaves the dialog up with no more input to come, so
  // it ends as cancelled, and the console must hold both the reason and the cancelling.
  struct Case {
    const char* name;
    bool save;
    std::string typed;
    const char* says;
  } cases[] = {
      {"open, no such file", false, (folder_ / "missing.kmb").string(), "No such file"},
      {"open, a folder", false, folder_.string(), "No such file"},
      {"open, nothing typed", false, "", "Enter a path."},
      {"save, a folder that cannot be made (a file is in the way)", true,
       (std::filesystem::path(existing_) / "x.bin").string(), "Cannot make the folder"},
      {"save, a folder", true, folder_.string(), "That is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each round, so that the text of an earlier case cannot satisfy the search.
    ConsoleCapture console;
    Answer a{c.typed, VK_RETURN};
    setDialogHook(answer, &a);
    char* got = c.save ? getSaveFilename(nullptr, "Save", nullptr) : getOpenFilename(nullptr, "Open");
    EXPECT_EQ(got, nullptr);
    EXPECT_NE(console.text().find(c.says), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("cancelled"), std::string::npos) << console.text();
  }
}

TEST_F(DialogTest, NobodyToAnswerMeansCancelledNotAHang) {
  ConsoleCapture console;
  // The hook runs but posts nothing, so the dialog has no input at all and must end by itself with
  // null.
  Answer silent{"", 0};
  setDialogHook(answer, &silent);
  EXPECT_EQ(getOpenFilename(nullptr, "Nobody answers"), nullptr);
  EXPECT_NE(console.text().find("nobody to answer 'Nobody answers'"), std::string::npos) << console.text();
}

TEST_F(DialogTest, WithoutAHookOrADisplayTheDialogCancelsAtOnce) {
  // With a display the dialog could wait for a person, so the test stops here rather than go on to
  // the call.
  ASSERT_FALSE(kitloop::hasDisplay());
  ConsoleCapture console;
  setDialogHook(nullptr, nullptr);
  EXPECT_EQ(getSaveFilename(nullptr, "Unattended", "x.bin"), nullptr);
  EXPECT_NE(console.text().find("nobody to answer 'Unattended'"), std::string::npos) << console.text();
}

TEST_F(DialogTest, TheOwnerTakesNoInputWhileTheDialogIsUp) {
  UIWindow owner(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
  owner.setFrame(RectArea(0, 0, 300, 200));
  ASSERT_NE(owner.createWindow("DUIGenWin", "DialogOwner", nullptr), nullptr);
  struct Seen {
    HWND owner;
    // Starts as TRUE, so the test also fails if the hook is never called.
    BOOL enabledDuring = TRUE;
  } seen{owner.hWnd};
  setDialogHook(
      [](HWND, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->enabledDuring = IsWindowEnabled(s->owner);
      },
      &seen);
  getOpenFilename(owner.hWnd, "Modal");
  EXPECT_FALSE(seen.enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner.hWnd)) << "enabled again afterwards";
}

TEST_F(DialogTest, TheDialogWindowIsGoneAfterwards) {
  HWND seen = nullptr;
  struct Capture {
    HWND* into;
  } capture{&seen};
  setDialogHook([](HWND dialog, void* context) { *static_cast<Capture*>(context)->into = dialog; }, &capture);
  getOpenFilename(nullptr, "Gone");
  // Without this a hook that never ran would pass, because IsWindow is false for null as well.
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
}

// The dialog lists the regular files of its folder by name, with their dates, and a row is
// picked with the keys (Up and Down from the path field) or the mouse.
struct Listing {
  // The hook fills names, dates, inkedRows and chosenRowDrawn; the test sets keys and clickedRow
  // beforehand.
  std::vector<std::string> names;
  std::vector<std::string> dates;
  std::vector<UINT> keys;  // pressed in the field, then Enter
  int clickedRow = -1;     // clicked before the keys
  int inkedRows = 0;       // rows of the list with dark text, as drawn
  bool chosenRowDrawn = false;
};

// Works in a fixed order: read the listing, check the drawing, click a row if asked, then post the
// keys and a closing Enter. The rows are checked before the click, so the highlight cannot count
// as dark text.
void listAndPick(HWND dialog, void* context) {
  auto* l = static_cast<Listing*>(context);
  for (int i = 0; i < dialogFileCount(dialog); ++i) {
    l->names.push_back(dialogFileName(dialog, i));
    l->dates.push_back(dialogFileDate(dialog, i));
  }
  HWND list = dialogFileList(dialog);
  // Paints what is pending now; the pixels read below would otherwise be those from before the
  // list was drawn.
  UpdateWindow(list);
  HDC dc = GetDC(list);
  RECT client{};
  GetClientRect(list, &client);
  SIZE glyph{};
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextExtentPoint32A(dc, "W", 1, &glyph);
  // Rows start 2 pixels down and are a text line and 2 pixels high. With a line of 12 the second
  // row covers y 16 to 29, and a click on it lands at 23.
  const int row = glyph.cy + 2;
  for (int r = 0; r < 4; ++r) {
    int dark = 0;
    for (int y = 2 + r * row; y < 2 + (r + 1) * row; ++y)
      for (int x = 4; x < 60; ++x) dark += GetRValue(GetPixel(dc, x, y)) < 100;
    l->inkedRows += dark > 5;
  }
  if (l->clickedRow >= 0) {
    int y = 2 + l->clickedRow * row + row / 2;
    // Sent, not posted: the choice is made by the time the pixel is read and before any of the
    // keys arrives.
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
    UpdateWindow(list);
    // Read near the right edge, so the highlight has to span the row and not just the name.
    l->chosenRowDrawn = GetPixel(dc, client.right - 4, y) == RGB(0, 0, 128);
  }
  ReleaseDC(list, dc);
  HWND field = dialogPathField(dialog);
  // The keys go to the path field, not to the list, so they test that the field passes Up and Down
  // on.
  for (UINT k : l->keys) PostMessageA(field, WM_KEYDOWN, k, 0);
  PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(DialogTest, TheFolderIsListedAndAFileIsPickedWithTheKeysOrTheMouse) {
  namespace fs = std::filesystem;
  // b.json is made before a.json, so a listing in order of creation would not match. The third
  // name, level.kmb, comes from SetUp.
  std::ofstream(folder_ / "b.json") << "{}";
  std::ofstream(folder_ / "a.json") << "{}";
  fs::create_directories(folder_ / "sub");  // folders are not listed
  const std::string folder = folder_.string();
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    int clickedRow;
    const char* want;
  } cases[] = {
      {"Down picks the first file", {VK_DOWN}, -1, "a.json"},
      {"Down four times stops at the last", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, -1, "level.kmb"},
      {"Up from none picks the last", {VK_UP}, -1, "level.kmb"},
      {"a click on the second row", {}, 1, "b.json"},
      {"a click, then Up", {VK_UP}, 1, "a.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listing l;
    l.keys = c.keys;
    l.clickedRow = c.clickedRow;
    setDialogHook(listAndPick, &l);
    // A folder as the proposal decides which folder is listed.
    char* got = getOpenFilename(nullptr, "Load preset", folder.c_str());
    EXPECT_EQ(l.names, (std::vector<std::string>{"a.json", "b.json", "level.kmb"}));
    ASSERT_EQ(l.dates.size(), 3u);
    for (const std::string& date : l.dates) EXPECT_EQ(date.size(), std::string("2027-01-04 19:40").size()) << date;
    EXPECT_EQ(l.inkedRows, 3) << "three rows drawn, the fourth empty";
    if (c.clickedRow >= 0) {
      EXPECT_TRUE(l.chosenRowDrawn) << "the clicked row is drawn chosen";
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), (folder_ / c.want).string());
    std::filesystem::remove(lastfiles::memoryPath());  // each case starts with nothing proposed
  }
}

// The file confirmed last in a folder is proposed when that folder is, across runs (a JSON
// file with a version); a remembered file that is gone proposes the folder alone.
TEST_F(DialogTest, TheLastFileUsedInAFolderIsProposed) {
  namespace fs = std::filesystem;
  const std::string folder = folder_.string();
  std::string proposedNow;
  // Records the proposal in the field and accepts it as it stands with Enter.
  auto seeField = [](HWND dialog, void* context) {
    char text[4096] = {};
    SendMessageA(dialogPathField(dialog), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    *static_cast<std::string*>(context) = text;
    PostMessageA(dialogPathField(dialog), WM_KEYDOWN, VK_RETURN, 0);
  };
  Answer saveAs{(folder_ / "fast.json").string(), VK_RETURN};
  setDialogHook(answer, &saveAs);
  ASSERT_NE(getSaveFilename(nullptr, "Save preset", folder.c_str()), nullptr);
  // The dialog only returns a path, so the test writes the file itself; a remembered file is
  // proposed only while it exists.
  std::ofstream(folder_ / "fast.json") << "{}";

  std::ifstream memory(lastfiles::memoryPath());
  std::string written((std::istreambuf_iterator<char>(memory)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find("\"version\": 1"), std::string::npos) << written;
  // The fixture's data folder shows up in this path, which proves that the memory is not written
  // to the user's own.
  EXPECT_EQ(fs::path(lastfiles::memoryPath()).parent_path(), folder_ / "data" / "kithost") << "beside the presets";

  setDialogHook(seeField, &proposedNow);
  char* got = getOpenFilename(nullptr, "Load preset", folder.c_str());
  EXPECT_EQ(proposedNow, (folder_ / "fast.json").string());
  ASSERT_NE(got, nullptr) << "the proposal is a file that can be opened at once";
  EXPECT_EQ(std::string(got), (folder_ / "fast.json").string());

  fs::remove(folder_ / "fast.json");
  // The hook is still set, so proposedNow is overwritten by this call. Enter on a bare folder
  // opens nothing, which is why the result is not looked at.
  getOpenFilename(nullptr, "Load preset", folder.c_str());
  EXPECT_EQ(proposedNow, folder) << "a remembered file that is gone is not proposed";

  std::ofstream(lastfiles::memoryPath()) << R"({"version": 99, "folders": {}})";
  std::ofstream(folder_ / "fast.json") << "{}";
  getOpenFilename(nullptr, "Load preset", folder.c_str());
  EXPECT_EQ(proposedNow, folder) << "a memory of another version remembers nothing";
}

}  // namespace
