// The colour, option box and string gadgets in a real view: knobs and number boxes of the
// colour, options chosen from the popup's list, function services and their finish, typed
// strings, and what each draws.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "hostkit/loop.h"
#include "tests/tweakdock/gadget_fixture.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgetoptionbox.h"
#include "tweakdock/age/ui/agegadgetstring.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace gadgets;

// Pixels are compared for equality, so these must match the drawn colours exactly: green fills a
// slider up to its knob, pink fills the string box and pale blue the option box.
constexpr COLORREF kGreen = RGB(64, 192, 64);
constexpr COLORREF kPink = RGB(255, 224, 224);
constexpr COLORREF kPaleBlue = RGB(224, 224, 255);

// Row positions are derived from the font's line height, so the pointer and pixel checks follow
// the font instead of assuming one size.
class ChoiceTest : public GadgetViewTest {
 protected:
  // Channel rows are hit 7 pixels below the gadget's top, one line and 8 pixels apart.
  int hitRow(int channel) const { return 7 + channel * (glyph().cy + 8) + 16; }
  // hitRow is this plus 13 (7 + 16 against 10), which falls within the 9 to 23 rows below the
  // drawn row where a knob takes a press.
  int drawnRow(int channel) const { return 10 + channel * (glyph().cy + 8); }

  // A colour message carries all four channels even when one changed, so a test reads seven words
  // for each commit. Reading fewer would leave words behind for the next check.
  std::vector<int> colourWords(int id, int r, int g, int b, int a) {
    return {AGE_VALUE, AGE_TYPE_COLOUR, id, r, g, b, a};
  }
};

// Three different channel values cover both ends and the middle of the slider: 128 gives 225 * 128
// / 255 = 112.9, truncated to 112, while 255 gives the full 225 and 0 gives none.
TEST_F(ChoiceTest, ColourDrawsItsSwatchAndKnobsFromTheChannels) {
  OPEN_VIEW([](WireClient& c) { colour(c, "Tint", 9, 255, 128, 0, 255); });
  auto* g = gadget<AgeGadgetColour>();
  EXPECT_EQ(g->width, 450);
  EXPECT_EQ(g->height, 4 * glyph().cy + 56);
  EXPECT_EQ(pixel(on(g, 50, glyph().cy + 20)), RGB(255, 128, 0)) << "the swatch leaves alpha out";

  struct Knob {
    int channel;
    int position;  // from the gadget's left: 163 + truncation of 225 * value / 255
  };
  const Knob knobs[] = {{0, 163 + 225}, {1, 163 + 112}, {2, 163}, {3, 163 + 225}};
  for (const Knob& k : knobs) {
    SCOPED_TRACE(k.channel);
    int row = drawnRow(k.channel);
    // A knob at the left end has no green before it. Blue is 0, so its knob stands at 163 and the
    // probe at 154 would lie off the slider; green's probe at 266 is checked.
    if (k.position - 9 > 163) {
      EXPECT_EQ(pixel(on(g, k.position - 9, row + 7)), kGreen);
    }
    // Nothing past the knob may be green, which is also the check that the zero channel shows no
    // fill.
    EXPECT_NE(pixel(on(g, k.position + 9, row + 7)), kGreen);
    // The knob's white face sits around its position.
    EXPECT_EQ(pixel(on(g, k.position, row + 8 + 10)), RGB(255, 255, 255));
  }
}

