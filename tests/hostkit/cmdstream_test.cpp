/*
 * Checks how CmdStream splits a byte stream into tokens and how it reports the current token, the
 * end of a section and the end of the input. Each text in the main table is read from a
 * MemoryStream that holds it whole, then from a PiecesStream at several piece sizes. Both routes
 * end in tokensOf and must give the same list, so a result that depends on where a buffer ends
 * shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostkit/cmdstream.h"
#include "hostkit/stream.h"

namespace {

// Hands its text over `piece` bytes per refill, so that tokens, quotes and comments
// straddle the ends of the buffer the tokenizer scans.
class PiecesStream : public Stream {
 public:
  PiecesStream(const std::string& text, size_t piece) : text_(text), piece_(piece) {}

 protected:
  // Each window points straight into text_, so text_ must stay unchanged while the stream is read.
  // With "a bb" and a piece of 3 the windows are "a b", then "b", then false. A piece of 0 would
  // never advance at_ and never report the end.
  bool refill() override {
    if (at_ == text_.size()) return false;
    size_t n = std::min(piece_, text_.size() - at_);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data()) + at_;
    setInput(bytes, bytes + n);
    at_ += n;
    return true;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t at_ = 0;
};

std::vector<std::string> tokensOf(Stream& in) {
  CmdStream cmds(&in);
  // Both ends are tested because a waiting "}" is still input: endOfCmds() alone would let the
  // loop run on past it.
  std::vector<std::string> out;
  while (!cmds.endOfCmds() && !cmds.endOfSection()) out.push_back(cmds.getToken(true));
  return out;
}

std::vector<std::string> tokens(const std::string& text) {
  // The length is passed along, so a NUL inside the text reaches the tokenizer instead of cutting
  // the text short.
  MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return tokensOf(in);
}

TEST(CmdStreamTest, Tokenises) {
  using T = std::vector<std::string>;
  struct Case {
    std::string text;
    T expected;
  } cases[] = {
      {"", T{}},
      {"  \t\r\n ", T{}},
      {"a bb\tccc\r\nd", T{"a", "bb", "ccc", "d"}},
      {"\"two words\" after", T{"two words", "after"}},
      {"\"\" x", T{"", "x"}},
      {"\"unterminated at end", T{"unterminated at end"}},
      {"a # the rest\nb", T{"a", "b"}},
      {"a #comment-glued\nb", T{"a", "b"}},
      {"a // slashes\nb //", T{"a", "b"}},
      {"a/b c#d", T{"a/b", "c#d"}},  // only the start of a token opens a comment
      {"x } y", T{"x"}},             // "}" ends the section
      {"<GroupInfo> group jimen 1.5 -2", T{"<GroupInfo>", "group", "jimen", "1.5", "-2"}},
      {"\"a\"b", T{"a", "b"}},                // a closing quote ends the token without a blank
      {std::string("a\0b", 3), T{"a", "b"}},  // NUL is a blank
      {"// only a comment", T{}},
      // Longer than the scanner's sixteen-character steps.
      {std::string(40, 'x') + "\n" + std::string(17, 'y'), T{std::string(40, 'x'), std::string(17, 'y')}},
      {"abc\x01"
       "def\x1f"
       "ghijklmnopqrstuvwxyz0123 tail",
       T{"abc\x01"
         "def\x1f"
         "ghijklmnopqrstuvwxyz0123",
         "tail"}},
      {"\"a quoted text longer than sixteen\" x", T{"a quoted text longer than sixteen", "x"}},
      {"0123456789abcde\x7f"
       "fg\x80\xff end",
       T{"0123456789abcde\x7f"
         "fg\x80\xff",
         "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens(c.text), c.expected);
    // A piece of 1 puts a refill between every two bytes, while 16 and 17 sit at and just past the
    // scanner's step. A piece of 3 cuts "a // slashes" into "a /" and "/ s", so the two slashes of
    // one comment come from different refills.
    for (size_t piece : {1, 2, 3, 16, 17}) {
      SCOPED_TRACE(piece);
      PiecesStream in(c.text, piece);
      EXPECT_EQ(tokensOf(in), c.expected);
    }
  }
}

TEST(CmdStreamTest, IsTokenComparesTheCurrentToken) {
  std::string text = "menu item";
  MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  CmdStream cmds(&in);
  EXPECT_FALSE(cmds.isToken("menu")) << "no current token before the first getToken";
  EXPECT_STREQ(cmds.getToken(true), "menu");
  EXPECT_TRUE(cmds.isToken("menu"));
  // A prefix must not match: the whole token is compared.
  EXPECT_FALSE(cmds.isToken("men"));
  EXPECT_STREQ(cmds.getToken(true), "item");
  EXPECT_TRUE(cmds.endOfCmds());
  EXPECT_STREQ(cmds.getToken(true), "") << "past the end gives empty tokens";
}

TEST(CmdStreamTest, EndOfSectionLooksAtTheNextToken) {
  std::string text = "a }";
  MemoryStream in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  CmdStream cmds(&in);
  EXPECT_FALSE(cmds.endOfSection());
  cmds.getToken(true);
  EXPECT_TRUE(cmds.endOfSection());
  // The "}" was only looked at, not taken, so there is still input left.
  EXPECT_FALSE(cmds.endOfCmds());
}

}  // namespace
