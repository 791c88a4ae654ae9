// Any bytes as a JMP file, imported into a small shape.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hostkit/module.h"
#include "hostkit/shape.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

// The filter keeps its token stream for good in the import heap, which is reset after every
// input; the stream's token buffers are registered as kept when they are made, so the leak
// check at the end does not count them.
namespace {

int importHeap() {
  static const int index = [] {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    modMgr.load("polymark");
    return gsys.addHeap("jmp fuzz", 64 << 20);
  }();
  return index;
}

BaseShape smallShape() {
  BaseShape shape;
  shape.collTris.add(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), "jimen");
  shape.collTris.add(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), "jimen_wall");
  shape.collTris.add(Vector3f(1, 1, 1), Vector3f(2, 1, 1), Vector3f(1, 2, 1), "floor");
  shape.collTris.add(Vector3f(-1, 0.5f, 2), Vector3f(3, 4, 5), Vector3f(0, 0, 0), "jimen");
  return shape;
}

}  // namespace

// Loads the plug-in before the fuzzer starts counting coverage.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  importHeap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int heap = importHeap();
  BaseShape shape = smallShape();
  MemoryStream console;
  Stream* savedConsole = sysCon;
  sysCon = &console;
  gsys.useHeap(heap);
  if (auto* filter = static_cast<ShapeImportFilter*>(modMgr.Alloc("polymark"))) {
    MemoryStream in(std::span(data, size));
    filter->importShape(&shape, in);
  }
  gsys.useHeap(-1);
  gsys.getHeap(heap)->reset();
  sysCon = savedConsole;
  return 0;
}
