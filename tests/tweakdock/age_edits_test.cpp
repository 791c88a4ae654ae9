// Undo, reset, presets, paste and search on a view's elements alone: the nodes of a
// description built here, a game's connection in memory, no plug-in loaded and no window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/age_kept_memory.h"
#include "tests/support/age_script_stream.h"
#include "tests/support/console_capture.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agesend.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/edit/ageedits.h"
#include "tweakdock/age/edit/agepreset.h"
#include "tweakdock/age/edit/agesearch.h"

namespace {

int bitsOf(float f) {
  int bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// The view "view":
//   Body:   group Shape: Length (int 0..10), Grip (float 0..1), Mode (option Calm=1, Wild=2)
//     Paint: group Coat: Tint (colour)
//   Misc:   group Other: Name (string, at most 8), Flags (bits), Note (a label)
class EditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game->stream = &wire;
    body = section(view, "Body");
    AgeNode* shape = group(body, "Shape");
    length = integer(shape, "Length", 1, 4, 0, 10);
    grip = real(shape, "Grip", 2, 0.5f, 0, 1);
    mode = options(shape, "Mode", 3, 1, {{"Calm", 1}, {"Wild", 2}});
    paint = section(body, "Paint");
    tint = colour(group(paint, "Coat"), "Tint", 4, {10, 20, 30, 255});
    misc = section(view, "Misc");
    AgeNode* other = group(misc, "Other");
    name = text(other, "Name", 5, "abc", 8);
    flags = bitGroup(other, "Flags", 51, 52, 9);
    auto* note = new AgeNodeLabel;
    note->setName("Note");
    other->add(note);
    edits.shown.redraw = [this](AgeNode* element) { redrawn.push_back(element); };
    edits.recordDefaults();
  }

  static AgeNode* section(AgeNode* parent, const char* title) {
    auto* s = new AgeNode(title);
    parent->add(s);
    return s;
  }
  static AgeNode* group(AgeNode* parent, const char* title) {
    auto* g = new AgeNode(title);
    parent->groups.add(g);
    return g;
  }
  template <class Node>
  Node* element(AgeNode* parent, const char* title, int type, int id) {
    auto* e = new Node;
    e->setName(title);
    e->type = type;
    e->id = id;
    parent->add(e);
    return e;
  }
  AgeNodeEditorInt* integer(AgeNode* parent, const char* title, int id, int v, int minimum, int maximum) {
    auto* e = element<AgeNodeEditorInt>(parent, title, AGE_TYPE_INT, id);
    e->value = new AgeValueInt(game, id);
    e->value->value = v;
    e->value->minimum = minimum;
    e->value->maximum = maximum;
    return e;
  }
  AgeNodeEditorFloat* real(AgeNode* parent, const char* title, int id, float v, float minimum, float maximum) {
    auto* e = element<AgeNodeEditorFloat>(parent, title, AGE_TYPE_FLOAT, id);
    e->value = new AgeValueFloat(game, id);
    e->value->value = v;
    e->value->minimum = minimum;
    e->value->maximum = maximum;
    return e;
  }
  AgeNodeOptionBox* options(AgeNode* parent, const char* title, int id, int current,
                            std::vector<std::pair<const char*, int>> list) {
    auto* e = element<AgeNodeOptionBox>(parent, title, AGE_TYPE_OPTIONBOX, id);
    e->value = new AgeValueOption(game, id);
    e->value->replyA = 31;
    e->value->replyB = 32;
    e->value->currentValue = current;
    for (auto& [option, v] : list) e->value->addOption(const_cast<char*>(option), v);
    return e;
  }
  AgeNodeColour* colour(AgeNode* parent, const char* title, int id, std::vector<int> channels) {
    auto* e = element<AgeNodeColour>(parent, title, AGE_TYPE_COLOUR, id);
    e->service = game;
    for (int c = 0; c < 4; ++c) {
      e->channels[c] = new AgeValueInt(game, id);
      e->channels[c]->value = channels[static_cast<size_t>(c)];
      e->channels[c]->maximum = 255;
    }
    return e;
  }
  AgeNodeString* text(AgeNode* parent, const char* title, int id, const char* initial, int maxLength) {
    auto* e = element<AgeNodeString>(parent, title, AGE_TYPE_STRING, id);
    e->value = new AgeValueString(game, initial, maxLength, id);
    return e;
  }
  AgeNodeBitGroup* bitGroup(AgeNode* parent, const char* title, int replyA, int replyB, int bits) {
    auto* e = element<AgeNodeBitGroup>(parent, title, AGE_TYPE_BITGROUP, 0);
    e->service = game;
    e->replyA = replyA;
    e->replyB = replyB;
    e->bits = bits;
    return e;
  }

