// Undo and redo in a view: each user action is one step, and taking it back or doing it
// again sends what an ordinary edit of the gadget sends, wherever the gadget is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgetoptionbox.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/core/agehistory.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace gadgets;

// Each test describes a view over the wire, acts on it by mouse, keys or menu, and then compares
// what the editor sent. words(n) takes the next n integers the game received, so a test has to
// read or drop the words of one action before it checks the next; quiet() then shows that nothing
// more was sent. valueOf() looks at the gadget's own value instead, which shows that the gadget
// and the wire agree.
class HistoryTest : public EditViewTest {
 protected:
  // The index counts every gadget of the view, labels too: with A, a label and B in one group, B
  // has index 2.
  AgeGadgetEditorInt* editor(int index = 0) { return gadget<AgeGadgetEditorInt>(index); }
  // The cast is unchecked, so the index must name a gadget that holds an integer value.
  int valueOf(int index = 0) { return static_cast<AgeValueInteger*>(editor(index)->value())->value; }
  // The pointer where the knob stands at slider position `position`, and where a drag takes it.
  POINT knob(const AgeGadgetEditorInt* g, int position) { return on(g, position, 14); }
  POINT dragTo(const AgeGadgetEditorInt* g, int position) { return on(g, position - 4, 14); }
  // A failed ASSERT returns from this helper only, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void focusOn(AgeGadget* g) {
    click(on(g, 20, 10));  // the label: focus, nothing sent
    ASSERT_EQ(right->focusedGadget, g);
  }
};

TEST_F(HistoryTest, AWholeDragIsOneStepBackAndForth) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Speed", 7, 5, 0, 10, 300); });
  AgeGadgetEditorInt* g = editor();
  // Half the travel of a 0 to 10 range is 5, the value the gadget already has. The press still
  // sends it, but since nothing changed it must not become a step, which the second undo checks.
  press(knob(g, g->sliderStart + g->travel / 2));
  EXPECT_EQ(words(4), intWords(7, 5));
  // On a range of 0 to 10 a tenth of the travel is one unit, so 6/10 of the way gives 6. Each move
  // sends its value at once, although the whole drag is a single step.
  for (int tenth : {6, 7, 8}) {
    move(dragTo(g, g->sliderStart + g->travel * tenth / 10));
    EXPECT_EQ(words(4), intWords(7, tenth));
  }
  // The button is let go where the last move ended. A value sent by the release would stand in
  // front of the undo's words and fail the next check.
  release(dragTo(g, g->sliderStart + g->travel * 8 / 10));

  undo();
  EXPECT_EQ(words(4), intWords(7, 5)) << "the value before the drag, as an edit sends it";
  EXPECT_TRUE(quiet());
  EXPECT_EQ(valueOf(), 5);
  undo();
  EXPECT_TRUE(quiet()) << "the press alone changed nothing: no step";
  redo();
  EXPECT_EQ(words(4), intWords(7, 8));
  withKeys({VK_CONTROL, VK_SHIFT}, 'Z');
  EXPECT_TRUE(quiet()) << "nothing left to redo";
  undo();
  EXPECT_EQ(words(4), intWords(7, 5));
  withKeys({VK_CONTROL, VK_SHIFT}, 'Z');
  EXPECT_EQ(words(4), intWords(7, 8)) << "Ctrl+Shift+Z redoes as Ctrl+Y does";
  EXPECT_EQ(valueOf(), 8);
}

TEST_F(HistoryTest, UndoReachesAGadgetInAClosedSectionWithItsCall) {
  openRecords([](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(1).putString("First");
    c.putInt(AGE_GROUP).putString("group");
    // The callback is described before the gadget in its group; from then on Count's values are
    // followed by AGE_CALL and 41, and undo and redo must send that pair too.
    callback(c, 0, 41);
    intEditor(c, "Count", 3, 2, 0, 10, 300);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
    c.putInt(AGE_SECTION).putInt(1).putString("Second");
    c.putInt(AGE_GROUP).putString("other");
    intEditor(c, "Other", 4, 0, 0, 10, 300);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
  });
  AgeGadgetEditorInt* count = editor();
  ASSERT_NO_FATAL_FAILURE(focusOn(count));
  key(VK_RIGHT);
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 3, 3, AGE_CALL, 41}));

  openSection(1);
  // The root's child is the section that is open. With Second open, Count's owner is out of the
  // tree, yet the undo below has to find the gadget, set it back to 2 and send it.
  ASSERT_NE(right->root->Child(), count->owner) << "the first section is closed";
  undo();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 3, 2, AGE_CALL, 41}));
  EXPECT_EQ(valueOf(), 2);
  redo();
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 3, 3, AGE_CALL, 41}));
  openSection(0);
  EXPECT_EQ(right->root->Child(), count->owner);
}

