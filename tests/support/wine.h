// Whether the test runs under Wine rather than Windows, for the few cases where Wine is
// known to answer otherwise than Windows documents: those are skipped there with the reason.
#pragma once

#ifdef _WIN32
#include <windows.h>

inline bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
inline bool underWine() { return false; }
#endif
