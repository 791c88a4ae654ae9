// The description reader: node lists, the shape of a view's tree, the nesting rules and
// their halts, and what every element record carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "tests/support/console_capture.h"
#include "tests/support/age_description.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tweakdock_rooms.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

using namespace age;

// Lists direct children in their order, without going deeper, so a comparison with it checks both
// the order and the count of one level.
std::vector<std::string> namesOf(const CoreNode& parent) {
  std::vector<std::string> names;
  for (CoreNode* n = parent.Child(); n; n = n->Next()) names.push_back(n->Name());
  return names;
}

// Counts from zero and gives null past the last child. The cast is unchecked: the caller has to
// know that the children are AgeNodes.
AgeNode* child(const CoreNode& parent, int index) {
  CoreNode* n = parent.Child();
  while (n && index-- > 0) n = n->Next();
  return static_cast<AgeNode*>(n);
}

// The plug-in makes the node classes; their objects are told apart by their vtables.
bool isA(const AgeNode* node, const char* className) {
  // The first word of an object with virtual methods is its vtable pointer here, so equal words
  // mean the very same class; a derived class does not match. An unknown class name gives no
  // sample and so false. `node` must not be null.
  void* sample = modMgr.Alloc(className);
  return sample && *reinterpret_cast<void* const*>(node) == *static_cast<void**>(sample);
}

// A test writes a whole description to `wire` and then has the service read it in one go. Nothing
// is added while the reader runs; a script that ends too soon makes the stream fail.
class AgeReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(adoptTweakdockRooms()); }
  void SetUp() override {
    ASSERT_NE(service, nullptr);
    service->open(&wire, nullptr);
  }
  // Null after a description error.
  AgeNode* readView() {
    auto* view = new AgeNode("view");
    return view->readContents(service) ? view : nullptr;
  }

  // The order of these members matters. `service` is taken from `plugged`, so it must come after
  // it, and members are destroyed from the last to the first, so the stream outlives the service
  // that reads it and `kept` goes last of all.
  KeptMemory kept;
  ScriptStream wire;
  PluginService plugged{"AtxServiceAge"};
  AtxServiceAge* service = plugged.get<AtxServiceAge>();
};

TEST_F(AgeReaderTest, NodeListNestsEntriesAndKeepsKinds) {
  // A node stays open until its AGE_END, and nodes that come before that become its children. Here
  // player and camera lie in world, which the second AGE_END after camera closes; sound then
  // stands beside world, and the last AGE_END closes the list itself.
  node(wire, 1, "world", 7);
  node(wire, 2, "player", 0);
  wire.putInt(AGE_END);
  wire.putInt(999);  // unknown codes are skipped
  node(wire, 3, "camera", 0);
  wire.putInt(AGE_END);
  wire.putInt(AGE_END);
  node(wire, 4, "sound", 3);
  wire.putInt(AGE_END);
  wire.putInt(AGE_END);
  wire.putInt(12345);  // after the list: left for the service
  AgeNode list("list");
  list.readNodeList(service);
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"world", "sound"}));
  AgeNode* world = child(list, 0);
  EXPECT_EQ(world->id, 1);
  EXPECT_EQ(world->type, 7);
  EXPECT_EQ(namesOf(*world), (std::vector<std::string>{"player", "camera"}));
  EXPECT_EQ(child(*world, 1)->id, 3);
  EXPECT_EQ(child(list, 1)->type, 3);
  // Four bytes are the one int put after the list; zero would mean that the reader ran past its
  // end.
  EXPECT_EQ(wire.unread(), 4u);
}

TEST_F(AgeReaderTest, SectionsAreChildrenGroupsAreKeptApart) {
  // The first number is the open flag: Physics gets 1 and starts open, Advanced and Render get 0.
  section(wire, 1, "Physics");
  group(wire, "Motion");
  label(wire, "a");
  label(wire, "b");
  wire.putInt(AGE_GROUP_END);
  section(wire, 0, "Advanced");
  wire.putInt(AGE_SECTION_END);
  // Comes after the nested section has ended and must still land in Physics, next to Motion.
  group(wire, "Limits");
  wire.putInt(AGE_GROUP_END);
  wire.putInt(AGE_SECTION_END);
  section(wire, 0, "Render");
  wire.putInt(AGE_SECTION_END);
  wire.putInt(AGE_END);
  AgeNode* view = readView();
  EXPECT_EQ(namesOf(*view), (std::vector<std::string>{"Physics", "Render"}));
  AgeNode* physics = child(*view, 0);
  EXPECT_TRUE(physics->isOpen());
  EXPECT_FALSE(child(*view, 1)->isOpen());
  EXPECT_EQ(namesOf(*physics), (std::vector<std::string>{"Advanced"}));
  // Groups hang on a node list of their own, so Physics has one child, Advanced, while both its
  // groups are found here in the order they were sent.
  EXPECT_EQ(namesOf(physics->groups), (std::vector<std::string>{"Motion", "Limits"}));
  EXPECT_EQ(namesOf(*child(physics->groups, 0)), (std::vector<std::string>{"a", "b"}));
  // When each level is properly ended, neither a section nor a group stays current, which the next
  // description depends on.
  EXPECT_EQ(service->readerState().section, nullptr);
  EXPECT_EQ(service->readerState().group, nullptr);
  EXPECT_EQ(wire.unread(), 0u);
}