// The steps share one gadget and build on each other: green is dragged to 126 and then 0, then red
// is stepped by keys. Messages are read in order, so an unexpected extra one would shift the later
// comparisons.
TEST_F(ChoiceTest, ColourKnobDragStoresTruncatedChannelsAndArrowsStopAtTheEnds) {
  OPEN_VIEW([](WireClient& c) { colour(c, "Tint", 9, 255, 128, 0, 255); });
  auto* g = gadget<AgeGadgetColour>();

  // The press selects the channel and sends the colour once, unchanged. Later drags and arrow keys
  // act on the selected channel.
  press(on(g, 163 + 112, hitRow(1)));  // the green knob
  EXPECT_EQ(g->selectedChannel, 1);
  EXPECT_EQ(words(7), colourWords(9, 255, 128, 0, 255));
  // Windows sends a move where the pointer already is (after SetCapture, under Wine); a drag
  // there would put the knob 4 pixels right of the press, at 131.
  move(on(g, 163 + 112, hitRow(1)));
  EXPECT_TRUE(quiet()) << "a move that leaves the pointer where it was pressed drags nothing";
  // Drag x 163 + 112: truncation of 112 / 225 * 255 = 126.9...
  move(on(g, 163 + 112 - 4, hitRow(1)));
  EXPECT_EQ(words(7), colourWords(9, 255, 126, 0, 255));
  // The pointer has not moved since the last drag step, so the stored 126 is not sent a second
  // time.
  move(on(g, 163 + 112 - 4, hitRow(1)));
  EXPECT_TRUE(quiet());
  move(on(g, 163 - 50, hitRow(1)));  // past the left end
  // The drag offset is -50 + 4 = -46, which is clamped to channel value 0 instead of going
  // negative.
  EXPECT_EQ(words(7), colourWords(9, 255, 0, 0, 255));
  release(on(g, 163 - 50, hitRow(1)));

  // Pressing red's knob moves the selection from green to red, so the arrow keys below change the
  // first channel.
  press(on(g, 163 + 225, hitRow(0)));  // red, at 255
  EXPECT_EQ(words(7), colourWords(9, 255, 0, 0, 255));
  release(on(g, 163 + 225, hitRow(0)));
  key(VK_RIGHT);
  EXPECT_EQ(words(7), colourWords(9, 255, 0, 0, 255)) << "255 goes again";
  key(VK_LEFT);
  // An arrow key steps the channel value itself by one, from 255 to 254, not the knob by one
  // pixel.
  EXPECT_EQ(words(7), colourWords(9, 254, 0, 0, 255));

  // Blue is 0, so its knob is at 163 and this press lands 100 pixels to its right. A press on the
  // bare slider neither selects the channel nor jumps the knob there.
  press(on(g, 163 + 100, hitRow(2)));  // on the blue slider, away from its knob
  release(on(g, 163 + 100, hitRow(2)));
  EXPECT_EQ(g->selectedChannel, 0);
  EXPECT_TRUE(quiet());
}

// A knob takes presses where it is drawn, 8 pixels below its row's top, 16 high; its top
// edge misses.
TEST_F(ChoiceTest, ColourKnobIsPressedWhereItIsDrawn) {
  OPEN_VIEW([](WireClient& c) { colour(c, "Tint", 9, 255, 128, 0, 255); });
  auto* g = gadget<AgeGadgetColour>();
  struct Press {
    const char* why;
    int dy;  // from the top of the green channel's drawn row
    bool hits;
  };
  // The rows pin both edges: offsets 8 and 24 miss, while 9 and 23 are the first and last that
  // hit.
  const Press presses[] = {
      {"above the knob, where its row was once hit", 6, false},
      {"on the knob's top edge", 8, false},
      {"the knob's first row inside", 9, true},
      {"the knob's last row, which once missed", 23, true},
      {"below the knob", 24, false},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.why);
    // A press without a drag leaves green at 128, so its knob stays at 163 + 112 and the same
    // column serves each case.
    POINT knob = on(g, 163 + 112, drawnRow(1) + p.dy);
    press(knob);
    EXPECT_EQ(right->capturedGadget, p.hits ? g : nullptr);
    if (p.hits) {
      EXPECT_EQ(g->selectedChannel, 1);
      EXPECT_EQ(words(7), colourWords(9, 255, 128, 0, 255));
    } else {
      EXPECT_TRUE(quiet());
    }
    // The release has to end the capture, or the miss that follows a hit would still find this
    // gadget captured.
    release(knob);
    // Selecting another channel makes the next hit prove that the press itself selects green, not
    // that an earlier case did.
    g->selectedChannel = 0;
  }
}

