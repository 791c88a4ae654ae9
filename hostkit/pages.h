// Address space for the heaps, and the machine's name: the parts of System that ask the
// operating system (pages.cpp; hostkit/win32/pages.cpp on Windows).
#pragma once

#include <cstddef>
#include <string>

namespace pages {

// Reserves `bytes` of address space; null when that fails. Nothing is committed yet.
void* reserve(size_t bytes);
// Makes [at, at + bytes) of a reserved block usable; false when the system refuses.
bool commit(void* at, size_t bytes);
void release(void* block, size_t bytes);

// The machine's host name, or "localhost" when it has none.
std::string hostName();

}  // namespace pages