TEST_F(AgeReaderTest, AnEmptyDescriptionGivesAViewWithoutChildren) {
  wire.putInt(AGE_END);
  AgeNode* view = readView();
  EXPECT_EQ(view->Child(), nullptr);
  EXPECT_EQ(view->groups.Child(), nullptr);
}

TEST_F(AgeReaderTest, CallbacksApplyToWhatFollowsAtTheirLevelAndBelow) {
  section(wire, 0, "S");
  group(wire, "G");
  label(wire, "before");
  // The wait flag comes first and the call's id second. It stands inside the group, so it reaches
  // "after" but neither "before" nor the section T.
  wire.putInts({AGE_CALLBACK, 1, 77});
  label(wire, "after");
  wire.putInt(AGE_GROUP_END);
  wire.putInt(AGE_SECTION_END);
  // Given at the view's level between the two sections: S is already read and stays without it,
  // while T, its group H and the label in H all take 55.
  wire.putInts({AGE_CALLBACK, 0, 55});
  section(wire, 0, "T");
  group(wire, "H");
  label(wire, "inherited");
  // Deferred while H is current, so the placeholder is hung under H's own groups and not under
  // T's.
  wire.putInt(AGE_DEFERRED).putInt(9);
  wire.putInt(AGE_GROUP_END);
  wire.putInt(AGE_SECTION_END);
  wire.putInt(AGE_END);
  AgeNode* view = readView();
  AgeNode* g = child(child(*view, 0)->groups, 0);
  EXPECT_EQ(child(*g, 0)->callId, 0);
  EXPECT_EQ(child(*g, 1)->callId, 77);
  EXPECT_EQ(child(*g, 1)->callWait, 1);
  AgeNode* t = child(*view, 1);
  EXPECT_EQ(t->callId, 55);
  AgeNode* h = child(t->groups, 0);
  EXPECT_EQ(h->callId, 55);
  EXPECT_EQ(child(*h, 0)->callId, 55);
  // The wait flag is inherited together with the id, here 0.
  EXPECT_EQ(child(*h, 0)->callWait, 0);
  AgeNode* tmp = child(h->groups, 0);  // a deferred group's placeholder keeps no call
  ASSERT_NE(tmp, nullptr);
  EXPECT_STREQ(tmp->Name(), "tmpGroup");
  EXPECT_EQ(tmp->callId, 0);
}

TEST_F(AgeReaderTest, DeferredMarksTheCurrentSectionOnly) {
  section(wire, 0, "Outer");
  // Outer is current, so it takes the request id 5 and gets a tmpGroup placeholder.
  wire.putInt(AGE_DEFERRED).putInt(5);
  section(wire, 0, "Inner");
  wire.putInt(AGE_SECTION_END);
  wire.putInt(AGE_DEFERRED).putInt(6);  // the inner end cleared the current section: dropped
  wire.putInt(AGE_SECTION_END);
  wire.putInt(AGE_DEFERRED).putInt(7);  // no section: dropped
  wire.putInt(AGE_END);
  AgeNode* view = readView();
  AgeNode* outer = child(*view, 0);
  // Still 5: neither 6 nor 7 may overwrite it, and a second placeholder would show up in the next
  // check.
  EXPECT_EQ(outer->requestId, 5);
  EXPECT_EQ(namesOf(outer->groups), (std::vector<std::string>{"tmpGroup"}));
  EXPECT_EQ(child(*outer, 0)->requestId, 0);
  EXPECT_EQ(view->groups.Child(), nullptr);
  // The dropped requests are read all the same, code and id, so the words after them stay in step.
  EXPECT_EQ(wire.unread(), 0u);
}

