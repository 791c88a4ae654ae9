// Presets: saved from a view to the file the save dialog gives (in the user's data folder
// by default), edited, and loaded into a view whose elements differ; broken files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/dialogs.h"
#include "tests/support/console_capture.h"
#include "tests/tweakdock/edit_fixture.h"
#include "tweakdock/age/ui/agegadgetcolour.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/ui/agegadgetoptionbox.h"
#include "tweakdock/age/ui/agegadgetstring.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"

namespace {

using namespace gadgets;
using Json = nlohmann::json;

// What the dialog started with, and the path it is answered with (none: cancelled).
struct DialogAnswer {
  std::string answer;
  std::string title;
  std::string proposed;
  bool asked = false;

  // Runs as the dialog hook, with the DialogAnswer passed as context. The title and the proposed
  // path are read before the answer is typed, since typing overwrites the path field.
  static void run(HWND dialog, void* context) {
    auto* a = static_cast<DialogAnswer*>(context);
    a->asked = true;
    char text[1024] = "";
    GetWindowTextA(dialog, text, sizeof text);
    a->title = text;
    SendMessageA(dialogPathField(dialog), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    a->proposed = text;
    // An empty answer presses Cancel, so a test cannot answer with an empty path and OK.
    HWND button = dialogButton(dialog, a->answer.empty() ? IDCANCEL : IDOK);
    if (!a->answer.empty())
      SendMessageA(dialogPathField(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a->answer.c_str()));
    // The click is a press and a release at the same point inside the button; both halves are
    // sent, as a real click would.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
};

// The car's view: Body (open) with its Shape group and the sub-section Paint; Engine, closed.
Elements carView(bool changed) {
  // The lambda copies `changed`, so it can run after carView has returned. Tests address the
  // elements by their place in this description: 0 Length, 1 Grip, 2 Plate, 3 Mode, 4 Lights, 5
  // Tint, 6 Torque. A new element in the middle shifts the indexes used with pasteInto and in the
  // saved JSON.
  return [changed](WireClient& c) {
    c.putInt(AGE_SECTION).putInt(1).putString("Body");
    c.putInt(AGE_GROUP).putString("Shape");
    intEditor(c, "Length", 1, 4, 0, 10, 300);
    if (changed) intEditor(c, "Grip", 2, 1, 0, 10, 300);  // another type than before
    else floatEditor(c, "Grip", 2, 0.5f, 0.0f, 1.0f, 300);
    // The id 3 and the text stay the same and the label alone changes, so a preset that names
    // "Plate" must miss here although the id would match.
    stringEditor(c, changed ? "Number plate" : "Plate", 3, "KIT 1", 10);  // renamed
    optionBox(c, "Mode", 4, 81, 82, 1, 200, {{"Calm", 1}, {"Wild", 2}});
    // The group starts at 1, which is front alone; back adds 2, so 3 means both are on.
    bitGroup(c, "Lights", 85, 86, 1, 120, {{"front", 1, 0}, {"back", 2, 0}});
    c.putInt(AGE_GROUP_END);
    c.putInt(AGE_SECTION).putInt(0).putString("Paint");
    c.putInt(AGE_GROUP).putString("Coat");
    colour(c, "Tint", 5, 10, 20, 30, 255);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END);
    c.putInt(AGE_SECTION_END);
    c.putInt(AGE_SECTION).putInt(0).putString("Engine");
    c.putInt(AGE_GROUP).putString("Power");
    intEditor(c, "Torque", 6, 300, 0, 500, 300);
    c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
  };
}

// Points the data folder at a scratch folder for each test, so presets and sessions are written
// there and one test cannot find another's files. Dialogs are answered through a hook, because
// Ctrl+S and Ctrl+O would otherwise wait for a person.
class PresetTest : public EditViewTest {
 protected:
  void SetUp() override {
    EditViewTest::SetUp();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg) savedXdg_ = xdg;
    // Kept apart from the saved text, because a variable that was set but empty must be put back
    // as empty and not removed.
    hadXdg_ = xdg != nullptr;
    setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
  }
  void TearDown() override {
    // Clears the hook even when a test stopped early, so the next test does not run it with a
    // context that is gone.
    setDialogHook(nullptr, nullptr);
    if (hadXdg_) setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EditViewTest::TearDown();
  }

