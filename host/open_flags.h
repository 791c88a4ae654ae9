// Flags of every file the host opens by descriptor: not inherited by programs it starts,
// and on Windows in binary mode, so the bytes read and written are the same on every system.
#pragma once

#include <fcntl.h>

#ifdef _WIN32
constexpr int kHostOpenFlags = O_BINARY | O_NOINHERIT;
#else
constexpr int kHostOpenFlags = O_CLOEXEC;
#endif