TEST_F(ChoiceTest, ColourNumberBoxEditsItsChannelInThePopup) {
  OPEN_VIEW([](WireClient& c) { colour(c, "Tint", 9, 10, 20, 30, 40); });
  auto* g = gadget<AgeGadgetColour>();
  // Counting the windows beforehand makes the check independent of how many are already open.
  size_t windows = kitloop::topLevelWindows().size();
  click(on(g, g->width - g->numberWidth + 10, hitRow(2)));
  ASSERT_EQ(kitloop::topLevelWindows().size(), windows + 1);
  EXPECT_EQ(g->popupTarget.value, g->node->channels[2]);
  // Four backspaces are more than the two digits of 30, so the field is empty before 200 is typed.
  // The extra ones must do no harm.
  for (int i = 0; i < 4; ++i) key(VK_BACK);
  KitTestType("200");
  key(VK_RETURN);
  // The popup edits one channel's value, but its commit sends the whole colour: blue goes from 30
  // to 200 and the others stay as they were.
  EXPECT_EQ(words(7), colourWords(9, 10, 20, 200, 40));
}

// Four cases of the lookup: value 1 matches index 1; value 5 matches nothing and falls back to
// index 0; two options with value 1 give the later, index 1; an empty list gives -1, so callers
// cannot use the result as an index unchecked.
TEST_F(ChoiceTest, OptionBoxShowsTheLastMatchingOptionOrTheFirst) {
  OPEN_VIEW([](WireClient& c) {
    optionBox(c, "Mode", 1, 0, 0, 1, 250, {{"Off", 0}, {"On", 1}});
    optionBox(c, "Mode", 2, 0, 0, 5, 250, {{"Off", 0}, {"On", 1}});
    optionBox(c, "Twice", 3, 0, 0, 1, 250, {{"One", 1}, {"Uno", 1}});
    optionBox(c, "None", 4, 0, 0, 1, 250, {});
  });
  EXPECT_EQ(gadget<AgeGadgetOptionBox>(0)->shownOption(), 1);
  EXPECT_EQ(gadget<AgeGadgetOptionBox>(1)->shownOption(), 0);
  EXPECT_EQ(gadget<AgeGadgetOptionBox>(2)->shownOption(), 1);
  EXPECT_EQ(gadget<AgeGadgetOptionBox>(3)->shownOption(), -1);

  auto* g = gadget<AgeGadgetOptionBox>(0);
  int w = glyph().cx;
  // The label is as wide as the four characters of the name, but at least 52 pixels.
  EXPECT_EQ(g->labelWidth, std::max(52, 4 * w));
  EXPECT_EQ(g->width, 250);
  // Pale blue inside the sunken box, the drop-down icon at its right end.
  EXPECT_EQ(pixel(on(g, g->labelWidth + 5, g->height - 4)), kPaleBlue);
  EXPECT_NE(pixel(on(g, g->width - 19 + 8, 5 + 8)), kPaleBlue);
}

