// Flags of every file the host opens by descriptor: not inherited by programs it starts,
// and on Windows in binary mode, so the bytes read and written are the same on every system.
#pragma once

#include <fcntl.h>

#include "hostkit/fileio.h"

#ifdef _WIN32
constexpr int kHostOpenFlags = O_BINARY | O_NOINHERIT;
#else
constexpr int kHostOpenFlags = O_CLOEXEC;
#endif

// A path from the command line or found by the program: UTF-8, the wide call on Windows.
inline int openHostFile(const char* path, int flags, int mode = 0) {
  return fileio::openPath(path, flags | kHostOpenFlags, mode);
}
