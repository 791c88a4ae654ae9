// Imports any bytes as a KMB file into a small fixed shape.
//
// A material the shape does not have stops the host ("could not find material"), which
// is how the filter answers such a file, not a fault. This program's halt handler therefore
// ends the current input on that halt only; any other halt is a fault and aborts.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/importheap.h"
#include "host/shapefile.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "meshgate/shapeimportfilter.h"

namespace {

std::jmp_buf haltJump;
bool importing = false;

const char* const kShape = R"({
  "name": "fuzz",
  "joints": [
    {"name": "joint0", "groups": [
      {"material": 0, "mesh": {"flags": 1, "packets": [{"displayLists": [{"flags": 3}, {"flags": 0}]}]}},
      {"material": 1, "mesh": {"flags": 0, "packets": [{"displayLists": [{"flags": 1}]}]}}]},
    {"name": "", "groups": [{"material": 2}]}
  ],
  "lightGroups": [{"joint": 0, "name": "fuzz:2"}, {"joint": 1, "name": "fuzz:0"}, {"joint": 0, "name": "fuzz:9"}],
  "materials": [{"name": "mat0"}, {"name": "mat1"}, {"name": "glow"}]
})";

void haltOneInput(const char* path, int line, const char* text) {
  if (importing && text && std::strcmp(text, "could not find material\n") == 0) {
    importing = false;
    std::longjmp(haltJump, 1);
  }
  std::fprintf(stderr, "halt: %s(%d): %s\n", path ? path : "", line, text ? text : "");
  std::abort();
}

ShapeImportFilter* filter() {
  static ShapeImportFilter* made = [] {
    System::setHaltHandler(haltOneInput);
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    if (!modMgr.load("meshgate")) std::abort();
    // Off the import heap, which every input empties.
    auto* f = static_cast<ShapeImportFilter*>(modMgr.Alloc("meshgate"));
    if (!f) std::abort();
    return f;
  }();
  return made;
}

const nlohmann::json& shapeJson() {
  static const nlohmann::json parsed = nlohmann::json::parse(kShape);
  return parsed;
}

// Runs the import; false when it ended in the host's stop for a missing material.
bool importBytes(BaseShape& shape, RandomAccessStream& stream) {
  if (setjmp(haltJump) != 0) return false;
  importing = true;
  filter()->importShape(&shape, stream);
  importing = false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShapeImportFilter* kmb = filter();
  (void)kmb;
  std::string error;
  std::unique_ptr<ShapeFile> file = ShapeFile::fromJson(shapeJson(), error);
  if (!file) std::abort();
  // Every input starts on an empty heap; nothing of the last import is looked at again.
  ImportHeap::heap().reset();
  Stream sink;  // no output buffer: console lines are formatted and dropped
  Stream* console = sysCon;
  sysCon = &sink;
  {
    ImportHeap heap;
    MemoryStream stream(std::span<const uint8_t>(data, size));
    importBytes(file->shape, stream);
    // What the import left must still be a shape one can walk and write.
    std::string text = shapeJsonText(file->shape);
    if (text.empty()) std::abort();
  }
  sysCon = console;
  return 0;
}
