// What the shape file reader asks of the system beyond plain reads, in one place for POSIX
// and Windows: reads at a place of a file, which threads make side by side, and the
// processors this process may run on.
#pragma once

#include <cstddef>

// Reads up to `size` bytes at `offset` of the open file `fd` into `into`, leaving the file's
// position alone: the bytes read, 0 at the file's end, or -1 with errno set.
ptrdiff_t readAt(int fd, size_t offset, char* into, size_t size);
// The processors this process may run on (its affinity); at least 1.
unsigned processorsToRunOn();