  // Ctrl+S or Ctrl+O with the dialog answered by `path`.
  DialogAnswer withDialog(UINT letter, const std::string& path) {
    // The hook holds the address of this local, so it has to be removed before the function
    // returns. The dialog must therefore be opened and answered within ctrl().
    DialogAnswer answer;
    answer.answer = path;
    setDialogHook(&DialogAnswer::run, &answer);
    ctrl(letter);
    setDialogHook(nullptr, nullptr);
    return answer;
  }
  std::filesystem::path presetFolder() const { return scratch / "kithost" / "presets" / "levels"; }
  // Sessions lie in a folder named after the view, one level below the presets saved by hand, so
  // Car.json and the folder Car stand side by side.
  std::filesystem::path sessionFile() const { return presetFolder() / "Car" / "last-session.json"; }
  // Whether the menu of a right click on the group's label has the restore row at all.
  bool offersRestore() {
    // No row is named, so the menu is looked at and nothing is chosen from it; asking does not use
    // up the offer.
    MenuSeen seenMenu = rightClick(right->hWnd, groupLabel());
    EXPECT_TRUE(seenMenu.shown);
    return std::find(seenMenu.rows.begin(), seenMenu.rows.end(), kRestore) != seenMenu.rows.end();
  }
  void closeView() {
    SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    settle();
  }

  static constexpr const char* kRestore = "Restore last session";

  ScratchFolder scratch;

 private:
  std::string savedXdg_;
  bool hadXdg_ = false;
};

TEST_F(PresetTest, SavedEditedAndLoadedIntoAViewWhoseElementsDiffer) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  // The default place: presets/<list> in the data folder, made for the dialog, named after the view.
  std::string path = (presetFolder() / "Car.json").string();
  // The answer is the very path the dialog is expected to propose, so the file read below lies in
  // the default place.
  DialogAnswer saved = withDialog('S', path);
  ASSERT_TRUE(saved.asked);
  EXPECT_EQ(saved.title, "Save preset");
  EXPECT_EQ(saved.proposed, path);
  EXPECT_TRUE(quiet()) << "saving sends nothing";

  // With exceptions turned off, broken JSON gives a discarded value that is no object, and the
  // next check fails with the file's text in its message.
  Json preset = Json::parse(readWholeFile(path), nullptr, false);
  ASSERT_TRUE(preset.is_object()) << readWholeFile(path);
  EXPECT_EQ(preset["format"], "tweakdock preset");
  EXPECT_EQ(preset["version"], 1);
  EXPECT_EQ(preset["view"], "Car");
  // A reference into `preset`, not a copy: the values set through it further down are what
  // preset.dump() writes to the edited file.
  Json& elements = preset["elements"];
  ASSERT_EQ(elements.size(), 7u) << "every section's elements, closed ones too";
  EXPECT_EQ(elements[0],
            Json::parse(R"({"section": ["Body"], "group": "Shape", "name": "Length", "type": "int", "value": 4})"));
  EXPECT_EQ(elements[1]["value"], 0.5);
  EXPECT_EQ(elements[2]["value"], "KIT 1");
  EXPECT_EQ(elements[3]["value"], "Calm") << "options by name";
  EXPECT_EQ(elements[4]["value"], 1);
  EXPECT_EQ(elements[5],
            Json::parse(R"({"section": ["Body", "Paint"], "group": "Coat", "name": "Tint", "type": "colour",
                                          "value": [10, 20, 30, 255]})"));
  EXPECT_EQ(elements[6]["section"], Json::array({"Engine"}));

  // Edited by hand: new values, one beyond its range, one that fits no option.
  elements[0]["value"] = 9;
  elements[1]["value"] = 0.25;
  elements[2]["value"] = "NEW";
  elements[3]["value"] = "Wild";
  // 3 is 1 | 2, which turns on both front and back.
  elements[4]["value"] = 3;
  // Red and blue lie outside 0 to 255 on either side: 300 must arrive as 255 and -5 as 0, while 20
  // and 255 pass unchanged.
  elements[5]["value"] = Json::array({300, 20, -5, 255});
  // Torque goes up to 500, so 900 must be sent as 500.
  elements[6]["value"] = 900;
  std::string edited = (scratch / "edited.json").string();
  writeWholeFile(edited, preset.dump(2));