TEST_F(AgeReaderTest, EndInsideAGroupLeavesItOpen) {
  section(wire, 0, "S");
  group(wire, "G");
  // The level and the current group are two separate things: this ends the first and leaves the
  // second set, which AGE_GROUP_END would have cleared.
  wire.putInt(AGE_END);  // ends the group's level, but the group stays current
  label(wire, "loose");  // in the section: let through, since a group is still current
  wire.putInt(AGE_SECTION_END);
  wire.putInt(AGE_END);
  AgeNode* view = readView();
  ASSERT_NE(service->readerState().group, nullptr);
  EXPECT_STREQ(service->readerState().group->Name(), "G");
  // The label becomes a child of the section and not of G, since it is hung on the level being
  // read while the current group just lets it through.
  EXPECT_EQ(namesOf(*child(*view, 0)), (std::vector<std::string>{"loose"}));
}

TEST_F(AgeReaderTest, AReaderStopsWhereTheClientStopped) {
  section(wire, 0, "S");
  group(wire, "G");
  intEditor(wire, "done", AGE_TYPE_INT, 1, 2, 0, 9, 100);
  editorHeader(wire, "cut", AGE_TYPE_INT, 2);
  // This is the value; the range and the width are missing, so the stream fails in the middle of
  // the record. The node was already made and stays in the tree under its name.
  wire.putInt(3);  // the rest of the record never comes
  AgeNode* view = readView();
  AgeNode* g = child(child(*view, 0)->groups, 0);
  EXPECT_EQ(namesOf(*g), (std::vector<std::string>{"done", "cut"}));
  EXPECT_TRUE(wire.failed());
  // The next description's group must not count as embedded in the dead one's.
  EXPECT_EQ(service->readerState().group, nullptr);
  EXPECT_EQ(service->readerState().section, nullptr);

  // The same service goes on with a new stream, to show that the failed one left nothing behind.
  // This list is cut short too, without any AGE_END, and still gives its one node.
  ScriptStream list;
  node(list, 1, "a", 0);
  service->stream = &list;
  AgeNode root("list");
  root.readNodeList(service);
  EXPECT_EQ(namesOf(root), (std::vector<std::string>{"a"}));
}

// `message` holds the text without the "atxServiceAge: " in front and the line end behind, which
// the test adds. `write` is a plain function pointer, so the lambdas in the table must not capture
// anything.
struct NestingError {
  const char* name;
  void (*write)(ScriptStream&);
  const char* message;
};

const NestingError kNestingErrors[] = {
    {"editor outside a group", [](ScriptStream& s) { intEditor(s, "Speed", 2, 1, 0, 0, 1, 1); },
     "EDITOR: Speed\nPlease properly encapsulate gadgets in a group, please fix!!"},
    {"button outside a group",
     [](ScriptStream& s) {
       // An open section is not enough: a button needs a group around it, just like an editor at
       // the view's own level.
       section(s, 0, "S");
       button(s, "Go", 1, 0, 1);
     },
     "BUTTON: Go\nPlease properly encapsulate gadgets in a group, please fix!!"},
    {"viewer outside a group", [](ScriptStream& s) { s.putInt(AGE_VIEWER).putString("Fps"); },
     "VIEWER: Fps\nPlease properly encapsulate gadgets in a group, please fix!!"},
    {"label outside a group", [](ScriptStream& s) { label(s, "Note"); },
     "LABEL: Note\nPlease properly encapsulate gadgets in a group, please fix!!"},
    {"group inside a group",
     [](ScriptStream& s) {
       section(s, 0, "S");
       group(s, "A");
       group(s, "B");
     },
     "GROUP: B\nCannot embed groups, please fix!!"},
    {"group after a group left open by AGE_END",
     [](ScriptStream& s) {
       // The first AGE_END ends A's level and the second ends the view, so this description is
       // read without error. B then belongs to the next one, where A still counts as current.
       group(s, "A");
       s.putInt(AGE_END);
       s.putInt(AGE_END);
       group(s, "B");
     },
     "GROUP: B\nCannot embed groups, please fix!!"},
    {"sections nested without end",
     [](ScriptStream& s) {
       // 300 is past the limit of 256, and no section is ended, so the depth grows with each one.
       for (int i = 0; i < 300; ++i) section(s, 0, "deep");
     },
     "SECTION: deep\nCannot nest deeper than 256 levels, please fix!!"},
};

