#include "hostkit/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

OpenFile openFile(const char* name, bool forWriting) {
  int fd = forWriting ? ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                      : ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  if (fstat(fd, &info) != 0 || (!forWriting && !S_ISREG(info.st_mode))) {
    ::close(fd);
    return {};
  }
  return {fd, idOf(info), forWriting ? 0 : static_cast<int64_t>(info.st_size)};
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

void seekTo(int fd, int64_t position) { ::lseek(fd, position, SEEK_SET); }

void closeFile(int fd) { ::close(fd); }

}  // namespace fileio