TEST_F(HistoryTest, HeldArrowsAreOneStepAndEachReleaseEndsOne) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Count", 3, 2, 0, 10, 300);
    colour(c, "Tint", 5, 10, 20, 30, 40);
  });
  AgeGadgetEditorInt* count = editor();
  ASSERT_NO_FATAL_FAILURE(focusOn(count));
  // Four key downs without a key up take the value from 2 to 6 and send each value on the way, but
  // they form one run; the key up ends it.
  for (int i = 0; i < 4; ++i) KitTestKeyDown(VK_RIGHT, 0);  // held: the key repeats
  KitTestKeyUp(VK_RIGHT);
  settle();
  // Four edits of four integers: the value tag, the type, id 3 and the new value. The bare 2
  // stands where other tests write AGE_TYPE_INT.
  EXPECT_EQ(words(16),
            (std::vector<int>{AGE_VALUE, 2, 3, 3, AGE_VALUE, 2, 3, 4, AGE_VALUE, 2, 3, 5, AGE_VALUE, 2, 3, 6}));
  key(VK_LEFT);
  EXPECT_EQ(words(4), intWords(3, 5));

  // Two steps exist: the held run from 2 to 6 and the single Left from 6 to 5. The first undo
  // gives 6, the second goes straight to 2 without passing 5, 4 and 3.
  undo();
  EXPECT_EQ(words(4), intWords(3, 6)) << "the second run";
  undo();
  EXPECT_EQ(words(4), intWords(3, 2)) << "the whole held run at once";

  // A run that ends where it began leaves no step.
  KitTestKeyDown(VK_RIGHT, 0);
  KitTestKeyUp(VK_RIGHT);
  // Right was released at 3 before Left goes down, so these are two runs with a step each, even
  // though the value ends at 2 again. One undo therefore brings back 3.
  KitTestKeyDown(VK_LEFT, 0);
  settle();
  KitTestKeyUp(VK_LEFT);
  settle();
  // Drops the two edits of four integers each, so that the undo's words come next.
  words(8);
  undo();
  EXPECT_EQ(words(4), intWords(3, 3)) << "the left run took back the right one";
}

TEST_F(HistoryTest, APopupEditIsOneStepAndAColourComesBackWhole) {
  OPEN_VIEW([](WireClient& c) { colour(c, "Tint", 5, 10, 20, 30, 40); });
  auto* g = gadget<AgeGadgetColour>();
  int line = glyph().cy;
  // A channel's row is the glyph height plus 8 high and the factor 1 picks the second row. With a
  // glyph height of 16 the y is 7 + 24 + 16 = 47.
  click(on(g, g->width - 20, 7 + 1 * (line + 8) + 16));  // the green channel's number box
  // The old number has to be deleted first, or the typed digits would be added to it; four
  // backspaces are more than the two digits of 20 need.
  for (int i = 0; i < 4; ++i) key(VK_BACK);
  KitTestType("99");
  key(VK_RETURN);
  // A colour is sent with all four channels even when only one was edited, so the undo also has to
  // restore 10, 30 and 40 along with the 20.
  EXPECT_EQ(words(7), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 5, 10, 99, 30, 40}));
  undo();
  EXPECT_EQ(words(7), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 5, 10, 20, 30, 40}));
  EXPECT_TRUE(quiet());
}

