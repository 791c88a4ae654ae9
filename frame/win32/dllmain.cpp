// The module entry point on Windows: the loader calls DllMain when it attaches the plug-in.
#include <windows.h>

#include "frame/module.h"

HINSTANCE moduleInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
  return TRUE;
}

namespace {

// Test programs compile the frame into an executable, whose DllMain nobody calls: there the
// module is the one holding this code, which is what DllMain would have been given.
struct ExecutableModule {
  ExecutableModule() {
    if (moduleInstance) return;
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleInstance), &self))
      moduleInstance = self;
  }
} executableModule;

}  // namespace
