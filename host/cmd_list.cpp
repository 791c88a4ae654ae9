// list PLUGIN...: each plug-in's object table, name and flag, in table order.
#include <cstdio>

#include "host/command.h"
#include "hostkit/module.h"
#include "hostkit/objectlist.h"

namespace {

int runList(CommandArgs args) {
  if (args.empty()) {
    std::fprintf(stderr, "kithost list: name at least one plug-in\n");
    return kExitUsage;
  }
  if (!loadPlugins(args)) return kExitFailure;
  // Goes through what modMgr holds, not args, so the headings follow its order.
  for (const auto& module : modMgr.modules()) {
    std::printf("%s\n", module.name.c_str());
    // A module may have no table, and a table has no stored length: the walk ends at the first
    // entry whose name is null.
    for (const ObjectListEntry* e = module.table; e && e->name; ++e) std::printf("  %-24s %d\n", e->name, e->flag);
  }
  return kExitOk;
}

const Command listCommand{"list", "PLUGIN...", "prints each plug-in's object table: class name and flag", runList};

}  // namespace