// The game describes the view again (as after a regenerate): the history goes on for the
// elements that are still there, matched by place and type.
TEST_F(HistoryTest, ARegeneratedViewKeepsTheHistoryOfElementsStillInIt) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Keep", 1, 0, 0, 10, 300);
    intEditor(c, "Gone", 2, 0, 0, 10, 300);
  });
  ASSERT_NO_FATAL_FAILURE(focusOn(editor(0)));
  key(VK_RIGHT);
  ASSERT_NO_FATAL_FAILURE(focusOn(editor(1)));
  key(VK_RIGHT);
  words(8);

  // Keep comes back with id 11 and the edited value 1, and still matches by place and type. Gone
  // has the same place and name but is now a float, so its integer step has no element to go to.
  ASSERT_NO_FATAL_FAILURE(describeAgain(oneGroup([](WireClient& c) {
    intEditor(c, "Keep", 11, 1, 0, 10, 300);            // the game may give new ids
    floatEditor(c, "Gone", 12, 0.0f, 0.0f, 1.0f, 300);  // another type: another element
  })));
  {
    ConsoleCapture console;
    undo();
    EXPECT_TRUE(quiet());
    EXPECT_NE(console.text().find("undo: section/group/Gone (int) is no longer in the view\n"), std::string::npos)
        << console.text();
  }
  // The undo before used up Gone's step although it sent nothing, so this one reaches Keep's step:
  // 1 goes back to 0, sent under the new id 11 and not the old 1.
  undo();
  EXPECT_EQ(words(4), intWords(11, 0));
  redo();
  EXPECT_EQ(words(4), intWords(11, 1));
}

TEST_F(HistoryTest, AThousandStepsAreKeptAndTheOldestGoes) {
  // The upper limit of 2000 keeps 1001 presses clear of the end of the range, where a press would
  // change nothing and make no step.
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 3, 0, 0, 2000, 300); });
  AgeGadgetEditorInt* g = editor();
  ASSERT_NO_FATAL_FAILURE(focusOn(g));
  for (int i = 0; i < 1001; ++i) {
    key(VK_RIGHT);
    ASSERT_EQ(words(4), intWords(3, i + 1));
  }
  AgeViewEdits* edits = frame()->edits;
  EXPECT_EQ(edits->history()->size(), AgeHistory::kSteps);
  // The presses made the values 1 to 1001. The undos send 1000 for i = 0 down to 1 for i = 999;
  // the step from 0 to 1 is the one that was dropped, so the value stays at 1.
  for (int i = 0; i < 1000; ++i) {
    undo();
    ASSERT_EQ(words(4), intWords(3, 1000 - i));
  }
  EXPECT_FALSE(edits->canUndo()) << "the first step went when the 1001st came";
  EXPECT_EQ(valueOf(), 1);
  EXPECT_TRUE(edits->canRedo());
}

}  // namespace

namespace {

// Uses HistoryTest's helpers for resets chosen from a context menu. A reset goes to the value an
// element was first described with, sends only what differs from it, and is itself one step of the
// history.
class ResetTest : public HistoryTest {};

TEST_F(ResetTest, AGadgetsMenuResetsItToTheValueItWasDescribedWith) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 3, 4, 0, 10, 300); });
  AgeGadgetEditorInt* g = editor();
  // Whether Paste is enabled depends on the system clipboard, which other programs share, so it is
  // emptied here. It must be closed again before the editor can open it.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // Without a row name the menu is only looked at; with one, as further down, that row is chosen.
  MenuSeen fresh = rightClick(right->hWnd, on(g, 20, 10));
  ASSERT_TRUE(fresh.shown);
  EXPECT_EQ(fresh.rows, (std::vector<std::string>{"Reset", "Copy", "Paste", "Undo", "Redo"}));
  EXPECT_EQ(fresh.enabled, (std::vector<bool>{false, true, false, false, false}))
      << "at its default, nothing to paste, nothing done yet";
  EXPECT_TRUE(quiet());
  EXPECT_EQ(right->focusedGadget, g) << "the right click focuses the gadget";

  key(VK_RIGHT);
  key(VK_RIGHT);
  EXPECT_EQ(words(8), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 3, 5, AGE_VALUE, AGE_TYPE_INT, 3, 6}));
  // The returned menu shows the state before the choice took effect: Undo is there for the two
  // arrow steps and Redo is not. The words after it are the effect of Reset.
  MenuSeen edited = rightClick(right->hWnd, on(g, 20, 10), "Reset");
  EXPECT_TRUE(edited.offers("Reset"));
  EXPECT_TRUE(edited.offers("Undo"));
  EXPECT_FALSE(edited.offers("Redo"));
  EXPECT_EQ(words(4), intWords(3, 4));
  EXPECT_TRUE(quiet());

  // The undo gives 6, the value just before the reset, and not 5: the two arrow steps lie below
  // the reset in the history.
  undo();
  EXPECT_EQ(words(4), intWords(3, 6)) << "the reset was one step";
  MenuSeen undone = rightClick(right->hWnd, on(g, 20, 10), "Redo");
  EXPECT_TRUE(undone.offers("Redo"));
  EXPECT_EQ(words(4), intWords(3, 4));
}