  // The view comes again with Grip an int and Plate renamed.
  ASSERT_NO_FATAL_FAILURE(describeAgain(carView(true)));
  ConsoleCapture console;
  DialogAnswer loaded = withDialog('O', edited);
  EXPECT_EQ(loaded.title, "Load preset");
  EXPECT_EQ(loaded.proposed, (presetFolder() / "Car.json").string()) << "the dialog proposes the preset saved last";
  // In the view's order of elements, each as its gadget's edit sends it; held to the ranges.
  EXPECT_EQ(words(4), intWords(1, 9));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 81, 82, 2}));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, 3}));
  EXPECT_EQ(words(7), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 5, 255, 20, 0, 255}));
  EXPECT_EQ(words(4), intWords(6, 500));
  EXPECT_TRUE(quiet());
  std::string lines = console.text();
  EXPECT_NE(lines.find("Body/Shape/Grip (float): the view's is int\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Body/Shape/Plate (string): not in this view\n"), std::string::npos) << lines;
  // Seven stored elements less Grip, whose type differs, and Plate, whose name is gone, leave
  // five.
  EXPECT_NE(lines.find("loaded 5 of 7 elements"), std::string::npos) << lines;

  undo();  // the load is one step
  // Undo walks the step backwards: Torque, loaded last, returns first, from 500 to 300, and Length
  // comes last, from 9 to 4. Each value sent is the one the view was described with.
  EXPECT_EQ(words(4), intWords(6, 300));
  EXPECT_EQ(words(7), (std::vector<int>{AGE_VALUE, AGE_TYPE_COLOUR, 5, 10, 20, 30, 255}));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, 1}));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 81, 82, 1}));
  EXPECT_EQ(words(4), intWords(1, 4));
  EXPECT_TRUE(quiet());
}

TEST_F(PresetTest, StoredValuesThatFitNoGadgetAreListedAndTheRestLoaded) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  Json preset = {{"format", "tweakdock preset"}, {"version", 1}, {"view", "Car"}, {"elements", Json::array()}};
  // Builds an entry under the section Body with a value of whatever JSON type the case needs, even
  // one that does not suit the named type.
  auto element = [](const char* group, const char* name, const char* type, Json value) {
    return Json{{"section", {"Body"}}, {"group", group}, {"name", name}, {"type", type}, {"value", value}};
  };
  // Three of these five are refused and two are sent, so a bad entry must not stop the ones after
  // it.
  preset["elements"] = {element("Shape", "Length", "int", 2.5),                 // no whole number
                        element("Shape", "Mode", "option", "Frantic"),          // no such option
                        element("Shape", "Plate", "string", "ABCDEFGHIJKLMN"),  // cut to 10
                        Json{{"name", "Length"}},                               // names no place
                        element("Shape", "Lights", "bits", 4294967295.0)};
  std::string path = (scratch / "odd.json").string();
  writeWholeFile(path, preset.dump());
  ConsoleCapture console;
  withDialog('O', path);
  EXPECT_EQ(words(3), (std::vector<int>{AGE_VALUE, AGE_TYPE_STRING, 3}));
  // Fourteen letters are stored and the editor holds ten, so the text is cut after J instead of
  // being refused.
  EXPECT_EQ(text(), "ABCDEFGHIJ");
  // 4294967295 is 2^32 - 1, all 32 bits set, which reads as -1 in a signed word. It is stored as a
  // floating-point number but is whole, so it is taken, unlike 2.5 above.
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, -1}));
  EXPECT_TRUE(quiet());
  std::string lines = console.text();
  EXPECT_NE(lines.find("Body/Shape/Length (int): the stored value does not fit\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Body/Shape/Mode (option): the stored value does not fit\n"), std::string::npos) << lines;
  // The entry without section and group cannot be named by its place, so it is named by its
  // position counted from one: it has index 3 and is reported as element 4.
  EXPECT_NE(lines.find("element 4 of"), std::string::npos) << lines;
}

