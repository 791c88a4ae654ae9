// Copy and paste between gadgets through the system's clipboard: the text each gadget's
// box shows goes out, and a text comes in only where it fits the type and the range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/tweakdock/edit_fixture.h"

namespace {

using namespace gadgets;

class ClipboardTest : public EditViewTest {
 protected:
  void SetUp() override {
    EditViewTest::SetUp();
    put("");
  }
  // What the clipboard holds, as another program would read it; "<none>" for no text.
  static std::string clipboard() {
    if (!OpenClipboard(nullptr)) return "<busy>";
    HANDLE block = GetClipboardData(CF_TEXT);
    std::string text = block ? static_cast<const char*>(GlobalLock(block)) : "<none>";
    CloseClipboard();
    return text;
  }
  // Another program puts `text` there ("": empties it).
  static void put(const std::string& text) { putOnClipboard(text); }
  // A right click focuses any value gadget; a left click would open the popup of a string
  // or option box, which would then take the keys.
  void focusOn(int index) {
    rightClick(right->hWnd, on(gadget(index), 20, 10));
    ASSERT_EQ(right->focusedGadget, gadget(index));
  }
  void copyFrom(int index) {
    ASSERT_NO_FATAL_FAILURE(focusOn(index));
    ctrl('C');
  }
  // Ctrl+V into gadget `index`; the console's lines.
  std::string pasteInto(int index) {
    focusOn(index);
    ConsoleCapture console;
    ctrl('V');
    return console.text();
  }
};

// Int, float, colour, string, option, bit group.
void everyKind(WireClient& c) {
  intEditor(c, "Count", 1, 7, 0, 10, 250);
  floatEditor(c, "Blend", 2, 2.5f, 0.0f, 10.0f, 250);
  colour(c, "Tint", 3, 255, 128, 0, 255);
  stringEditor(c, "Title", 4, "On", 20);
  optionBox(c, "Mode", 5, 51, 52, 1, 200, {{"Off", 0}, {"On", 1}, {"Auto", 2}});
  bitGroup(c, "Flags", 61, 62, 9, 120, {{"one", 1, 0}, {"eight", 8, 0}});
  intEditor(c, "Other", 7, 0, 0, 10, 250);
}

TEST_F(ClipboardTest, EachGadgetCopiesTheTextItsBoxShows) {
  OPEN_VIEW(everyKind);
  const char* shown[] = {"7", "2.5000", "255 128 0 255", "On", "On", "9"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(shown[i]);
    ASSERT_NO_FATAL_FAILURE(copyFrom(i));
    EXPECT_EQ(clipboard(), shown[i]);
  }
  EXPECT_TRUE(quiet()) << "copying sends nothing";
}

TEST_F(ClipboardTest, PastingBetweenGadgetsSendsWhatFits) {
  OPEN_VIEW(everyKind);
  struct Case {
    int from;  // -1: the text comes from another program
    std::string text;
    int into;
    std::vector<int> sent;  // empty: refused
    const char* why;
  } cases[] = {
      {0, "", 6, intWords(7, 7), "int into int"},
      {1, "", 1, floatWords(2, 2.5f), "a float into itself is still an edit"},
      {1, "", 0, {}, "2.5000 is no whole number"},
      {5, "", 0, intWords(1, 9), "the bit word into an int"},
      {2, "", 2, {AGE_VALUE, AGE_TYPE_COLOUR, 3, 255, 128, 0, 255}, "colour into colour"},
      {2, "", 0, {}, "four numbers are no int"},
      {0, "", 2, {}, "one number is no colour"},
      {3, "", 4, {AGE_VALUE, 51, 52, 1}, "the string On names an option"},
      {-1, "Auto", 4, {AGE_VALUE, 51, 52, 2}, "an option by its name"},
      {-1, "auto", 4, {}, "names match exactly"},
      {-1, " 10 ", 0, intWords(1, 10), "spaces around a number"},
      {-1, "11", 0, {}, "beyond the range"},
      {-1, "3x", 0, {}, "not a number"},
      {-1, "1, 2, 3, 4", 2, {AGE_VALUE, AGE_TYPE_COLOUR, 3, 1, 2, 3, 4}, "commas between channels"},
      {-1, "1 2 3 256", 2, {}, "a channel beyond 255"},
      {-1, "4294967295", 5, {AGE_VALUE, 61, 62, -1}, "a word written unsigned"},
      {-1, "a text far longer than twenty", 3, {}, "longer than the string's maximum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.from >= 0) ASSERT_NO_FATAL_FAILURE(copyFrom(c.from));
    else ASSERT_NO_FATAL_FAILURE(put(c.text));
    std::string lines = pasteInto(c.into);
    if (c.sent.empty()) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
      EXPECT_NE(lines.find("does not fit " + std::string(gadget(c.into)->Name())), std::string::npos) << lines;
    } else {
      EXPECT_EQ(words(c.sent.size()), c.sent);
    }
    EXPECT_TRUE(quiet());
  }
}

TEST_F(ClipboardTest, APasteIsOneStepAndTheMenuPastesToo) {
  OPEN_VIEW(everyKind);
  ASSERT_NO_FATAL_FAILURE(copyFrom(0));
  pasteInto(6);
  EXPECT_EQ(words(4), intWords(7, 7));
  undo();
  EXPECT_EQ(words(4), intWords(7, 0));

  put("");
  MenuSeen empty = rightClick(right->hWnd, on(gadget(6), 20, 10), "Paste");
  EXPECT_FALSE(empty.offers("Paste")) << "nothing on the clipboard";
  EXPECT_TRUE(quiet());
  put("4");
  MenuSeen full = rightClick(right->hWnd, on(gadget(6), 20, 10), "Paste");
  EXPECT_TRUE(full.offers("Paste"));
  EXPECT_EQ(words(4), intWords(7, 4));
  rightClick(right->hWnd, on(gadget(2), 20, 10), "Copy");
  EXPECT_EQ(clipboard(), "255 128 0 255");
  std::string lines = pasteInto(6);
  EXPECT_NE(lines.find("'255 128 0 255' does not fit Other (int)"), std::string::npos) << lines;
  put("");
  lines = pasteInto(6);
  EXPECT_NE(lines.find("the clipboard holds no text"), std::string::npos) << lines;
  EXPECT_TRUE(quiet());
}

}  // namespace