TEST_F(ResetTest, AGroupsLabelResetsItsGadgetsInOneStep) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "A", 1, 1, 0, 10, 300);
    c.putInt(AGE_LABEL).putString("note");
    intEditor(c, "B", 2, 7, 0, 10, 300);
    intEditor(c, "C", 3, 0, 0, 10, 300);
  });
  // A goes from 1 to 2, then B, which is gadget 2 because the label is gadget 1, goes from 7 to 6.
  // C is left alone.
  ASSERT_NO_FATAL_FAILURE(focusOn(editor(0)));
  key(VK_RIGHT);
  ASSERT_NO_FATAL_FAILURE(focusOn(gadget(2)));
  key(VK_LEFT);
  words(8);
  MenuSeen seen = rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(seen.rows, (std::vector<std::string>{"Reset group"}));
  // Only the changed gadgets are sent, in the group's order; C stayed at its default.
  EXPECT_EQ(words(8), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 1, AGE_VALUE, AGE_TYPE_INT, 2, 7}));
  EXPECT_TRUE(quiet());
  EXPECT_FALSE(rightClick(right->hWnd, groupLabel()).offers("Reset group")) << "all at their defaults";

  undo();
  EXPECT_EQ(words(8), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 2, 6, AGE_VALUE, AGE_TYPE_INT, 1, 2}))
      << "taken back in the reverse order";
}

TEST_F(ResetTest, ASectionsLabelResetsAllItsGroupsAndNotItsSubSections) {
  openRecords([](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(0).putString("Top");
    c.putInt(AGE_GROUP).putString("one");
    intEditor(c, "A", 1, 1, 0, 10, 300);
    c.putInt(AGE_GROUP_END);
    c.putInt(AGE_GROUP).putString("two");
    colour(c, "Tint", 2, 1, 2, 3, 4);
    c.putInt(AGE_GROUP_END);
    c.putInt(AGE_SECTION).putInt(0).putString("Inner");
    c.putInt(AGE_GROUP).putString("deep");
    intEditor(c, "D", 3, 5, 0, 10, 300);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
    c.putInt(AGE_SECTION_END).putInt(AGE_END);
  });
  ASSERT_NO_FATAL_FAILURE(focusOn(editor(0)));
  key(VK_RIGHT);
  // The groups of a section are sibling leaves, so the next one after the first group's leaf is
  // "two", and its first gadget is Tint.
  auto* two = static_cast<AgeSectionLeaf*>(leaf->Next());  // the second group leaf
  ASSERT_NE(two, nullptr);
  auto* tint = static_cast<AgeGadget*>(two->gadgets.Child());
  ASSERT_NE(tint, nullptr);
  AgeSetting changed;
  ASSERT_TRUE(tint->getSetting(changed));
  changed.number[0] = 200;
  ASSERT_TRUE(tint->putSetting(changed));
  tint->commit();  // as an edit would send it; not a step of the history
  // Four integers for A's edit and seven for the colour.
  words(11);

  MenuSeen seen = rightClick(left()->hWnd, sectionLabel(0), "Reset section");
  EXPECT_EQ(seen.rows, (std::vector<std::string>{"Reset section"}));
  EXPECT_EQ(words(11), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 1, AGE_VALUE, AGE_TYPE_COLOUR, 2, 1, 2, 3, 4}));
  EXPECT_TRUE(quiet()) << "the sub-section Inner is its own";
  // The step keeps the values as they were when the reset ran, so Tint returns to 200 although the
  // change to 200 was never a step itself. Tint comes before A because the order is reversed.
  undo();
  EXPECT_EQ(words(11), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 2, 200, 2, 3, 4, AGE_VALUE, AGE_TYPE_INT, 1, 2}));
}

