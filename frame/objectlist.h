// The object table of a plug-in and its three entry points.
#pragma once

#include <cstdint>

typedef void* (*ObjectFactory)();

struct ObjectListEntry {
  const char* name;
  uint8_t flag;
  ObjectFactory factory;

  ObjectListEntry() : name(nullptr), flag(0), factory(nullptr) {}
  ObjectListEntry(const char* name_, uint8_t flag_, ObjectFactory factory_)
      : name(name_), flag(flag_), factory(factory_) {}
};

// Each plug-in defines its table, ending with a record whose name is null.
extern ObjectListEntry objectList[];

// The factory of a class: a default-constructed object from the plug-in's allocator.
template <class T>
void* newObjectOf() {
  return new T;
}

#define KIT_EXPORT extern "C" __attribute__((visibility("default")))

KIT_EXPORT void AutoStart();
KIT_EXPORT ObjectListEntry* GetObjectList();
KIT_EXPORT void* NewObject(const char* name);
