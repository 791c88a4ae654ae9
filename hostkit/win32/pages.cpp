// Heap address space on Windows: reserved whole, committed as blocks reach it, so a large
// heap costs no commit charge until it is used.
#include "hostkit/pages.h"

#include <windows.h>

namespace pages {

void* reserve(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS); }

bool commit(void* at, size_t bytes) { return bytes == 0 || VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE); }

void release(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

std::string hostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size) || !name[0]) return "localhost";
  return name;
}

}  // namespace pages