// The default is what the game described, also outside the range; undo alike.
TEST_F(ResetTest, AValueOutsideItsRangeComesBackExactly) {
  OPEN_VIEW([](WireClient& c) { intEditor(c, "Count", 3, 15, 0, 10, 300); });
  ASSERT_NO_FATAL_FAILURE(focusOn(editor()));
  // Left takes 15 to 14, which is then held to 10. Undo, redo and reset put a stored value back as
  // it is, so 15 returns unheld.
  key(VK_LEFT);
  EXPECT_EQ(words(4), intWords(3, 10)) << "14, held to the range";
  undo();
  EXPECT_EQ(words(4), intWords(3, 15));
  redo();
  EXPECT_EQ(words(4), intWords(3, 10));
  rightClick(right->hWnd, on(editor(), 20, 10), "Reset");
  EXPECT_EQ(words(4), intWords(3, 15));
}

// Elements alike (one group, one name, one type) are told apart by their order, each with
// its own default; a view described again keeps the defaults its elements had and adds the
// new element's.
TEST_F(ResetTest, ElementsAlikeKeepTheirOwnDefaultsWhenTheViewComesAgain) {
  OPEN_VIEW([](WireClient& c) {
    intEditor(c, "Same", 1, 1, 0, 10, 300);
    intEditor(c, "Same", 2, 2, 0, 10, 300);
    intEditor(c, "Other", 3, 3, 0, 10, 300);
  });
  // The first two Same keep the defaults 1 and 2, although they now come with 5 and 6. The third
  // has no earlier match and takes 7. Other moved from third to fourth place but keeps 3, because
  // order counts only among elements alike.
  ASSERT_NO_FATAL_FAILURE(describeAgain(oneGroup([](WireClient& c) {
    intEditor(c, "Same", 11, 5, 0, 10, 300);
    intEditor(c, "Same", 12, 6, 0, 10, 300);
    intEditor(c, "Same", 13, 7, 0, 10, 300);  // new: its default is this value
    intEditor(c, "Other", 14, 8, 0, 10, 300);
  })));
  rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(words(12), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 11, 1, AGE_VALUE, AGE_TYPE_INT, 12, 2, AGE_VALUE,
                                         AGE_TYPE_INT, 14, 3}));
  EXPECT_TRUE(quiet()) << "the third Same is at its default";
  // Undo goes back to the values of the second description, 8, 6 and 5, under the new ids.
  undo();
  EXPECT_EQ(words(12), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 14, 8, AGE_VALUE, AGE_TYPE_INT, 12, 6, AGE_VALUE,
                                         AGE_TYPE_INT, 11, 5}));
  EXPECT_TRUE(quiet());
}

TEST_F(ResetTest, GadgetsWithoutValuesHaveNoMenu) {
  OPEN_VIEW([](WireClient& c) {
    c.putInt(AGE_LABEL).putString("note");
    button(c, "Go", 100, 0, 9);
    viewer(c, "Seen", 2, 4, 7);
  });
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(rightClick(right->hWnd, on(gadget(i), 10, 8)).shown);
  }
  EXPECT_TRUE(quiet());
}

// Two option boxes whose node has a waiting call: a change of several elements sends each
// edit with its call, the next only once the game finished the call before.
class SequenceTest : public EditViewTest {
 protected:
  // Used both in the description and in the expected words, so the two cannot drift apart.
  static constexpr int kCall = 44;

  // The callback is described once, ahead of both boxes, and applies to each of them.
  void openTwoBoxes() {
    OPEN_VIEW([](WireClient& c) {
      callback(c, 1, kCall);
      optionBox(c, "First", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}});
      optionBox(c, "Second", 2, 71, 72, 0, 250, {{"Off", 0}, {"On", 1}});
    });
  }
  AgeGadgetOptionBox* box(int index) { return gadget<AgeGadgetOptionBox>(index); }
  // One box edit on the wire: both reply ids of the box, the chosen option's value, then the call
  // the game has to finish before another edit may follow.
  static std::vector<int> boxWords(int replyA, int replyB, int option) {
    return {AGE_VALUE, replyA, replyB, option, AGE_CALL_WAIT, kCall};
  }
  // Both boxes edited by the user, one after the other, away from their defaults.
  void switchBothOn() {
    const int replies[2][2] = {{61, 62}, {71, 72}};
    for (int i = 0; i < 2; ++i) {
      box(i)->value->setText(const_cast<char*>("On"));
      box(i)->commit();
      ASSERT_EQ(words(6), boxWords(replies[i][0], replies[i][1], 1));
      // The call has to end before the other box is committed; otherwise that edit would be held
      // back and its words would not arrive here.
      ASSERT_NO_FATAL_FAILURE(endCall());
    }
  }
};

