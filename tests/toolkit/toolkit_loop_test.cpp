#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/dialogs.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

constexpr UINT kAgain = WM_USER + 7;

// Posts itself another message for every one it handles, as a socket whose data nobody reads
// can keep reporting: the queue never runs dry.
class RestlessWindow : public UIWindow {
 public:
  RestlessWindow() : UIWindow(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW, 0, false) {}
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kAgain) {
      ++handled;
      PostMessageA(window, kAgain, 0, 0);
      return 0;
    }
    return UIWindow::processMessage(window, message, wParam, lParam);
  }
  int handled = 0;
};

class BusyQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.emplace();
    ASSERT_NE(window_->createWindow("DUIGenWin", "Restless", nullptr), nullptr);
    // One message is enough to start: each one handled posts a single successor, so the queue
    // neither empties nor grows.
    PostMessageA(window_->hWnd, kAgain, 0, 0);
  }
  void TearDown() override {
    // The window goes first. Dispatching while it lived would end with yet another kAgain in the
    // queue.
    window_.reset();
    kitloop::dispatchPending();
  }
  std::optional<RestlessWindow> window_;
};

TEST_F(BusyQueueTest, ADispatchRoundEndsWhileMessagesKeepComing) {
  // More than 10 shows that the round follows newly posted messages, and at most 256 that it stops
  // by itself.
  int dispatched = kitloop::dispatchPending();
  EXPECT_GT(dispatched, 10);
  EXPECT_LE(dispatched, 256);
  EXPECT_EQ(window_->handled, dispatched);
}

TEST_F(BusyQueueTest, AnUnattendedDialogStillEnds) {
  // The empty hook leaves the dialog unanswered, so it has to give up and return null. The hook is
  // removed before the remaining checks, so later dialogs do not inherit it.
  setDialogHook([](HWND, void*) {}, nullptr);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(getOpenFilename(window_->hWnd, "busy"), nullptr);
  setDialogHook(nullptr, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_GT(window_->handled, 0) << "the dialog's loop went on dispatching";
}

// A message handler that writes a file leaves it whole on disk once the loop has dispatched it.
class FileWritingWindow : public UIWindow {
 public:
  FileWritingWindow() : UIWindow(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW, 0, false) {}
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The handler neither flushes nor closes the file. The null test covers messages that come
    // before the test has set one.
    if (message == kAgain && file) file->writeBytes("written", 7);
    return UIWindow::processMessage(window, message, wParam, lParam);
  }
  RandomAccessStream* file = nullptr;
};

TEST(LoopFlushTest, FilesWrittenByAHandlerAreOnDiskAfterItsDispatch) {
  std::string path = ::testing::TempDir() + "loop_flush_" + std::to_string(getpid());
  FileWritingWindow window;
  ASSERT_NE(window.createWindow("DUIGenWin", "Writer", nullptr), nullptr);
  window.file = gsys.createFile(path.c_str(), false);
  ASSERT_NE(window.file, nullptr);
  PostMessageA(window.hWnd, kAgain, 0, 0);
  kitloop::dispatchPending();
  // The size is read while the stream is still open, so closing it cannot be what put the 7 bytes
  // of "written" on disk.
  EXPECT_EQ(std::filesystem::file_size(path), 7u);
  delete window.file;
  std::remove(path.c_str());
}

class PlainWindow : public UIWindow {
 public:
  PlainWindow(UIWindow* parent, DWORD style_) : UIWindow(parent, kLayoutFrame, style_, 0, false) {}
};

// The loop's check and the list agree at every step: children never count, a top-level
// window counts from its creation to its destruction, however it goes.
TEST(TopLevelWindowsTest, OnlyLiveTopLevelWindowsCountOldestFirst) {
  const std::vector<HWND> before = kitloop::topLevelWindows();
  auto first = std::make_unique<PlainWindow>(nullptr, WS_OVERLAPPEDWINDOW);
  ASSERT_NE(first->createWindow("DUIGenWin", "First", nullptr), nullptr);
  PlainWindow child(first.get(), WS_CHILD | WS_VISIBLE);
  ASSERT_NE(child.createWindow("DUIGenWin", "Child", nullptr), nullptr);
  auto second = std::make_unique<PlainWindow>(nullptr, WS_OVERLAPPEDWINDOW);
  ASSERT_NE(second->createWindow("DUIGenWin", "Second", nullptr), nullptr);
  HWND firstHandle = first->hWnd, secondHandle = second->hWnd;

  auto withBefore = [&](std::initializer_list<HWND> added) {
    std::vector<HWND> all = before;
    all.insert(all.end(), added);
    return all;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<HWND> expected;
  };
  const Step steps[] = {
      {"both open, the child left out", [] {}, withBefore({firstHandle, secondHandle})},
      {"the first destroyed by the system's call, with its child", [&] { DestroyWindow(firstHandle); },
       withBefore({secondHandle})},
      {"the second gone with its object", [&] { second.reset(); }, withBefore({})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(kitloop::topLevelWindows(), step.expected);
    EXPECT_EQ(kitloop::anyTopLevelWindow(), !step.expected.empty());
  }
}

}  // namespace
