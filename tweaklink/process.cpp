/*
 * Gives the running program's name by asking the system for the executable's path and cutting off
 * the folder and ending.
 */
#include "tweaklink/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tweaklink::detail {

namespace {

std::string executablePath() {
  char path[4096];
#ifdef _WIN32
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that does not fit comes back cut, with a length equal to the buffer, so that length
  // counts as failure.
  return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  return length > 0 && static_cast<std::size_t>(length) < sizeof path
             ? std::string(path, static_cast<std::size_t>(length))
             : std::string();
#endif
}

}  // namespace

std::string programName() {
  std::string path = executablePath();
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The size test keeps a file named just ".exe" whole.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name.empty() ? "game" : name;
}

}  // namespace tweaklink::detail
