/*
 * Runs the open and save dialogs with no user present and checks the path they return, what they
 * print and what they leave behind. A test installs a hook with setDialogHook and then calls
 * getOpenFilename or getSaveFilename; the hook receives the dialog window and a context pointer
 * while the dialog is up. An Answer carries the input to the hook and brings back what the hook
 * saw. The context is a local of the test, so the hook must not stay installed after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hostkit/dialogs.h"
#include "tests/support/console_capture.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

// What the hook does with the dialog: type into the path field, then press a key or a button.
struct Answer {
  Answer(std::string typed_, int finish_) : typed(std::move(typed_)), finish(finish_) {}
  std::string typed;
  int finish = 0;  // VK_RETURN, VK_ESCAPE, IDOK, IDCANCEL, or 0 to leave the dialog alone
  std::string title;
  bool fieldFound = false;
};

// Only queues the input and returns; the dialog handles it afterwards in the order posted, so the
// whole path is in the field before the key or click that ends the dialog. With finish 0 and
// nothing typed it posts nothing at all.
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
    // A button press needs both halves, down and up, at the same point inside the button.
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("toolkit_dialog_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    existing_ = (folder_ / "level.kmb").string();
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // dialog looks for it.
    std::ofstream(existing_) << "data";
    // This file is never created; the path serves only as a long proposed name for saving.
    longName_ = (folder_ / std::string(5000, 'n')).string();
  }
  void TearDown() override {
    setDialogHook(nullptr, nullptr);
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::string existing_;
  std::string longName_;
};

TEST_F(DialogTest, AnsweredDialogsGiveThePathOrNull) {
  // An empty typed text leaves the field as the dialog filled it, which is how the last two cases
  // get the proposed name back. Saving needs only an existing folder: new.bin does not exist, yet
  // its path is returned.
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
  struct Case {
    const char* name;
    bool save;
    std::string typed;
    const char* says;
  } cases[] = {
      {"open, no such file", false, (folder_ / "missing.kmb").string(), "No such file"},
      {"open, a folder", false, folder_.string(), "No such file"},
      {"open, nothing typed", false, "", "Enter a path."},
      {"save, no such folder", true, (folder_ / "nowhere" / "x.bin").string(), "No such folder"},
      {"save, a folder", true, folder_.string(), "That is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleCapture console;
    // Enter is pressed once; the refusal uses it up, and with no further input the dialog ends as
    // cancelled. That is why both the reason and the word "cancelled" must be in the output.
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
  // The hook is installed but posts nothing, so a dialog that simply waited for input would hang
  // the test here.
  Answer silent{"", 0};
  setDialogHook(answer, &silent);
  EXPECT_EQ(getOpenFilename(nullptr, "Nobody answers"), nullptr);
  EXPECT_NE(console.text().find("nobody to answer 'Nobody answers'"), std::string::npos) << console.text();
}

TEST_F(DialogTest, WithoutAHookOrADisplayTheDialogCancelsAtOnce) {
  // With a display the dialog could wait for a real user, so the test goes no further then.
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
    // Starts as TRUE so that the test fails if the hook never runs.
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
  // Proves the hook ran; without it the next check would pass on a null handle.
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
}

}  // namespace