// The two reply words 61 and 62 take the places that the type and id have in other value messages;
// the gadget's own id 1 is not sent.
TEST_F(ChoiceTest, OptionChosenFromThePopupListIsSentWithTheReplyWords) {
  OPEN_VIEW([](WireClient& c) { optionBox(c, "Mode", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}, {"Auto", 2}}); });
  auto* g = gadget<AgeGadgetOptionBox>();
  size_t windows = kitloop::topLevelWindows().size();
  POINT box = on(g, g->labelWidth + 20, 10);
  press(box);
  ASSERT_EQ(kitloop::topLevelWindows().size(), windows + 1);
  RECT tree{};
  GetWindowRect(right->hWnd, &tree);
  const RectArea& panel = leaf->contentRect;
  // The list gets one line per option up to 120 pixels: three lines of 13 need 39, while three
  // lines of 41 would be cut from 123 to 120.
  int listHeight = std::min<int>(3 * glyph().cy, 120);
  // The popup's rectangle is in screen coordinates, so the tree window's corner, the panel's
  // offset and the gadget's position are added up. It starts beside the label and extends below
  // the box by the list's height.
  EXPECT_EQ(g->popupTarget.screenRect,
            RectArea(tree.left + panel.left + g->x + g->labelWidth + 8 - 1, tree.top + panel.top + g->y + 9 - 2,
                     tree.left + panel.left + g->x + g->width + 6,
                     tree.top + panel.top + g->y + g->height - 5 + 16 + listHeight));
  release(box);  // over the popup, which covers the box

  // The list starts on the option shown, Off, so one step down reaches On.
  key(VK_DOWN);
  key(VK_RETURN);
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 61, 62, 1}));
  EXPECT_TRUE(quiet()) << "no function id: nothing after the value";
  EXPECT_EQ(g->shownOption(), 1);
}

// The popup is sized for rows of one line: the last of three options is drawn inside it.
TEST_F(ChoiceTest, EveryOptionFitsThePopupAsSized) {
  OPEN_VIEW([](WireClient& c) { optionBox(c, "Mode", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}, {"Auto", 2}}); });
  auto* g = gadget<AgeGadgetOptionBox>();
  POINT box = on(g, g->labelWidth + 20, 10);
  press(box);
  release(box);
  // The open popup gives its field the focus, and the row positions below are measured in that
  // window's client area.
  HWND field = GetFocus();
  ASSERT_NE(field, nullptr);
  key(VK_DOWN);
  key(VK_DOWN);
  RECT client{};
  GetClientRect(field, &client);
  int line = glyph().cy;
  // With a line of 13 pixels the list starts at 13 + 6 + 1 = 20 and the third row at 20 + 26 = 46,
  // so the probe half a line further down is at 52.
  int third = line + 6 + 1 + 2 * line;  // below the field and two rows
  ASSERT_LE(third + line, client.bottom) << "the third row lies inside the list";
  EXPECT_EQ(KitTestClientPixel(field, 40, third + line / 2), RGB(0, 0, 128)) << "the chosen third row is drawn";
  key(VK_RETURN);
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 61, 62, 2}));
}

// As from a Windows drop list: a click on a row takes it and closes the popup; Escape closes
// it and commits what it shows, as leaving it does.
TEST_F(ChoiceTest, AClickedOptionIsTakenAndEscapeCommitsWhatIsShown) {
  struct Case {
    const char* name;
    int clickedRow;  // -1: no click
    std::vector<UINT> keys;
    int sent;
  } cases[] = {
      {"a click on the third row", 2, {}, 2},
      {"a click on the first row after a step", 0, {VK_DOWN}, 0},
      {"a step, then Escape", -1, {VK_DOWN}, 1},
  };
  OPEN_VIEW([](WireClient& w) {
    // Each case gets its own box starting at Off, so a choice made in one case cannot decide the
    // outcome of the next.
    for (int id = 1; id <= 3; ++id) optionBox(w, "Mode", id, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}, {"Auto", 2}});
  });
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto* g = gadget<AgeGadgetOptionBox>(static_cast<int>(i));
    POINT box = on(g, g->labelWidth + 20, 10);
    press(box);
    release(box);
    // The handle is taken while the popup is open, because the check that it closed needs it
    // afterwards.
    HWND popup = kitloop::topLevelWindows().back();
    HWND field = GetFocus();
    ASSERT_NE(field, nullptr);
    for (UINT k : c.keys) key(k);
    if (c.clickedRow >= 0) {
      int line = glyph().cy;
      // Aims at the middle of the row: with a 13 pixel line, row 2 gives 20 + 26 + 6 = 52. In the
      // second case the click must win over the key step before it.
      KitTestClick(field, 40, line + 6 + 1 + c.clickedRow * line + line / 2);
      settle();
    } else {
      key(VK_ESCAPE);
    }
    EXPECT_FALSE(IsWindow(popup)) << "the popup closed";
    EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 61, 62, c.sent}));
    EXPECT_TRUE(quiet()) << "one commit";
    EXPECT_EQ(g->shownOption(), c.sent);
  }
}