// A description error is the game's alone: its message goes to the console (and so to
// the server's pane), what was read of the description is dropped, the game's connection
// is closed and its service ends; nothing halts.
TEST_F(AgeReaderTest, NestingErrorsEndTheGameNotTheHost) {
  for (const NestingError& e : kNestingErrors) {
    SCOPED_TRACE(e.name);
    ConsoleCapture console;
    ScriptStream s;
    e.write(s);
    s.putInt(AGE_END);
    s.putInt(AGE_LABEL);  // after the error nothing more is read
    // Each case has its own service and stream, because an error ends the service and closes the
    // stream for good.
    PluginService game("AtxServiceAge");
    auto* editor = game.get<AtxServiceAge>();
    editor->open(&s, nullptr);
    auto* view = new AgeNode("view");
    bool read = view->readContents(editor);
    // In the other cases the first read has failed and closed the stream, so this is skipped.
    // After the open-group case the stream is still open and the second read meets B.
    if (read && !s.closed) {  // the open-group case errs in the game's next description
      view = new AgeNode("next");
      read = view->readContents(editor);
    }
    EXPECT_FALSE(read);
    // Compared whole, so a second message fails too: the 300 nested sections must report once, not
    // once for each level on the way out.
    EXPECT_EQ(console.text(), std::string("atxServiceAge: ") + e.message + "\n");
    EXPECT_EQ(view->Child(), nullptr);
    EXPECT_EQ(view->groups.Child(), nullptr);
    EXPECT_TRUE(s.closed);
    EXPECT_EQ(editor->state, 0);
    // The trailing words are still there, which shows that reading stopped at the error.
    EXPECT_NE(s.unread(), 0u);
    // The open group is forgotten along with the dropped description, so the state does not point
    // at a node that was discarded.
    EXPECT_EQ(editor->readerState().group, nullptr);
  }
}

TEST_F(AgeReaderTest, NodeListsNestedWithoutEndEndTheGame) {
  ConsoleCapture console;
  // None of the nodes is ended, so each lies inside the one before until the limit of 256 is
  // passed. Node lists have the same limit as sections but report it as NODE.
  for (int i = 0; i < 300; ++i) node(wire, i, "deep", 0);
  AgeNode list("list");
  EXPECT_FALSE(list.readNodeList(service));
  EXPECT_EQ(console.text(), "atxServiceAge: NODE: deep\nCannot nest deeper than 256 levels, please fix!!\n");
  EXPECT_EQ(list.Child(), nullptr);
  EXPECT_TRUE(wire.closed);
  EXPECT_EQ(service->state, 0);
}

// Each game keeps its own current section and group: one that left a group open makes
// its own next group an error, as before, and nobody else's.
TEST_F(AgeReaderTest, EachGameKeepsItsOwnSectionAndGroup) {
  section(wire, 0, "S");
  group(wire, "Open");
  // These end the group's level, the section and the view. Since AGE_GROUP_END was not sent, Open
  // stays the current group of this service.
  wire.putInt(AGE_END).putInt(AGE_END).putInt(AGE_END);
  ASSERT_TRUE(readView());
  ASSERT_NE(service->readerState().group, nullptr);

  ScriptStream other;
  section(other, 0, "T");
  group(other, "Fine");
  label(other, "x");
  other.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
  PluginService second("AtxServiceAge");
  auto* game = second.get<AtxServiceAge>();
  // Both services are open at once. If they shared the current group, Fine would count as embedded
  // in Open and the read would fail.
  game->open(&other, nullptr);
  auto* view = new AgeNode("other");
  EXPECT_TRUE(view->readContents(game));
  EXPECT_EQ(namesOf(child(*view, 0)->groups), (std::vector<std::string>{"Fine"}));
  EXPECT_EQ(game->readerState().group, nullptr);
  EXPECT_FALSE(other.closed);
  // Checked after the other game ended its own group, which must not clear this one's.
  ASSERT_NE(service->readerState().group, nullptr);
  EXPECT_STREQ(service->readerState().group->Name(), "Open");
}

// The bytes a script holds, as a game sends them.
std::vector<uint8_t> bytesOf(ScriptStream& script) {
  std::vector<uint8_t> bytes;
  while (script.getPending() > 0) bytes.push_back(script.readByte());
  return bytes;
}

// Descriptions of every kind of record, each followed by bytes that belong to no one.
struct Recorded {
  const char* what;
  bool nodeList;
  void (*write)(ScriptStream&);
};

