// File calls on Windows: CRT descriptors in binary mode, not inherited by child processes,
// with 64-bit seeks; a file's identity is its volume and file index. Names are UTF-8 and
// reach the system through the wide calls (hostkit/win32/names.h).
#include "hostkit/fileio.h"

#include "hostkit/win32/names.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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

// No access asked: only what the name leads to is read, whoever else has the file open.
HANDLE openToInspect(const std::wstring& name, DWORD flags = 0) {
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

bool idOfPath(const char* name, FileId* id) {
  HANDLE handle = openToInspect(winnames::widen(name));
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = idOfHandle(handle, id);
  CloseHandle(handle);
  return known;
}

int openPath(const char* name, int flags, int mode) { return ::_wopen(winnames::widen(name).c_str(), flags, mode); }

namespace {

// Every file is opened sharing delete: a writer's new file may then take the name of a file
// that readers still hold, and they read the old one to its end.
int openShared(const char* name, bool forWriting, DWORD disposition) {
  HANDLE handle = CreateFileW(winnames::widen(name).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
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

int openToRead(const char* name) { return openPath(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT, 0); }

int createToWrite(const char* name) {
  return openPath(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The final path of what the handle is open on: "\\?\C:\folder\file".
bool finalPathOf(HANDLE handle, std::wstring& resolved) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return false;
  resolved.assign(path.data(), length);
  return true;
}

// The final path of what `name` names, links followed. False when nothing is there.
bool finalPath(const std::wstring& name, std::wstring& resolved) {
  HANDLE handle = openToInspect(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = finalPathOf(handle, resolved);
  CloseHandle(handle);
  return known;
}

// Whether a new file could be made under the name: one made to find out goes again at once.
// Where the calls see no link that leads nowhere (Wine's Unix links), the making still
// meets it.
bool nameIsFree(const std::wstring& name) {
  HANDLE made = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (made != INVALID_HANDLE_VALUE) {
    CloseHandle(made);
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS;
}

// Something is there under the name itself, a link that leads nowhere included. A wildcard
// would list other names, so such a name counts as taken.
bool nameIsTaken(const std::wstring& name) {
  if (name.find_first_of(L"*?") != std::wstring::npos) return true;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(name.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return true;
  }
  return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES || !nameIsFree(name);
}

// As on POSIX: a file still to be made resolves through its folder; a name that is there
// but cannot be opened (a dangling link) does not resolve.
bool resolvedPath(const std::wstring& name, std::wstring& resolved) {
  if (finalPath(name, resolved)) return true;
  if (nameIsTaken(name)) return false;
  size_t slash = name.find_last_of(L"\\/");
  std::wstring folder = slash == std::wstring::npos ? L"." : name.substr(0, slash + 1);
  std::wstring last = slash == std::wstring::npos ? name : name.substr(slash + 1);
  if (last.empty() || last == L"." || last == L".." || !finalPath(folder, resolved)) return false;
  if (!isSeparator(resolved.back())) resolved += L'\\';
  resolved += last;
  return true;
}

// Windows file names compare without regard to case.
bool samePrefix(const std::wstring& path, const std::wstring& folder) {
  return path.size() >= folder.size() &&
         CompareStringOrdinal(path.data(), static_cast<int>(folder.size()), folder.data(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

bool beneathPath(const std::wstring& root, const std::wstring& resolved) {
  if (isSeparator(root.back())) return samePrefix(resolved, root);  // a drive's root
  return samePrefix(resolved, root) && (resolved.size() == root.size() || isSeparator(resolved[root.size()]));
}

bool rootHolds(const char* root, const std::wstring& resolved) {
  std::wstring rootPath;
  return finalPath(winnames::widen(root), rootPath) && beneathPath(rootPath, resolved);
}

// Judged on the handle once it is open: what the name led to then is what is read or written.
bool handleBeneath(int fd, const char* root) {
  std::wstring opened;
  return finalPathOf(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), opened) && rootHolds(root, opened);
}

}  // namespace

bool insideFolder(const char* folder, const char* name) {
  // What the name would mean to Windows beyond a path is never inside.
  if (winnames::whyNotPlain(name)) return false;
  std::wstring root, resolved;
  if (!finalPath(winnames::widen(folder), root) || !resolvedPath(winnames::widen(name), resolved)) return false;
  return beneathPath(root, resolved);
}

OpenFile openFileBeneath(const char* root, const char* name) {
  if (winnames::whyNotPlain(name)) return {};
  OpenFile file = openFile(name, false);
  if (file.fd >= 0 && !handleBeneath(file.fd, root)) {
    ::_close(file.fd);
    return {};
  }
  return file;
}

// A resolved path as users write it: without the \\?\ (or \\?\UNC\) the resolution puts first.
static std::wstring asUsersWriteIt(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// Under a root, the path rules of Windows names (drive-relative, \\?\, UNC, streams, reserved
// names) refuse a name before anything is made, and so does a target outside it; the new
// file's handle then shows where it was really made, and one made outside goes again.
Replacement openReplacement(const char* name, const char* root) {
  if (root && winnames::whyNotPlain(name)) return {};
  Replacement replacement;
  std::wstring resolved;
  if (!resolvedPath(winnames::widen(name), resolved) || (root && !rootHolds(root, resolved))) return {};
  std::wstring target = asUsersWriteIt(resolved);
  DWORD old = GetFileAttributesW(target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) return {};
  static std::atomic<unsigned> counter{0};
  std::wstring temp =
      target + L".partial-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
  replacement.target = winnames::narrow(target);
  replacement.temp = winnames::narrow(temp);
  int fd = openShared(replacement.temp.c_str(), true, CREATE_NEW);
  if (fd < 0) return {};
  if (!idOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &replacement.id) ||
      (root && !handleBeneath(fd, root))) {
    ::_close(fd);
    DeleteFileW(temp.c_str());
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
  std::wstring target = winnames::widen(replacement.target.c_str());
  DWORD old = GetFileAttributesW(target.c_str());
  if (MoveFileExW(winnames::widen(replacement.temp.c_str()).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    if (old != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(target.c_str(), old);
    return true;
  }
  if (error) *error = errnoOf(GetLastError());
  return false;
}

std::string keepPartial(Replacement& replacement) {
  if (replacement.fd >= 0) ::_close(replacement.fd);
  replacement.fd = -1;
  std::string partial = replacement.target + ".partial";
  std::wstring temp = winnames::widen(replacement.temp.c_str());
  if (MoveFileExW(temp.c_str(), winnames::widen(partial.c_str()).c_str(), MOVEFILE_REPLACE_EXISTING)) return partial;
  DeleteFileW(temp.c_str());
  return "";
}

void seekTo(int fd, int64_t position) { ::_lseeki64(fd, position, SEEK_SET); }

bool closeFile(int fd) { return ::_close(fd) == 0; }

}  // namespace fileio
