// The AGE service of the plug-in, driven by a game over a memory connection: naming, the
// messages of the service level, function services and their finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/age_description.h"
#include "tests/support/age_kept_memory.h"
#include "tests/support/service_fixture.h"
#include "tests/support/tweakdock_rooms.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

using namespace age;

// Start of the console lines the tests expect; an expected text is built as P, the message and a
// newline, and compared whole, so an extra or missing line fails.
const std::string P = "atxServiceAge: ";

// A gadget that only records how its call finished.
class FinishRecorder : public AgeGadget {
 public:
  FinishRecorder() : AgeGadget(0, 0, const_cast<char*>("recorder")) {}
  // Both flags come as arguments, so the recorder keeps the last pair, and the counter shows that
  // a service finished the call exactly once.
  void finishCall(bool regenerate, bool refresh) override {
    ++calls;
    lastRegenerate = regenerate;
    lastRefresh = refresh;
  }
  int calls = 0;
  bool lastRegenerate = false;
  bool lastRefresh = false;
};

class AgeServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(adoptTweakdockRooms()); }

  AtxServiceAge* editor() { return editor_.get<AtxServiceAge>(); }
  AtxServiceAge* function() { return function_.get<AtxServiceAge>(); }

  // What a gadget does before it waits for a call.
  void openFunctionService() {
    // The lock keeps the editor from reading the shared wire while the function service waits on
    // it. The caller has to be set before open, because open leaves it alone and takes the
    // service's name from it: with no caller the name is AgeEditor, with one AgeFunction.
    editor()->locked = true;
    function()->caller = editor();
    function()->open(&wire, &gadget);
  }

  KeptMemory kept;
  ScriptStream wire;
  FinishRecorder gadget;
  PluginService editor_{"AtxServiceAge"};
  PluginService function_{"AtxServiceAge"};
};

TEST_F(AgeServiceTest, OpenNamesTheServiceByItsCaller) {
  ASSERT_NE(editor(), nullptr);
  editor()->leaf = reinterpret_cast<ClientLeaf*>(&gadget);  // anything: open clears it
  editor()->locked = true;
  // The fields are dirtied first, so that finding them cleared below shows open's own work and not
  // just fresh memory.
  editor()->regenerate = editor()->refresh = true;
  editor()->open(&wire, nullptr);
  EXPECT_STREQ(editor()->Name(), "service : AgeEditor");
  EXPECT_EQ(editor()->state, 1);
  EXPECT_EQ(editor()->leaf, nullptr);
  EXPECT_FALSE(editor()->locked);
  EXPECT_FALSE(editor()->regenerate);
  EXPECT_FALSE(editor()->refresh);
  EXPECT_EQ(editor()->callingGadget, nullptr);

  openFunctionService();
  EXPECT_STREQ(function()->Name(), "service : AgeFunction");
  EXPECT_EQ(function()->callingGadget, &gadget);
  EXPECT_EQ(function()->caller, editor());  // open leaves the caller alone
  EXPECT_EQ(function()->stream, editor()->stream);
}

TEST_F(AgeServiceTest, OnePollHandlesEverythingPendingAndIgnoresUnknownCodes) {
  editor()->open(&wire, nullptr);
  // Each of these messages is a single word without arguments. An unknown code such as 12345
  // therefore costs only its own word, and the known code behind it is still understood.
  wire.putInts({AGE_REFRESH, 12345, AGE_REGENERATE, 777});
  editor()->poll(0);
  EXPECT_TRUE(editor()->regenerate);
  EXPECT_TRUE(editor()->refresh);
  EXPECT_EQ(editor()->state, 1);  // the editor has no gadget to tell
  EXPECT_EQ(wire.unread(), 0u);
  EXPECT_TRUE(wire.writtenInts().empty());
}

TEST_F(AgeServiceTest, EndAtServiceLevelEndsTheEditorAndLeavesItsStream) {
  editor()->open(&wire, nullptr);
  wire.putInts({AGE_END, AGE_REFRESH});
  editor()->poll(0);
  EXPECT_EQ(editor()->state, 0);
  EXPECT_FALSE(wire.closed);
  // The four bytes are the one AGE_REFRESH behind the end. They have to stay on the stream, since
  // it is shared and another service may be next to read it.
  EXPECT_EQ(wire.unread(), 4u);  // nothing is read after the end
}

TEST_F(AgeServiceTest, ALockedServiceReadsNothing) {
  editor()->open(&wire, nullptr);
  editor()->locked = true;
  wire.putInts({AGE_REFRESH});
  editor()->poll(0);
  EXPECT_FALSE(editor()->refresh);
  EXPECT_EQ(wire.unread(), 4u);
}