const Recorded kRecorded[] = {
    {"every element and structure", false,
     [](ScriptStream& s) {
       s.putInts({AGE_CALLBACK, 1, 5});
       section(s, 1, "S");
       s.putInt(AGE_DEFERRED).putInt(3);
       group(s, "G");
       intEditor(s, "int", AGE_TYPE_INT, 1, 5, 0, 10, 100);
       intEditor(s, "byte", AGE_TYPE_BYTE, 2, 5, 0, 10, 100);
       floatEditor(s, "float", 3, 1.5f, 0, 2, 100);
       editorHeader(s, "colour", AGE_TYPE_COLOUR, 4);
       s.putInts({1, 2, 3, 4});
       editorHeader(s, "bits", AGE_TYPE_BITGROUP, 5);
       s.putInts({7, 8, 1, 90}).putInt(1).putString("a").putInts({1, 0}).putInt(0);
       // No closing 0 follows the 64 entries. A look-ahead that waited for one would take the next
       // record's code for another entry and lose its place.
       editorHeader(s, "full bits", AGE_TYPE_BITGROUP, 6);
       s.putInts({7, 8, 1, 90});
       for (int i = 0; i < 64; ++i) s.putInt(1).putString("b").putInts({1, 0});
       editorHeader(s, "text", AGE_TYPE_STRING, 7);
       s.putString("hello").putInt(20);
       editorHeader(s, "options", AGE_TYPE_OPTIONBOX, 8);
       s.putInts({1, 2, 3, 100}).putInt(1).putString("three").putInt(3).putInt(0);
       // An image and an unknown type consist of the header alone; the next record's code follows
       // at once.
       editorHeader(s, "image", AGE_TYPE_IMAGE, 9);
       editorHeader(s, "unknown type", 77, 10);
       button(s, "go", 100, 1, 12);
       s.putInt(AGE_VIEWER).putString("fps").putInts({AGE_TYPE_FLOAT, 13, 0});
       // A viewer's value depends on its type: the float above has one, this string has none.
       s.putInt(AGE_VIEWER).putString("none").putInts({AGE_TYPE_STRING, 14});
       label(s, "note");
       s.putInt(999);  // unknown: the code only
       s.putInt(AGE_GROUP_END);
       section(s, 0, "inner");
       s.putInt(AGE_END);  // ends the inner level like its own end
       s.putInt(AGE_SECTION_END);
       s.putInt(AGE_END);
     }},
    {"a view that ends at a level's end", false, [](ScriptStream& s) { s.putInt(AGE_SECTION_END); }},
    {"an element outside a group stops the reader after its name", false,
     [](ScriptStream& s) { s.putInt(AGE_LABEL).putString("loose"); }},
    {"a node list", true,
     [](ScriptStream& s) {
       // Node b lies inside a, with an unknown code between them; the three AGE_ENDs close b, a
       // and the list.
       node(s, 1, "a", 0);
       s.putInt(55);
       node(s, 2, "b", 3);
       s.putInt(AGE_END);
       s.putInt(AGE_END);
       s.putInt(AGE_END);
     }},
};

// The look-ahead and the reader walk the records alike: no prefix of a description counts
// as whole, the whole of it does, and it ends where the reader stops, whether the look
// starts afresh each time or goes on from where it got.
TEST_F(AgeReaderTest, TheLookAheadEndsWhereTheReaderStops) {
  const int32_t bigEndian = 1;
  for (const Recorded& r : kRecorded) {
    SCOPED_TRACE(r.what);
    ScriptStream recording;
    r.write(recording);
    std::vector<uint8_t> bytes = bytesOf(recording);
    // Four bytes after the recording, enough for one more int, so a reader that goes on too far
    // takes them and is noticed instead of running dry.
    const std::vector<uint8_t> trailer = {0, 0, 0x12, 0x34};

    ScriptStream replay;
    replay.putBytes(bytes).putBytes(trailer);
    PluginService reading("AtxServiceAge");
    auto* reader = reading.get<AtxServiceAge>();
    reader->open(&replay, nullptr);
    // Swallows the message of the recording whose label stands outside a group.
    ConsoleCapture quiet;
    AgeNode root("root");
    if (r.nodeList) root.readNodeList(reader);
    else root.readContents(reader);
    // What the reader took, counted from what it left: with 40 recorded bytes and 4 left over, it
    // is 40 + 4 - 4 = 40. Taking the trailer as well would give 44, which the next check refuses.
    size_t stops = bytes.size() + trailer.size() - replay.unread();
    ASSERT_LE(stops, bytes.size());

    // Lives through all the prefixes and keeps its offset, so each look goes on where the last one
    // got to. `fresh` starts from nothing each time, and both must agree at each length.
    AgeScan goingOn;
    goingOn.nodeList = r.nodeList;
    std::vector<uint8_t> prefix;
    for (size_t length = 0; length <= bytes.size(); ++length) {
      prefix.assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
      AgeScan fresh;
      fresh.nodeList = r.nodeList;
      PendingBytes lookFresh(&bigEndian, nullptr, &prefix, 0);
      // Uses the fixture's service and not `reader`, which may already have been ended by an error
      // in the recording.
      bool whole = ageRecordsArrived(service, lookFresh, fresh);
      PendingBytes lookOn(&bigEndian, nullptr, &prefix, goingOn.offset);
      // Once whole, the scan is not run again; its result simply stands.
      bool wholeGoingOn = goingOn.whole || ageRecordsArrived(service, lookOn, goingOn);
      // An exact match at each length: a scan that is content one byte early would let the reader
      // start on a cut record, and one that is late would keep it waiting.
      ASSERT_EQ(whole, length >= stops) << length;
      ASSERT_EQ(wholeGoingOn, whole) << length;
      if (whole) {
        EXPECT_EQ(fresh.end, static_cast<int>(stops));
        EXPECT_EQ(goingOn.end, static_cast<int>(stops));
        break;
      }
      // With `length` bytes there and the description not whole, the number asked for must be
      // larger; otherwise waiting for that many bytes would end at once without getting further.
      EXPECT_GT(fresh.needed, static_cast<int>(length)) << "it asks for more than there is";
    }
  }
}

