#include "hostkit/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <climits>

namespace pages {

// Reserved lazily: pages cost nothing until a block touches them.
void* reserve(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool commit(void*, size_t) { return true; }

void release(void* block, size_t bytes) { munmap(block, bytes); }

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}

}  // namespace pages
