// Console lines that carry text from peers (file names, element names, dialog texts): what
// a peer sent must not forge lines or reach the terminal as control sequences.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "hostkit/printf_format.h"

namespace consoletext {

// `text` with control bytes written as escapes: \n, \r, \t, and \xHH for the other bytes
// below 0x20, 0x7F and C1 controls (0x80 to 0x9F, whether alone or encoded as UTF-8 C2 80 to
// C2 9F). The bytes of other UTF-8 characters (Cyrillic D0 90, say) stay as they are. Writes
// at most `capacity` bytes with the terminator; returns the escaped length (cut at capacity - 1).
size_t escape(const char* text, size_t length, char* into, size_t capacity);

// vsnprintf, except that every %s argument is escaped as above; the format itself is the
// program's own and keeps its line ends.
int format(char* into, size_t capacity, const char* fmt, va_list args);
int formatWith(char* into, size_t capacity, const char* fmt, ...) KIT_PRINTF_FORMAT(3, 4);

}  // namespace consoletext