// One group that holds every kind of element; the stream must be consumed exactly.
class AgeElementTest : public AgeReaderTest {
 protected:
  // Ends the three levels that SetUp and the view opened, innermost first, then reads. Call it
  // once, after all the elements are written.
  AgeNode* readGroup() {
    wire.putInt(AGE_GROUP_END);
    wire.putInt(AGE_SECTION_END);
    wire.putInt(AGE_END);
    AgeNode* view = readView();
    // One word too many or too few in any element shifts all that follow, so this catches errors
    // that the fields of a single element might hide.
    EXPECT_EQ(wire.unread(), 0u) << "the reader took too few or too many words";
    return child(child(*view, 0)->groups, 0);
  }
  void SetUp() override {
    // The service is opened first; then the section and the group are written, so the elements a
    // test adds go straight into the group.
    AgeReaderTest::SetUp();
    section(wire, 0, "S");
    group(wire, "G");
  }
};

TEST_F(AgeElementTest, NumericEditors) {
  intEditor(wire, "Speed", AGE_TYPE_INT, 7, 5, 0, 10, 300);
  intEditor(wire, "Small", AGE_TYPE_SHORT, 8, -2, -5, 5, 120);
  intEditor(wire, "Tiny", AGE_TYPE_BYTE, 9, 200, 0, 255, 80);
  floatEditor(wire, "Gravity", 10, 9.81f, -20.5f, 20.5f, 250);
  AgeNode* g = readGroup();

  auto* speed = static_cast<AgeNodeEditorInt*>(child(*g, 0));
  // The static_cast above accepts any node, so the class is checked before the fields are read
  // through it; with the wrong class they would be read from the wrong places.
  ASSERT_TRUE(isA(speed, "AgeNodeEditorInt"));
  EXPECT_STREQ(speed->Name(), "Speed");
  EXPECT_EQ(speed->id, 7);
  EXPECT_EQ(speed->type, AGE_TYPE_INT);
  EXPECT_EQ(speed->gadgetWidth, 300);
  EXPECT_EQ(speed->value->value, 5);
  EXPECT_EQ(speed->value->minimum, 0);
  EXPECT_EQ(speed->value->maximum, 10);
  // The value carries the type and id of the record as well as the node.
  EXPECT_EQ(speed->value->type, AGE_TYPE_INT);
  EXPECT_EQ(speed->value->id, 7);
  EXPECT_EQ(speed->value->service, service);

  auto* small = static_cast<AgeNodeEditorShort*>(child(*g, 1));
  ASSERT_TRUE(isA(small, "AgeNodeEditorShort"));
  EXPECT_EQ(small->value->type, AGE_TYPE_SHORT);
  EXPECT_EQ(small->value->value, -2);
  EXPECT_EQ(small->value->minimum, -5);

  auto* tiny = static_cast<AgeNodeEditorByte*>(child(*g, 2));
  ASSERT_TRUE(isA(tiny, "AgeNodeEditorByte"));
  EXPECT_EQ(tiny->value->type, AGE_TYPE_BYTE);
  EXPECT_EQ(tiny->value->maximum, 255);
  EXPECT_EQ(tiny->gadgetWidth, 80);

  auto* gravity = static_cast<AgeNodeEditorFloat*>(child(*g, 3));
  ASSERT_TRUE(isA(gravity, "AgeNodeEditorFloat"));
  EXPECT_FLOAT_EQ(gravity->value->value, 9.81f);
  EXPECT_FLOAT_EQ(gravity->value->minimum, -20.5f);
  EXPECT_FLOAT_EQ(gravity->value->maximum, 20.5f);
  EXPECT_EQ(gravity->gadgetWidth, 250);
}

