// The record of a plug-in's object table, as the host reads it: a class name, its flag and
// the factory that makes one.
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

// The host reads the table as 32-bit records on a 32-bit target: name, flag, factory at
// offsets 0, 4 and 8.
static_assert(sizeof(void*) != 4 || (offsetof(ObjectListEntry, name) == 0 && offsetof(ObjectListEntry, flag) == 4 &&
                                     offsetof(ObjectListEntry, factory) == 8 && sizeof(ObjectListEntry) == 12),
              "the object table record is 12 bytes on a 32-bit target");
