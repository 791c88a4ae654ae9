// Shared libraries, one form per system (hostkit/library.cpp with dlopen, hostkit/win32/
// library.cpp with LoadLibrary): plug-in `name` in `dir` under the system's file name.
#pragma once

#include <string>

namespace library {

// The loaded library, or null with the system's reason in `error`.
void* open(const std::string& dir, const char* name, std::string* error);
void* symbol(void* handle, const char* name);
void close(void* handle);

}  // namespace library
