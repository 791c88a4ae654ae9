// Plug-ins on Windows: NAME.dll from the plug-in folder (a UTF-8 path), through LoadLibrary.
#include "hostkit/library.h"

#include <windows.h>

#include "hostkit/win32/names.h"

#include <cstdio>

namespace library {

namespace {

std::string lastErrorText() {
  DWORD code = GetLastError();
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
  return text;
}

}  // namespace

void* open(const std::string& dir, const char* name, std::string* error) {
  std::string path = (dir.empty() ? std::string(".") : dir) + "\\" + name + ".dll";
  // The plug-in's own folder is searched for what it needs, not the program's working folder.
  HMODULE handle = LoadLibraryExW(winnames::widen(path.c_str()).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) *error = lastErrorText();
  return reinterpret_cast<void*>(handle);
}

void* symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

}  // namespace library
