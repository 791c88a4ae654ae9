// File calls on Windows: CRT descriptors in binary mode, not inherited by child processes,
// with 64-bit seeks; a file's identity is its volume and file index.
#include "hostkit/fileio.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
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

namespace {

// Every file is opened sharing delete: a writer's new file may then take the name of a file
// that readers still hold, and they read the old one to its end.
int openShared(const char* name, bool forWriting, DWORD disposition) {
  HANDLE handle = CreateFileA(name, forWriting ? GENERIC_WRITE : GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), (forWriting ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

}  // namespace

OpenFile openFile(const char* name, bool forWriting) {
  int fd = openShared(name, forWriting, forWriting ? CREATE_ALWAYS : OPEN_EXISTING);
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

namespace {

// The tests' write fault: how many more bytes writes may take, and the error after them.
struct WriteFault {
  std::mutex lock;
  int64_t left = 0;
  int error = 0;
};

WriteFault& writeFault() {
  static auto* fault = new WriteFault;
  return *fault;
}

// False (errno set) once the bytes allowed are used up; a write is cut to what is left.
bool faultAllows(size_t& count) {
  WriteFault& fault = writeFault();
  std::lock_guard<std::mutex> hold(fault.lock);
  if (fault.error == 0) return true;
  if (fault.left <= 0) {
    errno = fault.error;
    return false;
  }
  count = std::min<size_t>(count, static_cast<size_t>(fault.left));
  return true;
}

void faultTook(int64_t bytes) {
  WriteFault& fault = writeFault();
  std::lock_guard<std::mutex> hold(fault.lock);
  if (fault.error != 0) fault.left -= bytes;
}

}  // namespace

int64_t writeSome(int fd, const void* from, size_t count) {
  if (!faultAllows(count)) return -1;
  int64_t n = ::_write(fd, from, static_cast<unsigned>(std::min(count, kMaxTransfer)));
  if (n > 0) faultTook(n);
  return n;
}

std::string errorText(int error) { return std::strerror(error); }

void failWritesAfter(int64_t left, int error) {
  WriteFault& fault = writeFault();
  std::lock_guard<std::mutex> hold(fault.lock);
  fault.left = left;
  fault.error = error;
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

// The path rules of Windows names (drive-relative, \\?\, UNC, streams, reserved names) are
// to be checked here, before anything is made, by the rule that refuses them.
Replacement openReplacement(const char* name) {
  Replacement replacement;
  if (!resolvedPath(name, replacement.target)) return {};
  DWORD old = GetFileAttributesA(replacement.target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return {};
  static std::atomic<unsigned> counter{0};
  replacement.temp =
      replacement.target + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  int fd = openShared(replacement.temp.c_str(), true, CREATE_NEW);
  if (fd < 0) return {};
  if (!idOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &replacement.id)) {
    ::_close(fd);
    DeleteFileA(replacement.temp.c_str());
    return {};
  }
  replacement.fd = fd;
  return replacement;
}

namespace {

int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    default: return EIO;
  }
}

}  // namespace

// The old file's attributes go with the name (read-only, hidden); MoveFileEx replaces a file
// that readers hold open, since every file here is opened sharing delete.
bool commitReplacement(Replacement& replacement, int* error) {
  ::_close(replacement.fd);
  replacement.fd = -1;
  DWORD old = GetFileAttributesA(replacement.target.c_str());
  if (MoveFileExA(replacement.temp.c_str(), replacement.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (old != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(replacement.target.c_str(), old);
    return true;
  }
  if (error) *error = errnoOf(GetLastError());
  return false;
}

std::string keepPartial(Replacement& replacement) {
  if (replacement.fd >= 0) ::_close(replacement.fd);
  replacement.fd = -1;
  std::string partial = replacement.target + ".partial";
  if (MoveFileExA(replacement.temp.c_str(), partial.c_str(), MOVEFILE_REPLACE_EXISTING)) return partial;
  DeleteFileA(replacement.temp.c_str());
  return "";
}

void seekTo(int fd, int64_t position) { ::_lseeki64(fd, position, SEEK_SET); }

void closeFile(int fd) { ::_close(fd); }

}  // namespace fileio
