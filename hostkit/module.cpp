#include "hostkit/module.h"

#include <dlfcn.h>

#include "frame/objectlist.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

ModuleMgr modMgr;

const ModuleMgr::Module* ModuleMgr::load(const char* name) {
  if (!name) return nullptr;
  for (const Module& m : modules_)
    if (m.name == name) return &m;
  std::string path = (pluginDir_.empty() ? std::string(".") : pluginDir_) + "/lib" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (sysCon) sysCon->print("modMgr: cannot load '%s': %s\n", name, dlerror());
    return nullptr;
  }
  auto autoStart = reinterpret_cast<void (*)()>(dlsym(handle, "AutoStart"));
  auto getList = reinterpret_cast<ObjectListEntry* (*)()>(dlsym(handle, "GetObjectList"));
  auto newObject = reinterpret_cast<void* (*)(const char*)>(dlsym(handle, "NewObject"));
  if (!autoStart || !getList || !newObject) {
    if (sysCon) sysCon->print("modMgr: '%s' is not a plug-in (entry points missing)\n", name);
    dlclose(handle);
    return nullptr;
  }
  autoStart();
  modules_.push_back({name, handle, getList(), newObject});
  return &modules_.back();
}

void* ModuleMgr::Alloc(const char* className) {
  if (!className) return nullptr;
  for (const std::string& name : withheld_)
    if (name == className) return nullptr;
  for (const Module& m : modules_)
    if (void* object = m.newObject(className)) return object;
  return nullptr;
}
