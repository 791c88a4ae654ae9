#include <windows.h>

#include <cstdlib>

extern "C" HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (flags & GMEM_ZEROINIT) return std::calloc(1, bytes ? bytes : 1);
  return std::malloc(bytes);
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}