  // The words written since the last call.
  std::vector<int> sent() {
    std::vector<int> all = wire.writtenInts();
    std::vector<int> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // An edit by the user, as a gadget makes it: the value changes, then it goes as an edit.
  void userEdit(AgeNode* element, const std::function<void()>& change) {
    edits.begin(element);
    change();
    ageSendEdit(element, game, nullptr);
    edits.end(element);
  }
  AgeSetting settingOf(AgeNode* element) {
    AgeSetting s;
    EXPECT_TRUE(ageSettingOf(element, s));
    return s;
  }

  KeptMemory kept;
  ScriptStream wire;
  AtxServiceAge* game = new AtxServiceAge;
  AgeNode* view = new AgeNode("view");
  AgeHistory history;
  AgeViewEdits edits{view, &history, game};
  std::vector<AgeNode*> redrawn;
  AgeNode *body, *paint, *misc;
  AgeNodeEditorInt* length;
  AgeNodeEditorFloat* grip;
  AgeNodeOptionBox* mode;
  AgeNodeColour* tint;
  AgeNodeString* name;
  AgeNodeBitGroup* flags;

 private:
  size_t seen_ = 0;
};

TEST_F(EditsTest, TheIndexHoldsEveryValueInTheOrderOfTheViewAndNoLabel) {
  std::vector<std::string> names;
  for (const AgeElement& e : edits.elements()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Length", "Grip", "Mode", "Tint", "Name", "Flags"}));
  EXPECT_EQ(edits.elementOf(AgeElementPlace{{"Body", "Paint"}, "Coat", "Tint", AGE_TYPE_COLOUR, 0}.key()), tint);
  EXPECT_TRUE(edits.keyOf(view).empty()) << "a section holds no value";
}

// Undo and redo of one user edit of each kind: the game receives the words that kind's own
// edit sends, with the element's call, and whatever shows the element is told to draw it.
TEST_F(EditsTest, UndoAndRedoSendEachKindAsItsOwnEdit) {
  grip->callId = 41;
  struct Case {
    const char* why;
    AgeNode* element;
    std::function<void()> change;
    std::vector<int> before, after;
  };
  const std::vector<Case> cases = {
      {"an int: type, id, number",
       length,
       [&] { length->value->value = 7; },
       {AGE_VALUE, AGE_TYPE_INT, 1, 4},
       {AGE_VALUE, AGE_TYPE_INT, 1, 7}},
      {"a float, with its call after it",
       grip,
       [&] { grip->value->value = 0.25f; },
       {AGE_VALUE, AGE_TYPE_FLOAT, 2, bitsOf(0.5f), AGE_CALL, 41},
       {AGE_VALUE, AGE_TYPE_FLOAT, 2, bitsOf(0.25f), AGE_CALL, 41}},
      {"an option: its replies and the value",
       mode,
       [&] { mode->value->setText(const_cast<char*>("Wild")); },
       {AGE_VALUE, 31, 32, 1},
       {AGE_VALUE, 31, 32, 2}},
      {"a colour: type, id, four channels",
       tint,
       [&] { tint->channels[1]->value = 200; },
       {AGE_VALUE, AGE_TYPE_COLOUR, 4, 10, 20, 30, 255},
       {AGE_VALUE, AGE_TYPE_COLOUR, 4, 10, 200, 30, 255}},
      {"a bit group: its replies and the word",
       flags,
       [&] { flags->bits = 6; },
       {AGE_VALUE, 51, 52, 9},
       {AGE_VALUE, 51, 52, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    userEdit(c.element, c.change);
    ASSERT_EQ(sent(), c.after) << "the user's own edit";
    redrawn.clear();
    edits.undo();
    EXPECT_EQ(sent(), c.before);
    EXPECT_EQ(redrawn, std::vector<AgeNode*>{c.element});
    edits.redo();
    EXPECT_EQ(sent(), c.after);
  }
  EXPECT_EQ(history.size(), cases.size()) << "one step each";
}

// A section fetched again gets new nodes: the history finds them by their place, and an
// element that is gone is said once.
TEST_F(EditsTest, UndoFollowsARefetchedSectionToItsNewNodes) {
  userEdit(length, [&] { length->value->value = 7; });
  userEdit(grip, [&] { grip->value->value = 0.75f; });
  sent();
  body->groups.Child(nullptr);  // as a fetch drops the old groups
  AgeNode* shape = group(body, "Shape");
  AgeNodeEditorInt* fresh = integer(shape, "Length", 1, 7, 0, 10);
  edits.recordDefaults();

  ConsoleCapture console;
  edits.undo();
  EXPECT_EQ(console.text(), "ageEdits: undo: Body/Shape/Grip (float) is no longer in the view\n");
  EXPECT_TRUE(sent().empty());
  edits.undo();
  EXPECT_EQ(sent(), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 4}));
  EXPECT_EQ(fresh->value->value, 4);
  EXPECT_EQ(length->value->value, 7) << "the old node is not touched";
}

// A group reset sends only the elements away from their defaults, in the order of the view,
// as one step; a section reset takes its own groups and not its sub-sections'.
TEST_F(EditsTest, ResetsSendWhatIsAwayFromItsDefaultAsOneStep) {
  userEdit(length, [&] { length->value->value = 9; });
  userEdit(mode, [&] { mode->value->setText(const_cast<char*>("Wild")); });
  userEdit(tint, [&] { tint->channels[0]->value = 0; });
  sent();
  size_t steps = history.size();
  EXPECT_FALSE(edits.allAtDefault(ageSectionElements(body)));

  edits.resetSection(body);
  EXPECT_EQ(sent(), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 4, AGE_VALUE, 31, 32, 1}));
  EXPECT_EQ(history.size(), steps + 1);
  EXPECT_TRUE(edits.allAtDefault(ageSectionElements(body)));
  EXPECT_FALSE(edits.atDefault(tint)) << "Paint is a sub-section of Body";