TEST_F(AgeServiceTest, AFunctionServiceFinishesTheGadgetsCall) {
  editor()->open(&wire, nullptr);
  openFunctionService();
  // The end splits these words between two readers: the function service takes the first two, and
  // the refresh behind the end is left for the editor.
  wire.putInts({AGE_REGENERATE, AGE_END, AGE_REFRESH});
  ConsoleCapture console;
  editor()->poll(0);  // locked: leaves everything to the function service
  // Three words of four bytes each: the locked editor took none.
  EXPECT_EQ(wire.unread(), 12u);
  function()->poll(0);
  EXPECT_EQ(gadget.calls, 1);
  EXPECT_TRUE(gadget.lastRegenerate);
  // The refresh came after the end, so it must not count towards this call.
  EXPECT_FALSE(gadget.lastRefresh);
  EXPECT_EQ(function()->state, 0);
  EXPECT_FALSE(editor()->locked);
  EXPECT_EQ(console.text(), P + "doing finishcall!\n");
  editor()->poll(0);  // unlocked: the editor reads what followed
  EXPECT_TRUE(editor()->refresh);
  EXPECT_EQ(editor()->state, 1);
}

TEST_F(AgeServiceTest, FunctionServicesPassRefreshAlone) {
  editor()->open(&wire, nullptr);
  openFunctionService();
  // The counterpart of the test above: each flag reaches the gadget on its own, and neither is set
  // along with the other.
  wire.putInts({AGE_REFRESH, AGE_END});
  function()->poll(0);
  EXPECT_EQ(gadget.calls, 1);
  EXPECT_FALSE(gadget.lastRegenerate);
  EXPECT_TRUE(gadget.lastRefresh);
}

TEST_F(AgeServiceTest, ClosedownEndsTheServiceAndClosesItsStream) {
  editor()->open(&wire, nullptr);
  wire.putInts({AGE_CLOSEDOWN, AGE_REFRESH});
  ConsoleCapture console;
  editor()->poll(0);
  EXPECT_EQ(editor()->state, 0);
  EXPECT_TRUE(wire.closed);
  // As after a plain end, the message behind the closedown is not acted on.
  EXPECT_FALSE(editor()->refresh);
  char address[16];
  // The log shows the service's address as at least eight hex digits. The cast to unsigned keeps
  // the low 32 bits, which is what %08x takes, so 16 characters are ample.
  std::snprintf(address, sizeof address, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(editor())));
  EXPECT_EQ(console.text(), P + "closedown " + address + "\n" + P + "down AtxServiceAge::closedown()\n");
}

TEST_F(AgeServiceTest, FileNameRequestsWithoutAGadgetAreLoggedOnly) {
  editor()->open(&wire, nullptr);
  // The string is the message's argument and must be read even with no gadget to use it, otherwise
  // its bytes would be taken for the next code. The number in the log is the length: 10 for "Load
  // level", 0 for the empty text.
  wire.putInt(AGE_OPEN_FILENAME).putString("Load level");
  wire.putInt(AGE_SAVE_FILENAME).putString("");
  ConsoleCapture console;
  editor()->poll(0);
  EXPECT_EQ(console.text(), P + "wants to get filename : Load level (10)\n" + P + "wants to get filename :  (0)\n");
  EXPECT_TRUE(wire.writtenBytes().empty());
  EXPECT_EQ(wire.unread(), 0u);
}

TEST_F(AgeServiceTest, ListsAndViewsAreReadWhole) {
  editor()->open(&wire, nullptr);
  wire.putInt(AGE_NODELIST).putString("objects");
  node(wire, 1, "a", 0);
  wire.putInt(AGE_END);
  wire.putInt(AGE_END);
  wire.putInt(AGE_VIEW).putString("a").putInt(1);
  section(wire, 0, "S");
  group(wire, "G");
  intEditor(wire, "x", AGE_TYPE_INT, 3, 1, 0, 5, 100);
  wire.putInts({AGE_GROUP_END, AGE_SECTION_END, AGE_END});
  // A probe behind the nested records. If the list or the view were read one word short or one
  // word too far, this code would not be met as a message and refresh would stay false.
  wire.putInt(AGE_REFRESH);
  editor()->poll(0);
  EXPECT_EQ(wire.unread(), 0u);
  EXPECT_TRUE(editor()->refresh);  // still in step after both
}

}  // namespace
