// Any bytes as one AGE element and what the user then does to its gadget, headless.
//
// The first byte picks the element class; its node reads its record from the bytes that
// follow, as from a game; the gadget its node makes then gets the rest as a script of
// presses, releases, drags, keys, paints and commits. What the gadget sends goes to memory;
// a viewer's fetch reads its reply from the script.
//
// As in age_fuzz.cpp (both through age_fuzz_host.h): a halt throws out of the input, no
// window objects are made (a popup is not opened), and each input's heap is emptied after it.
#include <windows.h>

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
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/atxserviceage.h"

namespace {

const char* const kElementClasses[] = {
    "AgeNodeEditorByte", "AgeNodeEditorShort", "AgeNodeEditorInt", "AgeNodeEditorFloat", "AgeNodeColour",
    "AgeNodeBitGroup",   "AgeNodeString",      "AgeNodeOptionBox", "AgeNodeButton",      "AgeNodeViewer",
};
// The type word each class is read with (a button and a viewer take their record code).
const int kElementTypes[] = {0, 1, 2, 3, 4, 7, 8, 9, AGE_BUTTON, AGE_VIEWER};
constexpr size_t kClasses = sizeof kElementClasses / sizeof kElementClasses[0];
constexpr int kMaxSteps = 256;

int fuzzHeap() {
  static const int index = [] {
    prepareAgeFuzzHost();
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("tweakdock");
    return gsys.addHeap("gadget fuzz", 64 << 20);
  }();
  return index;
}

// One user action on the gadget, as the section leaf and the view pass them on.
void step(AgeGadget* gadget, HDC dc, Stream& script) {
  int action = script.readByte() % 6;
  int x = static_cast<int16_t>(script.readShort());
  int y = static_cast<int16_t>(script.readShort());
  switch (action) {
    case 0:
    case 1: {
      int result = gadget->mouseDown(dc, x, y, action == 0);
      if (result == 1 || result == 2) gadget->commit();
      break;
    }
    case 2: gadget->mouseDrag(x, y); break;
    case 3: gadget->keyDown(x & 1 ? VK_LEFT : (x & 2 ? VK_RIGHT : x & 0xFF)); break;
    case 4: gadget->draw(dc, x, y); break;
    default: gadget->commit(); break;
  }
}

// False when the plug-in could not make the service or the node.
bool exercise(const uint8_t* data, size_t size, HDC dc) {
  ScriptStream wire;
  wire.putBytes(std::vector<uint8_t>(data + 1, data + size));
  auto* service = static_cast<AtxServiceAge*>(modMgr.Alloc("AtxServiceAge"));
  auto* node = static_cast<AgeNode*>(modMgr.Alloc(kElementClasses[data[0] % kClasses]));
  if (!service || !node) return false;
  service->open(&wire, nullptr);
  char name[64];
  String label(name, sizeof name);
  wire.readStringInto(label);
  int type = kElementTypes[data[0] % kClasses];
  node->readElement(name, type, wire.readInt(), service);
  AgeGadget* gadget = node->createGadget(wire.readShort(), wire.readShort());
  if (!gadget) return true;
  for (int i = 0; i < kMaxSteps && wire.unread() > 0; ++i) step(gadget, dc, wire);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int heap = fuzzHeap();
  if (size == 0) return 0;
  static HDC dc = GetDC(nullptr);
  DiscardStream console;
  Stream* savedConsole = sysCon;
  sysCon = &console;
  uint64_t nodesBefore = startInput(heap);
  bool tried = true;
  try {
    tried = exercise(data, size, dc);
  } catch (const HaltSignal&) {
  }
  endInput(heap, nodesBefore);
  sysCon = savedConsole;
  return tried ? 0 : -1;  // -1: the plug-in is missing, nothing was tried
}