TEST_F(SequenceTest, AResetAndItsUndoSendEachBoxWithItsCallInTurn) {
  openTwoBoxes();
  ASSERT_NO_FATAL_FAILURE(switchBothOn());
  ConsoleCapture console;
  rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(words(6), boxWords(61, 62, 0));
  EXPECT_TRUE(quiet()) << "Second waits while the game runs First's call";
  // The reset changes all gadgets at once; only the sending is spread over the calls.
  EXPECT_EQ(box(1)->value->currentValue, 0) << "its gadget shows the new value meanwhile";
  // A refresh asked for during the call does not break the sequence, unlike AGE_REGENERATE in the
  // last test.
  ASSERT_NO_FATAL_FAILURE(endCall(AGE_REFRESH));
  EXPECT_EQ(words(6), boxWords(71, 72, 0));
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_TRUE(quiet());

  undo();
  EXPECT_EQ(words(6), boxWords(71, 72, 1)) << "taken back in the reverse order";
  EXPECT_TRUE(quiet());
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_EQ(words(6), boxWords(61, 62, 1));
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_TRUE(quiet());
  EXPECT_EQ(console.text().find("asks for none now"), std::string::npos) << console.text();
}

TEST_F(SequenceTest, ClosingTheViewEndsTheSequence) {
  openTwoBoxes();
  ASSERT_NO_FATAL_FAILURE(switchBothOn());
  ConsoleCapture console;
  rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(words(6), boxWords(61, 62, 0));
  // The view closes while First's call is still running, so one edit, Second's, is waiting and is
  // dropped. The end of the call that comes later must not send it.
  SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
  settle();
  EXPECT_NE(console.text().find("ageEdits: the view closed: 1 further edits are not sent\n"), std::string::npos)
      << console.text();
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_TRUE(quiet());
}

TEST_F(SequenceTest, AUserEditDuringTheSequenceWaitsItsTurn) {
  openTwoBoxes();
  ASSERT_NO_FATAL_FAILURE(switchBothOn());
  rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(words(6), boxWords(61, 62, 0));
  // First is switched on again while the call of its own reset still runs. The edit joins the end
  // of the queue, so the game gets First 0, Second 0, First 1 and ends with the user's choice.
  box(0)->value->setText(const_cast<char*>("On"));  // as the popup commits
  box(0)->commit();
  EXPECT_TRUE(quiet()) << "the user's edit waits behind Second's";
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_EQ(words(6), boxWords(71, 72, 0));
  EXPECT_TRUE(quiet());
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_EQ(words(6), boxWords(61, 62, 1)) << "then the user's, with its call";
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_TRUE(quiet());
}

TEST_F(SequenceTest, ACallThatRegeneratesTheViewEndsTheSequence) {
  openTwoBoxes();
  ASSERT_NO_FATAL_FAILURE(switchBothOn());
  ConsoleCapture console;
  rightClick(right->hWnd, groupLabel(), "Reset group");
  EXPECT_EQ(words(6), boxWords(61, 62, 0));
  // The handle is copied before the call ends because regenerating destroys the frame, and view
  // may not be followed after that.
  HWND frame = view->hWnd;
  ASSERT_NO_FATAL_FAILURE(endCall(AGE_REGENERATE));
  // Instead of Second's edit the game gets a request to describe the view again.
  EXPECT_EQ(words(2), (std::vector<int>{AGE_GENAGE, kViewId}));
  EXPECT_TRUE(quiet()) << "Second's edit is not sent into a view that is described anew";
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_NE(console.text().find("ageEdits: the game asks for the view again: 1 further edits are not sent\n"),
            std::string::npos)
      << console.text();
}

}  // namespace
