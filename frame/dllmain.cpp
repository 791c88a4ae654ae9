// The module entry point, run when the loader attaches the plug-in.
#include <dlfcn.h>
#include <windows.h>

#include "frame/module.h"

HINSTANCE moduleInstance = nullptr;

#define DLL_PROCESS_ATTACH 1

static BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
  return TRUE;
}

// The loader's attach notification: the handle is this library's own, found from one of its addresses.
__attribute__((constructor)) static void attachModule() {
  Dl_info info{};
  void* self = nullptr;
  if (dladdr(reinterpret_cast<void*>(&attachModule), &info) && info.dli_fname)
    self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (self) dlclose(self);  // the handle stays valid while the library is loaded
  DllMain(self, DLL_PROCESS_ATTACH, nullptr);
}
