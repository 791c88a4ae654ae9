// The record of a plug-in's object table, as the host reads it: a class name, its flag and
// the factory that makes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef void* (*ObjectFactory)();

struct ObjectListEntry {
  const char* name;
  uint8_t flag;
  ObjectFactory factory;

  ObjectListEntry() : name(nullptr), flag(0), factory(nullptr) {}
  ObjectListEntry(const char* name_, uint8_t flag_, ObjectFactory factory_)
      : name(name_), flag(flag_), factory(factory_) {}
};

// The host reads the table as 32-bit records on a 32-bit target: name, flag, factory at
// offsets 0, 4 and 8.
static_assert(sizeof(void*) != 4 || (offsetof(ObjectListEntry, name) == 0 && offsetof(ObjectListEntry, flag) == 4 &&
                                     offsetof(ObjectListEntry, factory) == 8 && sizeof(ObjectListEntry) == 12),
              "the object table record is 12 bytes on a 32-bit target");

// A new object of the class the table names `className`: null when it names none or has no
// factory for it. A plug-in's NewObject, and the host for a table a program holds itself.
inline void* newObjectFrom(const ObjectListEntry* table, const char* className) {
  for (const ObjectListEntry* e = table; e->name; ++e)
    if (std::strcmp(e->name, className) == 0) return e->factory ? e->factory() : nullptr;
  return nullptr;
}
