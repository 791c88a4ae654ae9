/*
 * Looks objects up by name in the null-terminated table; the first match decides, even if its
 * factory is null.
 */
#include <cstring>

#include "frame/objectlist.h"

KIT_EXPORT void AutoStart() {}

KIT_EXPORT ObjectListEntry* GetObjectList() { return objectList; }

KIT_EXPORT void* NewObject(const char* name) {
  if (!name) return nullptr;
  for (ObjectListEntry* e = objectList; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e->factory ? e->factory() : nullptr;
  return nullptr;
}
