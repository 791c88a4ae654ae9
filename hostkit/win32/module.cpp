// Plug-ins on Windows: NAME.dll from the plug-in folder, through LoadLibrary.
#include "hostkit/module.h"

#include <windows.h>

#include <cstdio>

#include "frame/objectlist.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

// Brings named plug-ins into the process and makes objects from them by class name. load() keeps
// one record per plug-in in modules_, and Alloc() asks those records, so a class can be made only
// once its plug-in is loaded. A load that fails is told on sysCon, when there is one, and gives
// null.
ModuleMgr modMgr;

namespace {

// Call it straight after the failing call, before another system call replaces the error code.
std::string lastErrorText() {
  DWORD code = GetLastError();
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
  return text;
}

template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

const ModuleMgr::Module* ModuleMgr::load(const char* name) {
  if (!name) return nullptr;
  // A name already loaded gives its old record, so AutoStart does not run twice for it.
  for (const Module& m : modules_)
    if (m.name == name) return &m;
  std::string path = (pluginDir_.empty() ? std::string(".") : pluginDir_) + "\\" + name + ".dll";
  // The plug-in's own folder is searched for what it needs, not the program's working folder.
  HMODULE handle = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) {
    if (sysCon) sysCon->print("modMgr: cannot load '%s': %s\n", name, lastErrorText().c_str());
    return nullptr;
  }
  auto autoStart = entry<void (*)()>(handle, "AutoStart");
  auto getList = entry<ObjectListEntry* (*)()>(handle, "GetObjectList");
  auto newObject = entry<void* (*)(const char*)>(handle, "NewObject");
  // Checked before any of the three is called, so a rejected library is unloaded without its
  // AutoStart having run.
  if (!autoStart || !getList || !newObject) {
    if (sysCon) sysCon->print("modMgr: '%s' is not a plug-in (entry points missing)\n", name);
    FreeLibrary(handle);
    return nullptr;
  }
  autoStart();
  modules_.push_back({name, reinterpret_cast<void*>(handle), getList(), newObject});
  return &modules_.back();
}

void* ModuleMgr::Alloc(const char* className) {
  if (!className) return nullptr;
  // Plug-ins are asked in load order; a null passes the question on to the next.
  for (const Module& m : modules_)
    if (void* object = m.newObject(className)) return object;
  return nullptr;
}