TEST_F(AgeElementTest, ColourReadsFourChannels) {
  editorHeader(wire, "Tint", AGE_TYPE_COLOUR, 3);
  // The record holds the four channels and nothing more: no range and no width.
  wire.putInts({10, 20, 30, 40});
  auto* tint = static_cast<AgeNodeColour*>(child(*readGroup(), 0));
  ASSERT_TRUE(isA(tint, "AgeNodeColour"));
  EXPECT_EQ(tint->service, service);
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    // The channels were sent as 10, 20, 30 and 40, so channel 2 must hold 10 * 3 = 30, which also
    // checks their order.
    EXPECT_EQ(tint->channels[c]->value, 10 * (c + 1));
    // The range is not in the record; the reader sets 0 to 255 for each channel.
    EXPECT_EQ(tint->channels[c]->minimum, 0);
    EXPECT_EQ(tint->channels[c]->maximum, 255);
    EXPECT_EQ(tint->channels[c]->id, 3);
  }
}

TEST_F(AgeElementTest, BitGroupsEndAtZeroOrAfter64Entries) {
  editorHeader(wire, "Flags", AGE_TYPE_BITGROUP, 4);
  // In order: the two reply words, the bits and the column width. Each entry then starts with a 1,
  // and a 0 in that place ends the list.
  wire.putInts({111, 222, 0x5, 90});
  wire.putInt(1).putString("shadow").putInts({1, 0});
  wire.putInt(1).putString("red").putInts({2, 1});
  wire.putInt(0);
  editorHeader(wire, "None", AGE_TYPE_BITGROUP, 5);
  // The last 0 stands where the first entry would begin, so the group has no entries.
  wire.putInts({0, 0, 0, 50, 0});
  editorHeader(wire, "Full", AGE_TYPE_BITGROUP, 6);
  wire.putInts({0, 0, 0, 50});
  // The remainder keeps the shift at 30 or less, below the sign bit of an int; entry 31 starts
  // again at 1 << 0.
  for (int i = 0; i < 64; ++i) wire.putInt(1).putString("b").putInts({1 << (i % 31), 0});
  // no closing 0: reading stops after the 64th entry
  AgeNode* g = readGroup();
  auto* flags = static_cast<AgeNodeBitGroup*>(child(*g, 0));
  ASSERT_TRUE(isA(flags, "AgeNodeBitGroup"));
  EXPECT_EQ(flags->id, 0);  // type and id of the record are not kept
  EXPECT_EQ(flags->type, 0);
  EXPECT_EQ(flags->replyA, 111);
  EXPECT_EQ(flags->replyB, 222);
  // 5 is 1 + 4, and no entry stands for 4: the bits are kept as sent, not cut down to the entries
  // there are.
  EXPECT_EQ(flags->bits, 5);
  EXPECT_EQ(flags->columnWidth, 90);
  ASSERT_EQ(flags->entryCount, 2);
  EXPECT_STREQ(flags->entries[1].name.text(), "red");
  EXPECT_EQ(flags->entries[1].first, 2);
  EXPECT_EQ(flags->entries[1].second, 1);
  EXPECT_EQ(static_cast<AgeNodeBitGroup*>(child(*g, 1))->entryCount, 0);
  EXPECT_EQ(static_cast<AgeNodeBitGroup*>(child(*g, 2))->entryCount, 64);
}

