/*
 * Hands out the plug-in's object table and creates objects by name.
 */
#include "frame/objectlist.h"

KIT_EXPORT void AutoStart() {}

KIT_EXPORT ObjectListEntry* GetObjectList() { return objectList; }

KIT_EXPORT void* NewObject(const char* name) { return name ? newObjectFrom(objectList, name) : nullptr; }
