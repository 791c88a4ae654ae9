// The object table of a plug-in and its three entry points.
#pragma once

#include <cstddef>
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

// The host reads the table as 32-bit records on a 32-bit target: name, flag, factory at
// offsets 0, 4 and 8.
static_assert(sizeof(void*) != 4 || (offsetof(ObjectListEntry, name) == 0 && offsetof(ObjectListEntry, flag) == 4 &&
                                     offsetof(ObjectListEntry, factory) == 8 && sizeof(ObjectListEntry) == 12),
              "the object table record is 12 bytes on a 32-bit target");

// On Windows the .def file exports them; elsewhere the version script keeps only these visible.
#ifdef _WIN32
#define KIT_EXPORT extern "C"
#else
#define KIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KIT_EXPORT void AutoStart();
KIT_EXPORT ObjectListEntry* GetObjectList();
KIT_EXPORT void* NewObject(const char* name);
