// Each plug-in's object table as the host reads it: the names in their order, the flags
// (1: the class the host makes at start) and the class NewObject makes for every name.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "frame/objectlist.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "meshgate/shapeimportfilter.h"
#include "tests/support/console_capture.h"
#include "tests/support/age_kept_memory.h"

namespace {

struct Record {
  std::string name;
  int flag;
  std::string made;  // the class of the object NewObject makes

  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << r.name << ", " << r.flag << ", " << r.made << "}";
}

std::string demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 ? name.get() : type.name();
}

// The filters' classes share the filter interface; every class of tweakdock is a node.
std::string classMade(const std::string& plugin, void* object) {
  if (!object) return "(nothing)";
  if (plugin == "tweakdock") return demangled(typeid(*static_cast<CoreNode*>(object)));
  return demangled(typeid(*static_cast<ShapeImportFilter*>(object)));
}

// What the loaded plug-in's table holds, each name made once through NewObject.
std::vector<Record> tableOf(const ModuleMgr::Module& module) {
  std::vector<Record> records;
  for (const ObjectListEntry* e = module.table; e->name; ++e)
    records.push_back({e->name, e->flag, classMade(module.name, module.newObject(e->name))});
  return records;
}

TEST(ObjectTableTest, EachPluginsTableInOrderWithWhatItMakes) {
  struct Plugin {
    const char* name;
    std::vector<Record> table;
  };
  const std::vector<Plugin> plugins = {
      {"tweakdock",
       {{"AtxServer", 1, "AtxServer"},
        {"AtxServiceFile", 0, "AtxServiceFile"},
        {"AtxServiceAge", 0, "AtxServiceAge"},
        {"AgeNodeEditorInt", 0, "AgeNodeEditorInt"},
        {"AgeNodeEditorShort", 0, "AgeNodeEditorShort"},
        {"AgeNodeEditorByte", 0, "AgeNodeEditorByte"},
        {"AgeNodeEditorFloat", 0, "AgeNodeEditorFloat"},
        {"AgeNodeColour", 0, "AgeNodeColour"},
        {"AgeNodeBitGroup", 0, "AgeNodeBitGroup"},
        {"AgeNodeOptionBox", 0, "AgeNodeOptionBox"},
        {"AgeNodeLabel", 0, "AgeNodeLabel"},
        {"AgeNodeButton", 0, "AgeNodeButton"},
        {"AgeNodeViewer", 0, "AgeNodeViewer"},
        {"AgeNodeString", 0, "AgeNodeString"},
        {"AgeWindowNodes", 0, "AgeWindowNodes"},
        {"AgeWindowSections", 0, "AgeWindowSections"},
        {"AgeWindowPopup", 0, "AgeWindowPopup"}}},
      {"meshgate", {{"meshgate", 1, "KmbImportFilter"}}},
      {"polymark", {{"polymark", 1, "JmpImportFilter"}}},
  };
  // The server made from the table opens its window and listens: in memory, on a free port.
  kitloop::forceHeadless();
  setenv("KIT_TWEAK_PORT", "0", 1);
  modMgr.setPluginDir(KIT_PLUGIN_DIR);
  ConsoleCapture console;
  KeptMemory kept;  // the host keeps what it makes from the table
  for (const Plugin& plugin : plugins) {
    SCOPED_TRACE(plugin.name);
    const ModuleMgr::Module* module = modMgr.load(plugin.name);
    ASSERT_NE(module, nullptr) << console.text();
    EXPECT_EQ(tableOf(*module), plugin.table);
  }
}

}  // namespace
