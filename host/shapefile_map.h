// What the shape file reader asks of the system beyond plain reads, in one place for POSIX
// and Windows: a whole file mapped for reading, its pages given back behind a reader, and
// the processors this process may run on.
#pragma once

#include <cstddef>
#include <string_view>

// The bytes of the open file `fd`, `size` long, mapped read-only; empty when that fails.
std::string_view mapWholeFile(int fd, size_t size);
void unmapWholeFile(std::string_view mapped);
// Lets the system drop the whole pages inside `text`, a part of a mapped file: they are read
// again from the file if touched.
void releasePages(std::string_view text);
// The processors this process may run on (its affinity); at least 1.
unsigned processorsToRunOn();
