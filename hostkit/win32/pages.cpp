// Heap address space on Windows: reserved whole, committed as blocks reach it, so a large
// heap costs no commit charge until it is used.
#include "hostkit/pages.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace pages {

void* reserve(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS); }

bool commit(void* at, size_t bytes) { return bytes == 0 || VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE); }

void release(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

// Large pages need a privilege users do not have: every block gets ordinary pages.
void* map(size_t bytes, bool) {
  if (bytes == 0) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap(void* block, size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

std::string hostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size) || !name[0]) return "localhost";
  return name;
}

unsigned processorsToRunOn() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace pages
