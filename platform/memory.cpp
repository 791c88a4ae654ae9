#include <windows.h>

#include <cstdlib>

extern "C" HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  return std::malloc(bytes);
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}
