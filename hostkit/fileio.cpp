#include "hostkit/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fileio {

namespace {
FileId idOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
}  // namespace

bool idOfPath(const char* name, FileId* id) {
  struct stat info {};
  if (::stat(name, &info) != 0) return false;
  *id = idOf(info);
  return true;
}

int openPath(const char* name, int flags, int mode) { return ::open(name, flags, mode); }

OpenFile openFile(const char* name, bool forWriting) {
  int fd =
      forWriting ? ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  if (fstat(fd, &info) != 0 || (!forWriting && !S_ISREG(info.st_mode))) {
    ::close(fd);
    return {};
  }
  return {fd, idOf(info), forWriting ? 0 : static_cast<int64_t>(info.st_size)};
}

int openToRead(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }

int createToWrite(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

bool regularFileLength(int fd, int64_t* length) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *length = static_cast<int64_t>(info.st_size);
  return true;
}

int64_t readAt(int fd, int64_t offset, void* into, size_t count) {
  ssize_t n;
  do n = ::pread(fd, into, count, static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t readSome(int fd, void* into, size_t count) {
  ssize_t n;
  do n = ::read(fd, into, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t writeSome(int fd, const void* from, size_t count) {
  ssize_t n;
  do n = ::write(fd, from, count);
  while (n < 0 && errno == EINTR);
  return n;
}

namespace {

// The path with `..` and links resolved; for a file still to be made, its folder resolved.
// False for what cannot be resolved, and for a dangling link.
bool resolvedPath(const char* name, std::string& resolved) {
  char path[PATH_MAX];
  if (::realpath(name, path)) {
    resolved = path;
    return true;
  }
  struct stat link {};
  if (errno != ENOENT || ::lstat(name, &link) == 0) return false;
  std::string whole(name);
  size_t slash = whole.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !::realpath(folder.c_str(), path)) return false;
  resolved = std::string(path) + (std::strcmp(path, "/") == 0 ? "" : "/") + last;
  return true;
}

}  // namespace

bool insideFolder(const char* folder, const char* name) {
  char root[PATH_MAX];
  std::string resolved;
  if (!::realpath(folder, root) || !resolvedPath(name, resolved)) return false;
  size_t length = std::strlen(root);
  if (length > 0 && root[length - 1] == '/') return true;  // the root folder itself
  return resolved.compare(0, length, root) == 0 && (resolved.size() == length || resolved[length] == '/');
}

void seekTo(int fd, int64_t position) { ::lseek(fd, position, SEEK_SET); }

bool closeFile(int fd) { return ::close(fd) == 0; }

}  // namespace fileio
