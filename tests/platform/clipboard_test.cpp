// The clipboard without a display: text kept in the process, with Windows' rules of who
// opens it and who owns which block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/window_fixture.h"

namespace {

// Checks the clipboard by round trips: text goes into a movable global block, is handed over
// between an open and a close, and is read back as a string through a later open. The fixture's
// two top-level windows let a test try the opener, a rival and no window at all. Its helpers open
// and close around one transfer, while the refusal test does so by hand to stop between the steps.
// Global blocks are also tested alone.
HGLOBAL textBlock(const char* text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
  std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
  GlobalUnlock(block);
  return block;
}

// The scan is bounded by GlobalSize, so a block without a terminator is not read past its end. The
// string is a copy and outlives the lock.
std::string textOf(HANDLE block) {
  if (!block) return "<none>";
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  std::string text(bytes, strnlen(bytes, GlobalSize(block)));
  GlobalUnlock(block);
  return text;
}

class ClipboardTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = top(10, 10, 100, 100);
    other = top(200, 10, 100, 100);
  }
  void TearDown() override {
    // A test stopped by a failed ASSERT may leave the clipboard open; the result is ignored
    // because it is usually closed already.
    CloseClipboard();
    WindowTest::TearDown();
  }
  // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  // Once SetClipboardData succeeds the block belongs to the clipboard and must not be freed here.
  void put(const char* text) {
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_TEXT, textBlock(text)), nullptr);
    ASSERT_TRUE(CloseClipboard());
  }
  std::string take(HWND by) {
    if (!OpenClipboard(by)) return "<not opened>";
    std::string text = textOf(GetClipboardData(CF_TEXT));
    CloseClipboard();
    return text;
  }
  HWND window = nullptr;
  HWND other = nullptr;
};

TEST_F(ClipboardTest, TextGoesInAndComesOutForAnyWindow) {
  ASSERT_TRUE(KitIsHeadless());
  ASSERT_NO_FATAL_FAILURE(put("255 128 0 255"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(take(window), "255 128 0 255");
  EXPECT_EQ(take(other), "255 128 0 255") << "the clipboard is the process's, not the window's";
  EXPECT_EQ(take(nullptr), "255 128 0 255") << "opened for no window";
  ASSERT_NO_FATAL_FAILURE(put("second"));
  EXPECT_EQ(take(window), "second");
  // A byte above 127 must come back unchanged; the space also ends the hex escape.
  ASSERT_NO_FATAL_FAILURE(put("\xe4 Latin-1"));
  EXPECT_EQ(take(window), "\xe4 Latin-1");
}

TEST_F(ClipboardTest, CallsNeedTheClipboardOpenAndOneOpenerAtATime) {
  ASSERT_NO_FATAL_FAILURE(put("kept"));
  HGLOBAL block = textBlock("refused");
  struct Refused {
    bool refused;
    const char* why;
  } closed[] = {
      {SetClipboardData(CF_TEXT, block) == nullptr, "SetClipboardData while closed"},
      {GetClipboardData(CF_TEXT) == nullptr, "GetClipboardData while closed"},
      {!EmptyClipboard(), "EmptyClipboard while closed"},
      {!CloseClipboard(), "CloseClipboard while closed"},
  };
  for (const Refused& r : closed) EXPECT_TRUE(r.refused) << r.why;
  // A refused block still belongs to the caller.
  GlobalFree(block);

  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_TRUE(OpenClipboard(window)) << "the opener may open again";
  EXPECT_FALSE(OpenClipboard(other)) << "another window waits for the close";
  EXPECT_EQ(GetClipboardData(2), nullptr) << "only text";
  EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "kept");
  // Windows takes a null block as a promise to render later and drops the text; the layer
  // renders nothing later and keeps it. Both answer null.
  EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
  // One close ends both opens by the same window: opens are not counted, so the other window gets
  // in next.
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(OpenClipboard(other));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "emptied";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(2));
  CloseClipboard();
}

TEST(GlobalMemoryTest, BlocksAreAtLeastTheSizeAskedAndZeroedWhenAsked) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(block, nullptr);
  char* bytes = static_cast<char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
#ifndef _WIN32
  EXPECT_EQ(static_cast<void*>(bytes), block) << "the layer's blocks never move";  // a handle on Windows
#endif
  EXPECT_GE(GlobalSize(block), 10u);
  EXPECT_EQ(bytes[9], 0);
  // GlobalUnlock answers FALSE when the lock count reaches zero, so this is success.
  EXPECT_FALSE(GlobalUnlock(block)) << "no lock is left";
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

}  // namespace