  edits.resetGroup(static_cast<AgeNode*>(paint->groups.Child()));
  EXPECT_EQ(sent(), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 4, 10, 20, 30, 255}));
  edits.resetGroup(static_cast<AgeNode*>(paint->groups.Child()));
  EXPECT_TRUE(sent().empty()) << "nothing is away from its default";
  EXPECT_EQ(history.size(), steps + 2);

  edits.undo();
  edits.undo();
  EXPECT_EQ(sent(), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 4, 0, 20, 30, 255, AGE_VALUE, 31, 32, 2, AGE_VALUE,
                                      AGE_TYPE_INT, 1, 9}))
      << "the section's step taken back in reverse order";
}

// A preset saved from the view brings every element back when loaded, as one step; an
// entry the view has with another type is refused alone.
// What a closing view keeps: only the elements away from their defaults, Mode having come
// back to its own; loaded into the view at its defaults they come back as one step.
TEST_F(EditsTest, TheKeptSessionHoldsTheChangedElementsAndComesBackAsOneStep) {
  EXPECT_EQ(ageChangedPresetText(edits, "view"), "") << "nothing differs yet";
  length->value->value = 2;
  grip->value->value = 1.0f;
  mode->value->setText(const_cast<char*>("Wild"));
  mode->value->setText(const_cast<char*>("Calm"));
  std::string session = ageChangedPresetText(edits, "view");
  nlohmann::json stored = nlohmann::json::parse(session, nullptr, false);
  ASSERT_TRUE(stored.is_object()) << session;
  ASSERT_EQ(stored["elements"].size(), 2u) << session;
  EXPECT_EQ(stored["elements"][0]["name"], "Length");
  EXPECT_EQ(stored["elements"][0]["value"], 2);
  EXPECT_EQ(stored["elements"][1]["name"], "Grip");
  EXPECT_EQ(stored["elements"][1]["value"], 1.0);

  edits.resetAll({length, grip});
  sent();
  const size_t steps = history.size();
  EXPECT_TRUE(ageLoadPresetText(edits, session, "the last session"));
  EXPECT_EQ(length->value->value, 2);
  EXPECT_EQ(grip->value->value, 1.0f);
  EXPECT_FALSE(sent().empty());
  ASSERT_EQ(history.size(), steps + 1) << "one step";
  edits.undo();
  EXPECT_EQ(length->value->value, 4);
  EXPECT_EQ(grip->value->value, 0.5f);
}

