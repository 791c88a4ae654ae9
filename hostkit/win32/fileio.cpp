// File calls on Windows: CRT descriptors in binary mode, not inherited by child processes,
// with 64-bit seeks; a file's identity is its volume and file index.
#include "hostkit/fileio.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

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
  HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

int openToRead(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

int createToWrite(const char* name) {
  return ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool regularFileLength(int fd, int64_t* length) {
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  *length = info.st_size;
  return true;
}

// An offset on a handle opened without overlapped reads makes the read start there; it
// also leaves the handle's position after the bytes read, which is why readers that read
// at places never rely on it. ReadFile counts in DWORD.
int64_t readAt(int fd, int64_t offset, void* into, size_t count) {
  HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (ReadFile(file, into, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

int64_t readSome(int fd, void* into, size_t count) {
  return ::_read(fd, into, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

int64_t writeSome(int fd, const void* from, size_t count) {
  return ::_write(fd, from, static_cast<unsigned>(std::min(count, kMaxTransfer)));
}

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The final path of what `name` names, links followed: "\\?\C:\folder\file". False when
// nothing is there.
bool finalPath(const char* name, std::string& resolved) {
  HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  char path[MAX_PATH * 4];
  DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length == 0 || length >= sizeof path) return false;
  resolved.assign(path, length);
  return true;
}

// As on POSIX: a file still to be made resolves through its folder; a name that is there
// but cannot be opened (a dangling link) does not resolve.
bool resolvedPath(const char* name, std::string& resolved) {
  if (finalPath(name, resolved)) return true;
  if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) return false;
  std::string whole(name);
  size_t slash = whole.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !finalPath(folder.c_str(), resolved)) return false;
  if (!isSeparator(resolved.back())) resolved += '\\';
  resolved += last;
  return true;
}

// Windows file names compare without regard to case.
bool samePrefix(const std::string& path, const std::string& folder) {
  return path.size() >= folder.size() &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.data(), static_cast<int>(folder.size()), folder.data(),
                        static_cast<int>(folder.size())) == CSTR_EQUAL;
}

}  // namespace

bool insideFolder(const char* folder, const char* name) {
  std::string root, resolved;
  if (!finalPath(folder, root) || !resolvedPath(name, resolved)) return false;
  if (isSeparator(root.back())) return samePrefix(resolved, root);  // a drive's root
  return samePrefix(resolved, root) && (resolved.size() == root.size() || isSeparator(resolved[root.size()]));
}

void seekTo(int fd, int64_t position) { ::_lseeki64(fd, position, SEEK_SET); }

bool closeFile(int fd) { return ::_close(fd) == 0; }

}  // namespace fileio
