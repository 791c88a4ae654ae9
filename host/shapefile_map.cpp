/*
 * Gives threads positioned file reads and a count of usable processors, with one implementation
 * for Windows and one for POSIX. Both versions of each function keep the same contract.
 */
#include "host/shapefile_map.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

#ifdef _WIN32

// A read with an offset on a handle opened without overlapping reads there and does not
// depend on the handle's position, which other threads' reads move.
ptrdiff_t readAt(int fd, size_t offset, char* into, size_t size) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED at{};
  // The offset travels as two 32-bit halves: 0x140000000 becomes Offset 0x40000000 and OffsetHigh
  // 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; larger reads come back short.
  const auto wanted = static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30));
  if (ReadFile(file, into, wanted, &got, &at)) return static_cast<ptrdiff_t>(got);
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

unsigned processorsToRunOn() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

#else

ptrdiff_t readAt(int fd, size_t offset, char* into, size_t size) {
  ssize_t n;
  // A signal can interrupt the read before any byte arrives; that is retried, not reported.
  do n = pread(fd, into, size, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

unsigned processorsToRunOn() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

#endif
