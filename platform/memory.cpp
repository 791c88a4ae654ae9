#include <windows.h>

#include <malloc.h>

#include <cstdlib>

extern "C" HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (flags & GMEM_ZEROINIT) return std::calloc(1, bytes ? bytes : 1);
  return std::malloc(bytes);
}

extern "C" HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}

// Blocks are fixed: locking gives the block itself, and there is no lock count to drop.
extern "C" LPVOID GlobalLock(HGLOBAL block) { return block; }
extern "C" BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
// At least the size asked for, as on Windows.
extern "C" size_t GlobalSize(HGLOBAL block) { return block ? malloc_usable_size(block) : 0; }
