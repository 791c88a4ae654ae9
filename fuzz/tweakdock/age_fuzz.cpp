// Any bytes as what a game sends on an AGE connection, headless. Built two ways:
// - age_fuzz: no window objects are made, so the service reads lists and views and drops
//   them, as it does when a window cannot be made;
// - age_view_fuzz (AGE_FUZZ_WINDOWS): the windows live in memory; node lists and views are
//   built, laid out and painted, deferred sections fetched from the bytes that follow, and
//   every window is destroyed after the input.
//
// A halt throws out of the input instead of ending the process, and each input runs on a
// heap of its own that is emptied afterwards (see age_fuzz_host.h).
#include <kitwin.h>
#include <kitwin_test.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "fuzz/tweakdock/age_fuzz_host.h"
#include "tests/support/age_script_stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

int fuzzHeap() {
  static const int index = [] {
    KitSetHeadless(1);
    prepareAgeFuzzHost();
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("tweakdock");
    return gsys.addHeap("age fuzz", 256 << 20);
  }();
  return index;
}

// The module-wide state outlives a service. A list of one entry makes that entry the chosen
// one (what views are named after), and two empty views clear the reader's state: every
// input starts alike, with nothing left from an emptied heap.
void startAfresh(ScriptStream& wire) {
  wire.putInt(AGE_NODELIST).putString("").putInt(AGE_NODE).putInt(1).putString("entry").putInt(0);
  wire.putInt(AGE_END).putInt(AGE_END);
  wire.putInt(AGE_VIEW).putString("").putInt(0).putInt(AGE_SECTION_END);
  wire.putInt(AGE_VIEW).putString("").putInt(0).putInt(AGE_GROUP_END);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int heap = fuzzHeap();
  DiscardStream console;
  Stream* savedConsole = sysCon;
  sysCon = &console;
  uint64_t nodesBefore = startInput(heap);

  ScriptStream wire;
  startAfresh(wire);
  wire.putBytes(std::vector<uint8_t>(data, data + size));
  auto* service = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
  if (service) {
    service->open(&wire, nullptr);
    try {
      // The server polls until the service ends; a poll that reads nothing ends the input.
      while (service->state != 0 && wire.getPending() != 0) {
        service->poll(0);
        KitTestPump();  // layout is done; let the windows paint
      }
    } catch (const HaltSignal&) {
    }
  }
  KitTestReset();

  endInput(heap, nodesBefore);
  sysCon = savedConsole;
  return service ? 0 : -1;  // -1: the plug-in is missing, nothing was tried
}
