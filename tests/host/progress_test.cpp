// The progress line on a clock of the test's own, and the stream that feeds it.
#include "host/progress.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Checks when the progress line is drawn, what it says and when it is cleared, with no real
// terminal or waiting. The writer appends to one string and the clock returns a number the test
// sets, so each test moves time by hand, reports bytes and compares the exact output. Both
// functions capture the struct's address, so it must stay in place and outlive the line using
// them. The stream test feeds the line through reads instead of direct calls.
struct Screen {
  double now = 0;
  std::string written;
  ProgressLine::Writer writer() {
    return [this](std::string_view text) { written += text; };
  }
  ProgressLine::Clock clock() {
    return [this] { return now; };
  }
};

TEST(ProgressTest, TheLineComesAfterASecondAndIsClearedAtTheEnd) {
  Screen screen;
  {
    ProgressLine line(64'000'000, screen.writer(), screen.clock());
    screen.now = 0.5;
    line.advance(16'000'000);
    EXPECT_EQ(screen.written, "") << "work under a second shows nothing";
    screen.now = 2.0;
    // 32 MB in 2 s is 16.0 MB/s, so the other 32 MB need 0:02.
    line.advance(16'000'000);
    EXPECT_EQ(screen.written, "\r32.0 of 64.0 MB, 16.0 MB/s, 0:02 left\x1b[K");
    screen.now = 2.05;
    // Only 0.05 s after the last draw, so nothing is written, yet the 1 MB counts: 33 + 31 gives
    // the 64.0 below, and 64 / 3 s gives 21.3.
    line.advance(1'000'000);
    EXPECT_EQ(screen.written.size(), std::string("\r32.0 of 64.0 MB, 16.0 MB/s, 0:02 left\x1b[K").size())
        << "redrawn at most ten times a second";
    screen.written.clear();
    screen.now = 3.0;
    line.advance(31'000'000);
    EXPECT_EQ(screen.written, "\r64.0 of 64.0 MB, 21.3 MB/s, 0:00 left\x1b[K");
    screen.written.clear();
  }
  EXPECT_EQ(screen.written, "\r\x1b[K") << "the line goes when the work ends";
}

TEST(ProgressTest, ShortWorkLeavesNothingBehind) {
  Screen screen;
  {
    ProgressLine line(1000, screen.writer(), screen.clock());
    line.advance(1000);
    line.finish();
    // Time is now well past a second, so it is the earlier finish that keeps this advance silent.
    screen.now = 5;
    line.advance(1000);
  }
  EXPECT_EQ(screen.written, "");
}

TEST(ProgressTest, TextsForKnownAndUnknownTotals) {
  struct Case {
    const char* why;
    uint64_t done, total;
    double seconds;
    const char* text;
  };
  // 99 MB left at 1.0 MB/s is 99 s, shown as 1:39. With no total or a zero rate there is no time
  // left to work out, so that part is dropped.
  const Case cases[] = {
      {"a minute and more left", 1'000'000, 100'000'000, 1.0, "1.0 of 100.0 MB, 1.0 MB/s, 1:39 left"},
      {"a pipe has no total", 5'000'000, 0, 2.0, "5.0 MB, 2.5 MB/s"},
      {"nothing read yet", 0, 10'000'000, 1.5, "0.0 of 10.0 MB, 0.0 MB/s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ProgressLine::text(c.done, c.total, c.seconds), c.text);
  }
}

TEST(ProgressTest, QuietOrNoTerminalMeansNoLine) {
  EXPECT_FALSE(ProgressLine::wanted(true));
  if (!isatty(STDERR_FILENO)) {
    EXPECT_FALSE(ProgressLine::wanted(false));
  }
}

// Everything read through the stream is what the inner stream holds, in every read size,
// and the line is told every byte.
TEST(ProgressTest, TheStreamReadsItsInnerStreamWholeAndCountsIt) {
  std::vector<uint8_t> bytes(300'000);
  // The i / 251 term stops the pattern repeating every 256 bytes: byte 0 is 0 but byte 256 is 1,
  // so a misplaced block shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  MemoryStream inner(bytes);
  Screen screen;
  ProgressLine line(bytes.size(), screen.writer(), screen.clock());
  ProgressStream stream(inner, line);
  EXPECT_EQ(stream.getLength(), static_cast<int>(bytes.size()));
  std::vector<uint8_t> got;
  const int sizes[] = {1, 3, 4, 100, 20'000, 70'000, 5};
  size_t k = 0;
  while (got.size() < bytes.size()) {
    // Cut to what is left, since a read past the end would fail the stream.
    int n = std::min<int>(sizes[k++ % std::size(sizes)], static_cast<int>(bytes.size() - got.size()));
    std::vector<uint8_t> part(static_cast<size_t>(n));
    stream.readBytes(part.data(), n);
    ASSERT_FALSE(stream.failed()) << got.size();
    got.insert(got.end(), part.begin(), part.end());
    EXPECT_EQ(stream.getPosition(), static_cast<int>(got.size()));
  }
  EXPECT_EQ(got, bytes);
  screen.now = 10;
  // The clock stood at 0 during the reads, so nothing was drawn; adding 0 bytes draws the count as
  // it stands.
  line.advance(0);
  EXPECT_EQ(screen.written, "\r0.3 of 0.3 MB, 0.0 MB/s, 0:00 left\x1b[K") << "every byte counted once";
  stream.readByte();
  EXPECT_TRUE(stream.failed()) << "a read past the end fails as on a file";
  MemoryStream again(bytes);
  ProgressStream seeking(again, line);
  seeking.setPosition(1000);
  EXPECT_EQ(seeking.readByte(), bytes[1000]) << "a seek reads from its place";
}

}  // namespace
