/*
 * Loads plug-ins with dlopen, resolving all functions at once so that a missing one fails in open
 * and not at a later call.
 */
#include "hostkit/library.h"

#include <dlfcn.h>

namespace library {

void* open(const std::string& dir, const char* name, std::string* error) {
  std::string path = (dir.empty() ? std::string(".") : dir) + "/lib" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = dlerror();
  return handle;
}

void* symbol(void* handle, const char* name) { return dlsym(handle, name); }

void close(void* handle) { dlclose(handle); }

}  // namespace library