TEST_F(EditsTest, APresetSavedFromTheViewLoadsBackAsOneStep) {
  std::string preset = agePresetText(edits, "view");
  length->value->value = 2;
  grip->value->value = 1.0f;
  mode->value->setText(const_cast<char*>("Wild"));
  tint->channels[3]->value = 0;
  name->value->setText(const_cast<char*>("xyz"));
  flags->bits = 0;
  sent();

  ConsoleCapture console;
  EXPECT_TRUE(ageLoadPresetText(edits, preset, "mem"));
  EXPECT_EQ(console.text(), "agePreset: loaded 6 of 6 elements from mem\n");
  EXPECT_EQ(length->value->value, 4);
  EXPECT_EQ(grip->value->value, 0.5f);
  EXPECT_EQ(mode->value->currentValue, 1);
  EXPECT_EQ(tint->channels[3]->value, 255);
  EXPECT_STREQ(name->value->getText(0), "abc");
  EXPECT_EQ(flags->bits, 9);
  std::vector<int> words = sent();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), AGE_VALUE);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.lastRecorded()->changes.size(), 6u) << "one step of six changes";

  std::string retyped = preset;
  retyped.replace(retyped.find("\"int\""), 5, "\"float\"");
  ConsoleCapture again;
  length->value->value = 2;
  EXPECT_TRUE(ageLoadPresetText(edits, retyped, "mem"));
  EXPECT_NE(again.text().find("agePreset: Body/Shape/Length (float): the view's is int\n"), std::string::npos)
      << again.text();
  EXPECT_EQ(length->value->value, 2) << "the refused entry changes nothing";
}

// Paste takes a text only where it fits the element's type and range; a refused one is said
// and sends nothing.
TEST_F(EditsTest, PasteTakesOnlyWhatFitsTheElement) {
  struct Case {
    const char* why;
    AgeNode* element;
    const char* text;
    bool taken;
  };
  const Case cases[] = {
      {"a whole number in range", length, " 7 ", true},
      {"a fraction for an int", length, "4.5", false},
      {"beyond the int's range", length, "11", false},
      {"a float in range", grip, "0.2500", true},
      {"four channels with commas", tint, "255,128,0,255", true},
      {"a channel beyond 255", tint, "256 0 0 0", false},
      {"all bits of the word", flags, "4294967295", true},
      {"an option by its exact name", mode, "Wild", true},
      {"an option in other case", mode, "wild", false},
      {"a string at its maximum length", name, "12345678", true},
      {"a string beyond it", name, "123456789", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    sent();
    AgeSetting before = settingOf(c.element);
    ConsoleCapture console;
    EXPECT_EQ(edits.pasteText(c.element, c.text), c.taken);
    std::vector<int> words = sent();
    if (c.taken) {
      EXPECT_TRUE(console.text().empty()) << console.text();
      ASSERT_FALSE(words.empty());
      EXPECT_EQ(words.front(), AGE_VALUE);
      AgeSetting expected;
      ASSERT_TRUE(ageSettingOfText(c.element, c.text, expected));
      EXPECT_TRUE(settingOf(c.element).same(expected));
    } else {
      EXPECT_NE(console.text().find("does not fit " + std::string(c.element->Name())), std::string::npos)
          << console.text();
      EXPECT_TRUE(words.empty());
      EXPECT_TRUE(settingOf(c.element).same(before));
    }
  }
  EXPECT_EQ(flags->bits, -1);
}

// The view's search on its nodes: sections by their own names, their groups' and elements',
// ignoring case; the first section that matches itself, from the top.
TEST_F(EditsTest, SearchFindsSectionsByTheirGroupsAndElements) {
  struct Case {
    const char* text;
    AgeNode* first;
    bool bodyMatches;
  };
  const Case cases[] = {
      {"grip", body, true},    // an element of Body's group
      {"SHAPE", body, true},   // Body's group, in other case
      {"coat", paint, false},  // a group of the sub-section only
      {"note", misc, false},   // a label's name counts too
      {"zzz", nullptr, false}, {"", body, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ageFirstSectionMatch(static_cast<AgeNode*>(view->Child()), c.text), c.first);
    EXPECT_EQ(ageSectionMatches(body, c.text), c.bodyMatches);
  }
}

// While the game runs a waiting call, the edits of a change wait; they go in order once it
// has finished.
TEST_F(EditsTest, AChangeWaitsWhileTheGameRunsACall) {
  userEdit(length, [&] { length->value->value = 9; });
  userEdit(grip, [&] { grip->value->value = 1.0f; });
  sent();
  game->locked = true;
  edits.resetGroup(static_cast<AgeNode*>(body->groups.Child()));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(edits.waitingEdits(), 2u);
  EXPECT_EQ(length->value->value, 4) << "the element holds its new value meanwhile";
  game->locked = false;
  edits.resume();
  EXPECT_EQ(sent(), (std::vector<int>{AGE_VALUE, AGE_TYPE_INT, 1, 4, AGE_VALUE, AGE_TYPE_FLOAT, 2, bitsOf(0.5f)}));
}

}  // namespace