// A press opens the list; the release that follows, also where no popup covers the pointer
// (on the label), leaves that one popup open.
TEST_F(ChoiceTest, OneClickOnTheLabelOpensOnePopup) {
  OPEN_VIEW([](WireClient& c) {
    optionBox(c, "Mode", 1, 0, 0, 1, 250, {{"Off", 0}, {"On", 1}});
    stringEditor(c, "Title", 2, "text", 20);
  });
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    AgeGadget* g = gadget(i);
    size_t windows = kitloop::topLevelWindows().size();
    POINT label = on(g, 10, 10);
    press(label);
    ASSERT_EQ(kitloop::topLevelWindows().size(), windows + 1);
    HWND popup = kitloop::topLevelWindows().back();
    release(label);
    EXPECT_EQ(kitloop::topLevelWindows().size(), windows + 1);
    EXPECT_TRUE(IsWindow(popup));
    EXPECT_TRUE(quiet()) << "nothing is committed before the popup is left";
    key(VK_RETURN);
    EXPECT_FALSE(IsWindow(popup));
    if (i == 0) {
      EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 0, 0, 1}));
    } else {
      // A string's value message has three words and then the text, which must be read too before
      // anything that follows on the connection.
      EXPECT_EQ(words(3), (std::vector<int>{AGE_VALUE, AGE_TYPE_STRING, 2}));
      EXPECT_EQ(text(), "text");
    }
  }
}

// The callback record placed before the option box gives it waiting function 44. The commit sends
// the value and then the call, and locks the editor service while a second service handles the
// game's answer.
TEST_F(ChoiceTest, WaitingOptionRunsAFunctionServiceThatRefreshesTheSection) {
  OPEN_VIEW([](WireClient& c) {
    callback(c, 1, 44);
    optionBox(c, "Mode", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}});
  });
  auto* g = gadget<AgeGadgetOptionBox>();
  auto* editor = static_cast<AtxServiceAge*>(g->value->service);
  ConsoleCapture console;
  // Setting the text directly skips the popup, so the commit has to translate the name On into its
  // option value 1.
  g->value->setText(const_cast<char*>("On"));
  g->commit();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, 61, 62, 1, AGE_CALL_WAIT, 44}));
  EXPECT_TRUE(editor->locked);
  EXPECT_EQ(ownServices(), 2) << "the function service is registered with the server";

  // AGE_REFRESH asks for the section to be shown again and AGE_END finishes the call; after it the
  // function service is gone and the editor is unlocked.
  game->putInt(AGE_REFRESH).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_FALSE(editor->locked);
  EXPECT_NE(console.text().find("AgeGadgetOptionBox: INVOKING!!\nAgeGadgetOptionBox: MAKING SERVICEAGE!!\n"),
            std::string::npos);
  EXPECT_NE(console.text().find("AgeGadgetOptionBox: refreshing section with parent = section\n"), std::string::npos);
  EXPECT_EQ(right->root->Child(), leaf) << "the section is shown again";
  EXPECT_TRUE(IsWindow(view->hWnd));
}

