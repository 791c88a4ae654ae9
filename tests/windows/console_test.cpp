// Standard output on a character device: the C runtime gives it no buffer of its own, so
// every byte is a system call; kithost gives it one.
#include <gtest/gtest.h>

#include <io.h>
#include <windows.h>

#include <cstdio>

#include "hostkit/win32/console.h"

namespace {

// Standard output moved onto NUL, a character device like a console, and back.
class OnNulTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stdout);
    saved_ = _dup(1);
    ASSERT_NE(std::freopen("NUL", "w", stdout), nullptr);
  }
  void TearDown() override {
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST_F(OnNulTest, ALineIsHeldWholeUntilItsFlush) {
  ASSERT_TRUE(_isatty(1)) << "NUL is a character device";
  winconsole::bufferStandardOutput();
  const char line[] = "kmb: material 17 of 413, texture sch\xfc.tga\n";
  std::fputs(line, stdout);
  // What the buffer holds was not written byte by byte on its way.
  EXPECT_GE(stdout->_bufsiz, 4096);
  EXPECT_EQ(stdout->_ptr - stdout->_base, static_cast<ptrdiff_t>(sizeof line - 1)) << "held, not yet written";
  EXPECT_EQ(std::fflush(stdout), 0);
  EXPECT_EQ(stdout->_ptr, stdout->_base);
}

TEST_F(OnNulTest, NulIsNoConsoleSoAnImportWritesItInLargePieces) { EXPECT_FALSE(winconsole::outputIsConsole()); }

}  // namespace
