/*
 * Loads two test plug-ins and checks, mostly through the objects their tables make, what plug-in
 * code gets from the host: lookup by name, memory from the selected heap, prefixed printing and
 * halting. The fixture loads the modules before the first test and selects a shared heap around
 * each one. Heap selection, console and loaded modules are process-wide state, so tests that
 * switch the heap or console put it back. Halting tests run in a child process and leave that
 * state alone.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "frame/objectlist.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tests/support/console_capture.h"
#include "tests/frame/probe.h"

namespace {

// Selects a fresh heap for the test's lifetime.
class HeapSelection {
 public:
  // The old selection is read before the body calls useHeap; read afterwards, it would be this
  // heap's own index and the destructor would restore nothing.
  explicit HeapSelection(const char* name, size_t size = 1 << 20)
      : index_(gsys.addHeap(name, size)), previous_(gsys.currentHeap) {
    gsys.useHeap(index_);
  }
  ~HeapSelection() { gsys.useHeap(previous_); }
  HeapStack* heap() { return gsys.getHeap(index_); }

 private:
  int index_;
  int previous_;
};

class FrameTest : public ::testing::Test {
 protected:
  // Load order matters: Alloc asks testplug before testplug2. This runs once for each suite name,
  // FrameTest and FrameDeathTest; a repeated load returns the module already loaded.
  static void SetUpTestSuite() {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    first_ = modMgr.load("testplug");
    second_ = modMgr.load("testplug2");
  }
  // Objects the tests make are kept, as the host keeps them: they come from a heap.
  void SetUp() override { gsys.useHeap(suiteHeap_); }
  // Index -1 selects no heap, so allocations between tests go to the global allocator.
  void TearDown() override { gsys.useHeap(-1); }
  // Each call makes a new probe in the heap selected at that moment, so calling it before or after
  // a HeapSelection decides where the probe lies.
  static Probe* probe() { return static_cast<Probe*>(first_->newObject("Probe")); }
  static inline int suiteHeap_ = gsys.addHeap("suite", 16 << 20);
  static const ModuleMgr::Module* first_;
  static const ModuleMgr::Module* second_;
};

const ModuleMgr::Module* FrameTest::first_ = nullptr;
const ModuleMgr::Module* FrameTest::second_ = nullptr;

// Host and plug-in read the same array, so they must agree on its layout. With 8-byte pointers the
// offsets are 0, 8 and 16 and the size is 24, the flag being padded to pointer width.
TEST(ObjectListEntryTest, RecordLayoutIsNaturallyAligned) {
  EXPECT_EQ(offsetof(ObjectListEntry, name), 0u);
  EXPECT_EQ(offsetof(ObjectListEntry, flag), sizeof(void*));
  EXPECT_EQ(offsetof(ObjectListEntry, factory), 2 * sizeof(void*));
  EXPECT_EQ(sizeof(ObjectListEntry), 3 * sizeof(void*));
}

TEST_F(FrameTest, TableIsFilledAtLoadAndEndsWithNullName) {
  ASSERT_NE(first_, nullptr);
  const ObjectListEntry* e = first_->table;
  const char* expected[] = {"Probe", "Counted", "testplug"};
  const int flags[] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i]);
    ASSERT_NE(e[i].name, nullptr);
    EXPECT_STREQ(e[i].name, expected[i]);
    EXPECT_EQ(e[i].flag, flags[i]);
    EXPECT_NE(e[i].factory, nullptr);
  }
  EXPECT_EQ(e[3].name, nullptr);
  EXPECT_EQ(e[3].flag, 0);
  EXPECT_EQ(e[3].factory, nullptr);
}

// Names differing by case, a missing letter or a trailing blank find nothing, and neither do the
// empty and null names.
TEST_F(FrameTest, NewObjectMatchesExactNamesOnly) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"Probe", true}, {"Counted", true}, {"probe", false}, {"PROBE", false},
      {"Prob", false}, {"Probe ", false}, {"", false},      {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    void* object = first_->newObject(c.name);
    EXPECT_EQ(object != nullptr, c.found);
  }
}

TEST_F(FrameTest, EachCallMakesAFreshObject) {
  void* a = first_->newObject("Probe");
  void* b = first_->newObject("Probe");
  EXPECT_NE(a, b);
  EXPECT_STREQ(static_cast<Probe*>(a)->whoAmI(), "testplug");
}

TEST_F(FrameTest, ModuleMgrAsksPluginsInLoadOrder) {
  ASSERT_NE(second_, nullptr);
  // Both tables hold "Probe", so the plug-in loaded first answers; "testplug2" is only in the
  // second table, so the search must go on past the first.
  auto* fromFirst = static_cast<Probe*>(modMgr.Alloc("Probe"));
  auto* fromSecond = static_cast<Probe*>(modMgr.Alloc("testplug2"));
  ASSERT_NE(fromFirst, nullptr);
  ASSERT_NE(fromSecond, nullptr);
  EXPECT_STREQ(fromFirst->whoAmI(), "testplug");
  EXPECT_STREQ(fromSecond->whoAmI(), "testplug2");
  EXPECT_EQ(modMgr.Alloc("NoSuchClass"), nullptr);
  EXPECT_EQ(modMgr.load("testplug"), first_) << "loading twice gives the module already loaded";
}

// A withheld class is made by no plug-in through Alloc; the table itself still makes it.
TEST_F(FrameTest, AWithheldClassIsNotAllocated) {
  ASSERT_NE(modMgr.Alloc("testplug"), nullptr);
  // Nothing here lifts this again, so later tests in the process cannot get "testplug" through
  // Alloc; calling newObject on the module still works.
  modMgr.withhold("testplug");
  EXPECT_EQ(modMgr.Alloc("testplug"), nullptr);
  EXPECT_NE(first_->newObject("testplug"), nullptr);
  EXPECT_NE(modMgr.Alloc("Counted"), nullptr) << "other classes are still made";
  EXPECT_NE(modMgr.Alloc("testplug2"), nullptr) << "the name must match whole";
}

// Each plug-in must hold its own handle; comparing both would expose one shared between them.
TEST_F(FrameTest, ModuleInstanceIsTheLoadedLibraryHandle) {
  EXPECT_EQ(probe()->instance(), first_->handle);
  auto* other = static_cast<Probe*>(second_->newObject("Probe"));
  EXPECT_EQ(other->instance(), second_->handle);
}

TEST_F(FrameTest, PluginObjectsComeZeroedFromTheSelectedHeapButHostNewDoesNot) {
  HeapSelection selection("objects");
  HeapStack* heap = selection.heap();
  // Dirty the heap's memory, then hand it out again: zeros mean the allocator cleared it.
  std::memset(heap->push(4096), 0xAB, 4096);
  heap->reset();

  auto* counted = static_cast<Counted*>(first_->newObject("Counted"));
  // Without this check the zeros below could come from memory that was never dirtied.
  ASSERT_TRUE(heap->contains(counted));
  for (int field : counted->fields) EXPECT_EQ(field, 0);

  // The host's own new ignores the selected heap, which is still in force here.
  auto* hostOwn = new Counted;
  EXPECT_FALSE(heap->contains(hostOwn));
  delete hostOwn;
}

// A block its caller fills at once is not cleared; the next ordinary block still is.
TEST_F(FrameTest, UnclearedBlocksKeepWhatTheHeapHeld) {
  // Made before the new heap is selected, so the probe takes no room in it. The two 4096-byte
  // blocks then exactly cover the 8192 dirtied bytes, and the zeros in the second prove clearing.
  Probe* plug = probe();
  HeapSelection selection("uncleared");
  HeapStack* heap = selection.heap();
  std::memset(heap->push(8192), 0xAB, 8192);
  heap->reset();
  auto* kept = static_cast<unsigned char*>(plug->allocateUncleared(4096));
  ASSERT_TRUE(heap->contains(kept));
  EXPECT_EQ(kept[0], 0xAB);
  EXPECT_EQ(kept[4095], 0xAB);
  auto* cleared = static_cast<unsigned char*>(plug->allocateArray(4096));
  ASSERT_TRUE(heap->contains(cleared));
  EXPECT_EQ(cleared[0], 0);
  EXPECT_EQ(cleared[4095], 0);
  // Without a heap the block comes from the global allocator and goes back to it.
  gsys.useHeap(-1);
  void* global = plug->allocateUncleared(64);
  EXPECT_FALSE(gsys.inAnyHeap(global));
  plug->release(global);
}

TEST_F(FrameTest, ReleaseLeavesHeapBlocksInPlace) {
  HeapSelection selection("release");
  Probe* p = probe();
  void* block = p->allocate(100);
  // Read after the probe and the block are made, since both count towards the heap's use.
  size_t used = selection.heap()->getUsed();
  p->release(block);
  EXPECT_EQ(selection.heap()->getUsed(), used);
  // The 100-byte block takes 112 bytes, the next multiple of 16, so the following block starts
  // there even though the first was released.
  EXPECT_EQ(p->allocate(16), static_cast<char*>(block) + 112) << "the released block is not reused";
  // A heap block released with no heap selected must not reach the C allocator.
  gsys.useHeap(-1);
  p->release(block);
  gsys.useHeap(suiteHeap_);
}

TEST_F(FrameTest, ZeroByteRequestOnAHeapPrintsAndGoesOn) {
  ConsoleCapture console;
  HeapSelection selection("zero");
  void* block = probe()->allocateArray(0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(console.text(), "sysNew: trying to allocate 0 bytes on heap\n");
}

// The prefix comes from the plug-in's KIT_UNIT line, and no line break is added to a message that
// lacks one.
TEST_F(FrameTest, UnitPrintWritesPrefixThenMessage) {
  struct Case {
    const char* format;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"hello %s\n", "world", "testPlug: hello world\n"},
      {"%s", "", "testPlug: "},  // an empty message still prints the prefix
      {"no break", "", "testPlug: no break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ConsoleCapture console;
    probe()->print(c.format, c.argument);
    EXPECT_EQ(console.text(), c.expected);
  }
}

TEST_F(FrameTest, LongMessagesAreCutToTheBuffer) {
  ConsoleCapture console;
  probe()->printLong(5000);
  // The 5000 characters are cut to 1023, and the prefix does not count towards that limit.
  EXPECT_EQ(console.text(), "testPlug: " + std::string(1023, 'x'));
}

TEST_F(FrameTest, NoConsoleMeansNoOutput) {
  ConsoleCapture console;
  Stream* capture = sysCon;
  sysCon = nullptr;
  // Not even formatted: this argument would crash any attempt to read it.
  probe()->print("%s\n", reinterpret_cast<const char*>(16));
  // Restored before the capture is read and destroyed, so later output has a console again.
  sysCon = capture;
  EXPECT_EQ(console.text(), "") << "nothing may reach a console that was not there";
}

using FrameDeathTest = FrameTest;

// EXPECT_EXIT runs the statement in a child process, so the halt ends only that child. The path
// and the 42 come from KIT_UNIT, and the parentheses are escaped because the text is a regular
// expression.
TEST_F(FrameDeathTest, UnitHaltStopsWithPathLineAndStatus3) {
  EXPECT_EXIT(probe()->halt("boom"), ::testing::ExitedWithCode(3), "halt: tests/frame/testplug\\(42\\): stopped: boom");
}

// The probe itself is made in the 64-byte heap and fits, so it is the 1000-byte request that
// fails. The tiny heap exists only in the child process.
TEST_F(FrameDeathTest, AFullHeapHaltsTheHost) {
  EXPECT_EXIT(
      {
        gsys.useHeap(gsys.addHeap("tiny", 64));
        probe()->allocate(1000);
      },
      ::testing::ExitedWithCode(3), "halt: hostkit/sysNew\\(6\\): new\\[\\] 1000 failed in heap 'tiny'");
}

}  // namespace