TEST_F(AgeElementTest, StringsAndOptionBoxes) {
  editorHeader(wire, "Title", AGE_TYPE_STRING, 11);
  wire.putString("hello").putInt(40);
  editorHeader(wire, "Mode", AGE_TYPE_OPTIONBOX, 12);
  // The two reply words, the current value 20 and the width 150; the options follow, each with a 1
  // in front.
  wire.putInts({1, 2, 20, 150});
  wire.putInt(1).putString("Low").putInt(10);
  wire.putInt(1).putString("Mid").putInt(20);
  wire.putInt(1).putString("Again").putInt(20);  // a later equal option wins
  wire.putInt(0);
  editorHeader(wire, "Many", AGE_TYPE_OPTIONBOX, 13);
  // -1 matches none of the options 0 to 255, so nothing is selected by the reader.
  wire.putInts({0, 0, -1, 100});
  for (int i = 0; i < 256; ++i) wire.putInt(1).putString("o").putInt(i);
  // no closing 0 after the 256th option
  AgeNode* g = readGroup();

  auto* title = static_cast<AgeNodeString*>(child(*g, 0));
  ASSERT_TRUE(isA(title, "AgeNodeString"));
  EXPECT_STREQ(title->value->getText(0), "hello");
  EXPECT_EQ(title->value->getMaxTextLength(), 40);
  EXPECT_EQ(title->value->id, 11);
  EXPECT_EQ(title->value->type, AGE_TYPE_STRING);

  auto* mode = static_cast<AgeNodeOptionBox*>(child(*g, 1));
  ASSERT_TRUE(isA(mode, "AgeNodeOptionBox"));
  EXPECT_EQ(mode->gadgetWidth, 150);
  EXPECT_EQ(mode->value->replyA, 1);
  EXPECT_EQ(mode->value->replyB, 2);
  EXPECT_EQ(mode->value->getOptionValue(), 20);
  EXPECT_EQ(mode->value->getCount(), 3);
  // An index, not a value: Mid at 1 and Again at 2 both stand for 20, and the later one is taken.
  EXPECT_EQ(mode->value->getSelected(), 2);
  EXPECT_STREQ(mode->value->getText(1), "Mid");
  EXPECT_EQ(mode->value->options[1].second, 1);

  auto* many = static_cast<AgeNodeOptionBox*>(child(*g, 2));
  EXPECT_EQ(many->value->getCount(), 256);
  EXPECT_EQ(many->value->getSelected(), 0);  // no match: left as it was
}

TEST_F(AgeElementTest, ButtonsViewersLabelsAndPlaceholders) {
  button(wire, "Reset", 120, 0, 12);
  wire.putInt(AGE_VIEWER).putString("Fps").putInts({AGE_TYPE_INT, 21, 60});
  // Shown as text with four decimals, so 1.25 becomes "1.2500".
  wire.putInt(AGE_VIEWER).putString("Time").putInts({AGE_TYPE_FLOAT, 22}).putFloat(1.25f);
  wire.putInt(AGE_VIEWER).putString("Odd").putInts({AGE_TYPE_STRING, 23});  // no value follows
  label(wire, "Note");
  editorHeader(wire, "Pic", AGE_TYPE_IMAGE, 42);
  editorHeader(wire, "Blank", AGE_TYPE_EMPTYIMAGE, 43);
  editorHeader(wire, "Future", 12, 44);
  AgeNode* g = readGroup();

  auto* reset = static_cast<AgeNodeButton*>(child(*g, 0));
  ASSERT_TRUE(isA(reset, "AgeNodeButton"));
  EXPECT_EQ(reset->gadgetWidth, 120);
  EXPECT_EQ(reset->type, 0);
  EXPECT_EQ(reset->id, 12);
  EXPECT_EQ(reset->value->type, 0);
  EXPECT_EQ(reset->value->id, 12);

  auto* fps = static_cast<AgeNodeViewer*>(child(*g, 1));
  ASSERT_TRUE(isA(fps, "AgeNodeViewer"));
  EXPECT_EQ(fps->type, AGE_TYPE_INT);
  EXPECT_EQ(fps->id, 21);
  EXPECT_STREQ(fps->value->getText(0), "60");
  EXPECT_STREQ(static_cast<AgeNodeViewer*>(child(*g, 2))->value->getText(0), "1.2500");
  // The viewer is still made, but without a value object, so code that uses viewers has to check
  // for null.
  EXPECT_EQ(static_cast<AgeNodeViewer*>(child(*g, 3))->value, nullptr);

  AgeNode* note = child(*g, 4);
  ASSERT_TRUE(isA(note, "AgeNodeLabel"));
  // A label has neither type nor id in its record; its node takes the record's own code as type
  // and keeps id 0.
  EXPECT_EQ(note->type, AGE_LABEL);
  EXPECT_EQ(note->id, 0);

  // The placeholder's name is put together from the type, the label and the id as eight
  // hexadecimal digits: 42 is 2a, so 0000002a.
  EXPECT_STREQ(child(*g, 5)->Name(), "Editor: (IMAGE) Pic : 0000002a");
  EXPECT_EQ(child(*g, 5)->id, 42);
  EXPECT_EQ(child(*g, 5)->type, AGE_TYPE_IMAGE);
  EXPECT_STREQ(child(*g, 6)->Name(), "Editor: (EMPTYIMAGE) Blank : 0000002b");
  // Type 12 is not known to the reader. It keeps its place in the group with a name that says so,
  // and the records after it are still read in step.
  EXPECT_STREQ(child(*g, 7)->Name(), "Editor: (UNKNOWN) Future : 0000002c");
}

}  // namespace
