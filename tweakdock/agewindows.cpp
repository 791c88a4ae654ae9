#include "tweakdock/agewindows.h"

#include "frame/unit.h"
#include "hostkit/module.h"

KIT_UNIT("atxServiceAge", nullptr, 0);

void openAgeWindow(const char* className, AtxServiceAge*, AgeNode*) {
  if (!modMgr.Alloc(className)) unitPrint("cannot create %s, dropping the tree\n", className);
}

void closeNodeListWindow() {}

AgeNode* nodeOfEntry(AgeNodeLeaf*) { return nullptr; }

const char* askFileName(AgeGadget*, bool, const char*) { return nullptr; }
