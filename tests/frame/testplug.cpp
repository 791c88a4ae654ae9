// A small plug-in for the frame tests: a probe into its unit functions and allocator.
#include <cstring>

#include "frame/module.h"
#include "frame/objectlist.h"
#include "frame/unit.h"
#include "hostkit/system.h"
#include "tests/frame/probe.h"

#ifndef PLUG_NAME
#error PLUG_NAME names the plug-in
#endif

// The first text prefixes printed messages; the path and 42 appear in halt messages, and the frame
// tests expect these exact values.
KIT_UNIT("testPlug", "tests/frame/testplug", 42);

namespace {

class PlugProbe : public Probe {
 public:
  void print(const char* format, const char* argument) override { unitPrint(format, argument); }
  void printLong(int length) override {
    char* text = new char[length + 1];
    std::memset(text, 'x', length);
    text[length] = 0;
    unitPrint("%s", text);
    delete[] text;
  }
  void halt(const char* text) override { unitHalt("stopped: %s", text); }
  void* allocate(int bytes) override { return new char[bytes]; }
  // Calls the allocation function directly, so a request for 0 bytes reaches it unchanged.
  void* allocateArray(int bytes) override { return ::operator new[](bytes); }
  // Takes blocks from all three allocate methods, whether they came from a heap or the global
  // allocator.
  void release(void* block) override { delete[] static_cast<char*>(block); }
  HINSTANCE instance() override { return moduleInstance; }
  const char* whoAmI() override { return PLUG_NAME; }
  void* allocateUncleared(int bytes) override { return new (uncleared) char[bytes]; }
};

}  // namespace

// PLUG_NAME gives each plug-in built from this source one name of its own, while "Probe" and
// "Counted" appear in both. The default entry's null name ends the table.
ObjectListEntry objectList[] = {
    ObjectListEntry("Probe", 1, newObjectOf<PlugProbe>),
    ObjectListEntry("Counted", 0, newObjectOf<Counted>),
    ObjectListEntry(PLUG_NAME, 0, newObjectOf<PlugProbe>),
    ObjectListEntry(),
};
