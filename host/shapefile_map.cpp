#include "host/shapefile_map.h"

#include <bit>
#include <cstdint>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef _WIN32

std::string_view mapWholeFile(int fd, size_t size) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return {};
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  CloseHandle(mapping);  // the view keeps the mapping alive
  return view ? std::string_view(static_cast<const char*>(view), size) : std::string_view();
}

void unmapWholeFile(std::string_view mapped) { UnmapViewOfFile(mapped.data()); }

// A read-only view's pages are the file's own: Windows drops them by itself when memory is
// needed, and there is no call to hand them back earlier.
void releasePages(std::string_view) {}

unsigned processorsToRunOn() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  return std::max(1u, std::thread::hardware_concurrency());
}

#else

std::string_view mapWholeFile(int fd, size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return mapped == MAP_FAILED ? std::string_view() : std::string_view(static_cast<const char*>(mapped), size);
}

void unmapWholeFile(std::string_view mapped) { munmap(const_cast<char*>(mapped.data()), mapped.size()); }

void releasePages(std::string_view text) {
  auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<uintptr_t>(text.data()) + page - 1) & ~(page - 1);
  auto end = (reinterpret_cast<uintptr_t>(text.data()) + text.size()) & ~(page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

unsigned processorsToRunOn() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

#endif