TEST_F(PresetTest, FilesThatAreNoPresetsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  // `said` is the part of the message that comes straight after the file's path and a space.
  struct Case {
    const char* text;
    const char* said;
  } cases[] = {
      {"{\"format\": \"tweakdock preset\", \"version\": 1, ", "is not valid JSON"},
      {"", "is not valid JSON"},
      {"[1, 2, 3]", "is not a preset"},
      {"{\"format\": \"something else\", \"version\": 1, \"elements\": []}", "is not a preset"},
      {"{\"format\": \"tweakdock preset\", \"elements\": []}", "is a preset without a version"},
      {"{\"format\": \"tweakdock preset\", \"version\": 2, \"elements\": []}", "is a preset of version 2"},
      {"{\"format\": \"tweakdock preset\", \"version\": 1, \"elements\": {}}", "is a preset without elements"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // The counter gives each case a file of its own, so the path in a message also shows which
    // file it is about.
    std::string path = (scratch / ("broken" + std::to_string(n++) + ".json")).string();
    writeWholeFile(path, c.text);
    // Made anew for each case, so the count of line ends below covers one load: exactly one line,
    // with the reason and the outcome together.
    ConsoleCapture console;
    withDialog('O', path);
    std::string lines = console.text();
    EXPECT_NE(lines.find(path + " " + c.said), std::string::npos) << lines;
    EXPECT_NE(lines.find("nothing was changed\n"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_TRUE(quiet());
  }
  EXPECT_FALSE(frame()->edits->canUndo()) << "no step was recorded";
}

// Each edit goes as the user's own would: the second box after the game finished the
// first one's waiting call.
TEST_F(PresetTest, ALoadSendsEachOptionBoxWithItsWaitingCallInTurn) {
  OPEN_VIEW([](WireClient& c) {
    // Comes before both boxes, so each carries call 44 with the wait flag 1.
    callback(c, 1, 44);
    optionBox(c, "First", 1, 61, 62, 0, 250, {{"Off", 0}, {"On", 1}});
    optionBox(c, "Second", 2, 71, 72, 0, 250, {{"Off", 0}, {"On", 1}});
  });
  Json preset = {{"format", "tweakdock preset"}, {"version", 1}, {"view", "view"}, {"elements", Json::array()}};
  for (const char* name : {"First", "Second"})
    preset["elements"].push_back(
        {{"section", {"section"}}, {"group", "group"}, {"name", name}, {"type", "option"}, {"value", "On"}});
  std::string path = (scratch / "both.json").string();
  writeWholeFile(path, preset.dump());
  withDialog('O', path);
  // Six words: the four of the option box's value message, then the waiting call and its id.
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, 61, 62, 1, AGE_CALL_WAIT, 44}));
  EXPECT_TRUE(quiet()) << "Second waits for First's call";
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_EQ(words(6), (std::vector<int>{AGE_VALUE, 71, 72, 1, AGE_CALL_WAIT, 44}));
  // Second's call has to be ended too; the silence after it shows that nothing else was queued.
  ASSERT_NO_FATAL_FAILURE(endCall());
  EXPECT_TRUE(quiet());
}

TEST_F(PresetTest, ACancelledDialogDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  EXPECT_TRUE(withDialog('S', "").asked);
  EXPECT_TRUE(withDialog('O', "").asked);
  EXPECT_TRUE(quiet());
  // is_empty throws for a folder that does not exist, so this also relies on the dialog having
  // made the folder although it was cancelled.
  EXPECT_TRUE(std::filesystem::is_empty(presetFolder())) << "no file was written";
}

// Length and Lights changed, Grip changed and put back: the session holds the two that
// differ; the view opened again offers them once, and one undo takes them back.
TEST_F(PresetTest, TheChangedValuesAreKeptAtCloseAndRestoredAsOneStep) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  EXPECT_FALSE(offersRestore()) << "no session was kept yet";
  // The first argument is the element's place in carView: 0 is Length, 4 is Lights and 1 is Grip.
  ASSERT_NO_FATAL_FAILURE(pasteInto(0, "9"));
  EXPECT_EQ(words(4), intWords(1, 9));
  ASSERT_NO_FATAL_FAILURE(pasteInto(4, "3"));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, 3}));
  ASSERT_NO_FATAL_FAILURE(pasteInto(1, "0.75"));
  EXPECT_EQ(words(4), floatWords(2, 0.75f));
  // Grip is back at the 0.5 it was described with. Two edits were sent for it, yet it must not
  // appear in the session, which compares values and does not list edits.
  ASSERT_NO_FATAL_FAILURE(pasteInto(1, "0.5"));
  EXPECT_EQ(words(4), floatWords(2, 0.5f));

  // The session file is read right after this, so the first view has to be closed, and its session
  // written, by the time the new description is up.
  ASSERT_NO_FATAL_FAILURE(describeAgain(carView(false)));
  Json session = Json::parse(readWholeFile(sessionFile()), nullptr, false);
  ASSERT_TRUE(session.is_object()) << readWholeFile(sessionFile());
  EXPECT_EQ(session["format"], "tweakdock preset");
  EXPECT_EQ(session["view"], "Car");
  ASSERT_EQ(session["elements"].size(), 2u) << session.dump();
  EXPECT_EQ(session["elements"][0],
            Json::parse(R"({"section": ["Body"], "group": "Shape", "name": "Length", "type": "int", "value": 9})"));
  EXPECT_EQ(session["elements"][1]["name"], "Lights");
  EXPECT_EQ(session["elements"][1]["value"], 3);

  EXPECT_TRUE(quiet()) << "closing and opening sent nothing";
  MenuSeen restored = rightClick(right->hWnd, groupLabel(), kRestore);
  EXPECT_TRUE(restored.offers(kRestore));
  EXPECT_EQ(words(4), intWords(1, 9));
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, 3}));
  EXPECT_TRUE(quiet());
  EXPECT_FALSE(offersRestore()) << "offered once";

  undo();
  // The values go back in the reverse of the order in which they were restored, to what the
  // reopened view was described with: Lights to 1, then Length to 4.
  EXPECT_EQ(words(4), (std::vector<int>{AGE_VALUE, 85, 86, 1}));
  EXPECT_EQ(words(4), intWords(1, 4));
  EXPECT_TRUE(quiet()) << "one step took the whole session back";
}

