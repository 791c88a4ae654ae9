// Address space for the heaps, memory straight from the system, the machine's name and its
// processors: what hostkit asks the operating system about memory and the machine
// (pages.cpp; hostkit/win32/pages.cpp on Windows).
#pragma once

#include <cstddef>
#include <string>

namespace pages {

// Reserves `bytes` of address space; null when that fails. Nothing is committed yet.
void* reserve(size_t bytes);
// Makes [at, at + bytes) of a reserved block usable; false when the system refuses.
bool commit(void* at, size_t bytes);
void release(void* block, size_t bytes);

// Memory straight from the system, zeroed, in whole pages, given back whole with unmap.
// `hugePages` asks for large pages where the system gives them without privileges
// (transparent huge pages on Linux: the block then starts on a 2 MB boundary). Null when
// the system refuses.
void* map(size_t bytes, bool hugePages = false);
void unmap(void* block, size_t bytes);

// The machine's host name, or "localhost" when it has none.
std::string hostName();
// The processors this process may run on (its affinity); at least 1.
unsigned processorsToRunOn();

}  // namespace pages
