// Peer text in console lines: control bytes escaped, the program's own format kept.
#include "hostkit/consoletext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result is read as a C string, which loses nothing at a zero byte in the input, since that
// comes out as the four characters \x00.
std::string escaped(const std::string& text) {
  char into[256];
  consoletext::escape(text.data(), text.size(), into, sizeof into);
  return into;
}

TEST(ConsoleTextTest, ControlBytesAreEscapedAndOtherTextKept) {
  // A byte from 0x80 to 0x9F is judged by what surrounds it: alone it is escaped, within a whole
  // letter it is kept. The pair C2 9B is well-formed UTF-8 but encodes a control character, so
  // both of its bytes are escaped.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain name.bin", "plain name.bin"},
      {"a\nkithost: forged", "a\\nkithost: forged"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"\r\t\x01\x1f\x7f", "\\r\\t\\x01\\x1f\\x7f"},
      {"8-bit \x9b"
       "2J",
       "8-bit \\x9b2J"},
      {"\x80\x9f\xa0", "\\x80\\x9f\xa0"},
      {"UTF-8 C1 \xc2\x9b", "UTF-8 C1 \\xc2\\x9b"},
      {"\xc2", "\\xc2"},
      // Letters whose UTF-8 bytes lie in 0x80 to 0x9F stay whole.
      {"\xd0\x90\xd0\x91 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\xd0\x90\xd0\x91 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // A cut or overlong sequence is no letter: its C1-range bytes are escaped.
      {"\xd0", "\xd0"},
      {"\xe0\x80\x80", "\xe0\\x80\\x80"},
      {std::string("nul\0in", 6), "nul\\x00in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(escaped(c.in), c.out);
  }
}

TEST(ConsoleTextTest, FormatEscapesStringArgumentsOnly) {
  char line[256];
  // The newline in the argument is escaped, while the one in the format still ends the line.
  consoletext::formatWith(line, sizeof line, "could not find file : %s\n", "x\ny");
  EXPECT_STREQ(line, "could not find file : x\\ny\n");
  // The precision counts bytes of the argument before escaping: %.3s takes ESC, b and c, which
  // become the six characters \x1bbc. The expected line therefore uses a plain %s for them, and
  // leaves the form of a null %p to the platform's own snprintf.
  consoletext::formatWith(line, sizeof line, "%d %5u %-4s| %.3s %*d %ld %zu %c %x %.2f %% %p\n", -7, 42u, "ab",
                          "\x1b"
                          "bcdef",
                          3, 9, 123456789012L, size_t{5}, 'q', 255u, 1.5, nullptr);
  char expected[256];
  std::snprintf(expected, sizeof expected, "%d %5u %-4s| %s %*d %ld %zu %c %x %.2f %% %p\n", -7, 42u, "ab", "\\x1bbc",
                3, 9, 123456789012L, size_t{5}, 'q', 255u, 1.5, nullptr);
  EXPECT_STREQ(line, expected);
}

TEST(ConsoleTextTest, FormatCutsAtTheCapacityAndTellsTheWholeLength) {
  char line[8];
  int n = consoletext::formatWith(line, sizeof line, "%s!", "\n\n\n\n");
  // Four newlines become eight characters and the exclamation mark makes nine, the full length
  // whatever the buffer holds. Eight bytes leave room for seven characters and the terminator, so
  // the cut falls inside the fourth escape.
  EXPECT_EQ(n, 9);
  EXPECT_STREQ(line, "\\n\\n\\n\\");
}

}  // namespace