// A view closed with every value at its default writes nothing, and an older session stays.
TEST_F(PresetTest, AViewClosedUnchangedKeepsNoSessionAndLeavesAnOlderOne) {
  ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
  closeView();
  EXPECT_FALSE(std::filesystem::exists(sessionFile()));

  std::string older = R"({"format": "tweakdock preset", "version": 1, "view": "Car", "elements": [
    {"section": ["Engine"], "group": "Power", "name": "Torque", "type": "int", "value": 450}]})";
  // Made by hand, since the unchanged view closed above need not have left a folder for the file.
  std::filesystem::create_directories(sessionFile().parent_path());
  writeWholeFile(sessionFile(), older);
  ASSERT_NO_FATAL_FAILURE(describeAgain(carView(false)));
  // The offer is looked at but not taken, so the view still has its described values when it
  // closes and the older file must stay as it is, byte for byte.
  EXPECT_TRUE(offersRestore());
  closeView();
  EXPECT_EQ(readWholeFile(sessionFile()), older);
  EXPECT_TRUE(quiet());
}

// However the view closes, its changed value is kept.
TEST_F(PresetTest, EachWayAViewClosesKeepsItsSession) {
  struct Way {
    const char* name;
    std::function<void()> close;
    bool gameLeaves;
  };
  // `gameLeaves` marks the way in which the game itself has already sent AGE_CLOSEDOWN, so that
  // the clean-up does not send it twice.
  const Way ways[] = {
      {"the user closes it", [this] { closeView(); }, false},
      {"its game leaves", [this] { game->putInt(AGE_CLOSEDOWN).send(); }, true},
      {"Escape", [this] { withKeys({}, VK_ESCAPE); }, false},
  };
  int value = 5;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(sessionFile());
    ASSERT_NO_FATAL_FAILURE(openListedView("levels", "Car", carView(false)));
    // The rounds use 6, 7 and 8: within Length's range of 0 to 10, different from its 4, and
    // different from each other, so one round's session cannot pass for another's.
    ++value;
    ASSERT_NO_FATAL_FAILURE(pasteInto(0, std::to_string(value)));
    EXPECT_EQ(words(4), intWords(1, value));
    // Taken before the close, so that the wait below watches the window that was closed.
    UIWindow* closing = view;
    way.close();
    ASSERT_TRUE(pumpUntil(app, [&] { return closing->hWnd == nullptr; }));
    Json session = Json::parse(readWholeFile(sessionFile()), nullptr, false);
    ASSERT_TRUE(session.is_object());
    ASSERT_EQ(session["elements"].size(), 1u);
    EXPECT_EQ(session["elements"][0]["value"], value);
    // The next case's game comes alone.
    if (!way.gameLeaves) game->putInt(AGE_CLOSEDOWN).send();
    // The old game's service must be gone before `game` is reset and the next round opens its
    // view.
    ASSERT_TRUE(pumpUntil(app, [&] { return ownServices() == 0; }));
    game.reset();
  }
}

}  // namespace
