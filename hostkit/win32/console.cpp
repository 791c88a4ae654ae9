/*
 * Gives standard output a 64 KiB buffer, to be set before anything is written, and recognises a
 * console by GetConsoleMode succeeding.
 */
#include "hostkit/win32/console.h"

#include <windows.h>

#include <cstdio>

namespace winconsole {

namespace {
constexpr size_t kBufferBytes = 64 * 1024;
}

void bufferStandardOutput() { std::setvbuf(stdout, nullptr, _IOFBF, kBufferBytes); }

bool outputIsConsole() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace winconsole
