/*
 * Keeps the plug-ins, loaded from shared libraries or adopted from the program itself, and makes
 * objects by class name by asking each in the order it was added. The pointers handed out lead
 * into modules_, a deque, where adding at the end leaves earlier elements in place.
 */
#include "hostkit/module.h"

#include "hostkit/library.h"
#include "hostkit/objectlist.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

ModuleMgr modMgr;

namespace {

template <class F>
F entry(void* handle, const char* name) {
  return reinterpret_cast<F>(library::symbol(handle, name));
}

}  // namespace

const ModuleMgr::Module* ModuleMgr::adopt(const char* name, const ObjectListEntry* table) {
  if (!name || !table) return nullptr;
  for (const Module& m : modules_)
    if (m.name == name) return m.table == table ? &m : nullptr;
  modules_.push_back({name, nullptr, table, nullptr});
  return &modules_.back();
}

const ModuleMgr::Module* ModuleMgr::load(const char* name) {
  if (!name) return nullptr;
  for (const Module& m : modules_)
    if (m.name == name) return &m;
  std::string error;
  void* handle = library::open(pluginDir_, name, &error);
  if (!handle) {
    if (sysCon) sysCon->print("modMgr: cannot load '%s': %s\n", name, error.c_str());
    return nullptr;
  }
  auto autoStart = entry<void (*)()>(handle, "AutoStart");
  auto getList = entry<ObjectListEntry* (*)()>(handle, "GetObjectList");
  auto newObject = entry<void* (*)(const char*)>(handle, "NewObject");
  // Checked before any entry point is called, so a library that lacks one is closed without having
  // been started.
  if (!autoStart || !getList || !newObject) {
    if (sysCon) sysCon->print("modMgr: '%s' is not a plug-in (entry points missing)\n", name);
    library::close(handle);
    return nullptr;
  }
  // The module is listed only after AutoStart returns, so Alloc does not find its classes while it
  // starts.
  autoStart();
  modules_.push_back({name, handle, getList(), newObject});
  return &modules_.back();
}

void* ModuleMgr::Alloc(const char* className) {
  if (!className) return nullptr;
  for (const std::string& name : withheld_)
    if (name == className) return nullptr;
  // A null from one module passes the request to the next. Adopted modules have no newObject, so
  // their table is searched instead.
  for (const Module& m : modules_)
    if (void* object = m.newObject ? m.newObject(className) : newObjectFrom(m.table, className)) return object;
  return nullptr;
}