TEST_F(ChoiceTest, WaitingOptionWhoseFunctionRegeneratesAsksForTheViewAndClosesIt) {
  OPEN_VIEW([](WireClient& c) {
    callback(c, 1, 44);
    optionBox(c, "Mode", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}});
  });
  auto* g = gadget<AgeGadgetOptionBox>();
  // Nothing was changed, yet the commit still sends the current value 0 and its call.
  g->commit();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, 61, 62, 0, AGE_CALL_WAIT, 44}));
  // The window handle is kept from before the answer, since the regenerate closes the view it
  // belongs to.
  HWND frame = view->hWnd;
  game->putInt(AGE_REGENERATE).putInt(AGE_END).send();
  ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 1; }));
  EXPECT_EQ(words(2), (std::vector<int>{AGE_GENAGE, kViewId}));
  EXPECT_FALSE(IsWindow(frame)) << "the view closes; the game's new view replaces it";
}

TEST_F(ChoiceTest, StringWidthComesFromItsNameAndMaximumLength) {
  OPEN_VIEW([](WireClient& c) {
    stringEditor(c, "", 1, "x", 40);
    stringEditor(c, "Title", 2, "x", 12);
    stringEditor(c, "AVeryLongTitleForAString", 3, "x", 3);
  });
  int w = glyph().cx;
  struct Row {
    int labelWidth;
    int width;
  };
  // Without a name the width is a fixed 71, whatever the maximum length. Otherwise it is label + 8
  // + one character width per allowed character: at 6 pixels, Title gets a 97 pixel label and 97 +
  // 8 + 72 = 177 in all. The third row expects no minimum, so it needs characters of at least 5
  // pixels.
  const Row rows[] = {{0, 71}, {std::max(97, 5 * w), std::max(97, 5 * w) + 8 + 12 * w}, {24 * w, 24 * w + 8 + 3 * w}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* g = gadget<AgeGadgetString>(i);
    EXPECT_EQ(g->labelWidth, rows[i].labelWidth);
    EXPECT_EQ(g->width, rows[i].width);
    EXPECT_EQ(g->height, glyph().cy + 12);
  }
}

// The order on the connection is fixed: the value header, the typed text, then the call. Mode 0
// makes it a plain AGE_CALL, where the waiting option boxes send AGE_CALL_WAIT.
TEST_F(ChoiceTest, StringTypedInThePopupIsSentWithItsCall) {
  OPEN_VIEW([](WireClient& c) {
    callback(c, 0, 50);
    stringEditor(c, "Title", 6, "old", 32);
  });
  auto* g = gadget<AgeGadgetString>();
  POINT box = on(g, g->labelWidth + 20, 10);
  press(box);
  release(box);
  for (int i = 0; i < 8; ++i) key(VK_BACK);
  KitTestType("new name");
  key(VK_RETURN);
  EXPECT_EQ(words(3), (std::vector<int>{AGE_VALUE, AGE_TYPE_STRING, 6}));
  EXPECT_EQ(text(), "new name");
  EXPECT_EQ(words(2), (std::vector<int>{AGE_CALL, 50}));
  EXPECT_EQ(pixel(on(g, g->labelWidth + 5, g->height - 4)), kPink);
}

TEST_F(ChoiceTest, LongTextsAreCutNotOverrun) {
  const std::string longText(900, 't');
  OPEN_VIEW([&](WireClient& c) {
    stringEditor(c, "S", 1, longText, 2000);
    optionBox(c, "Mode", 2, 0, 0, 0, 250, {{longText, 0}});
  });
  // Both are drawn whole: their boxes are filled from their left ends to their right ends.
  auto* text = gadget<AgeGadgetString>(0);
  auto* option = gadget<AgeGadgetOptionBox>(1);
  EXPECT_EQ(pixel(on(text, text->labelWidth + 5, text->height - 4)), kPink);
  // This column is just left of the drop-down icon, so pale blue here means that the box was
  // filled along its length despite the 900 character option.
  EXPECT_EQ(pixel(on(option, option->width - 25, option->height - 4)), kPaleBlue);
  EXPECT_EQ(pixel(on(option, option->labelWidth + 5, option->height - 4)), kPaleBlue);
}

}  // namespace
