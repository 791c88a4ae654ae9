// File calls on Windows: CRT descriptors in binary mode, not inherited by child processes,
// with 64-bit seeks; a file's identity is its volume and file index.
#include "hostkit/fileio.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace fileio {

namespace {

// One read or write moves at most this much; the CRT counts in unsigned int.
constexpr size_t kMaxTransfer = size_t{1} << 30;

bool idOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *id = {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
  return true;
}

}  // namespace

bool idOfPath(const char* name, FileId* id) {
  // No access asked: only the identity is read, whoever else has the file open.
  HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = idOfHandle(handle, id);
  CloseHandle(handle);
  return known;
}

OpenFile openFile(const char* name, bool forWriting) {
  int fd = forWriting ? ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE)
                      : ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return {};
  OpenFile file;
  file.fd = fd;
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (!forWriting && (info.st_mode & _S_IFMT) != _S_IFREG) ||
      !idOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &file.id)) {
    ::_close(fd);
    return {};
  }
  file.length = forWriting ? 0 : info.st_size;
  return file;
}

int64_t readSome(int fd, void* into, size_t count) {
  return ::_read(fd, into, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

int64_t writeSome(int fd, const void* from, size_t count) {
  return ::_write(fd, from, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

void seekTo(int fd, int64_t position) { ::_lseeki64(fd, position, SEEK_SET); }

void closeFile(int fd) { ::_close(fd); }

}  // namespace fileio
