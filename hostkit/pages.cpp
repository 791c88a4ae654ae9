#include "hostkit/pages.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>

namespace pages {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

// Reserved lazily: pages cost nothing until a block touches them.
void* reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool commit(void*, size_t) { return true; }

void release(void* block, size_t bytes) { munmap(block, bytes); }

// A huge page must start on its own boundary: a mapping one huge page longer holds such a
// start, and what lies before and after it goes back.
void* map(size_t bytes, bool hugePages) {
  if (bytes == 0) return nullptr;
  size_t extra = hugePages ? kHugePage : 0;
  void* p = mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (!hugePages) return p;
  auto start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t end = (aligned + bytes + page - 1) & ~(page - 1);
  if (aligned > start) munmap(p, aligned - start);
  if (start + bytes + extra > end) munmap(reinterpret_cast<void*>(end), start + bytes + extra - end);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

unsigned processorsToRunOn() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace pages
