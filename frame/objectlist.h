// The object table of a plug-in and its three entry points.
#pragma once

#include "hostkit/objectlist.h"

// Each plug-in defines its table, ending with a record whose name is null.
extern ObjectListEntry objectList[];

// The factory of a class: a default-constructed object from the plug-in's allocator.
template <class T>
void* newObjectOf() {
  return new T;
}

// On Windows the .def file exports them; elsewhere the version script keeps only these visible.
#ifdef _WIN32
#define KIT_EXPORT extern "C"
#else
#define KIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KIT_EXPORT void AutoStart();
KIT_EXPORT ObjectListEntry* GetObjectList();
KIT_EXPORT void* NewObject(const char* name);
