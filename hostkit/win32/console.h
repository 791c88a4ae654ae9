// Standard output on Windows. The C runtime gives it no buffer when it is a character device
// (a console, NUL), so every byte would be a system call of its own.
#pragma once

namespace winconsole {

// A buffer of its own for standard output, whatever it is: each flush is then one write.
void bufferStandardOutput();
// Whether standard output is a console someone watches (NUL is a character device too, but
// not a console).
bool outputIsConsole();

}  // namespace winconsole
