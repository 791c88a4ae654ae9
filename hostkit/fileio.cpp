#include "hostkit/fileio.h"

#include "hostkit/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fileio {

namespace {

// The tests' write fault: how many more bytes writes may take, and the error after them.
class WriteFault {
 public:
  void set(int64_t left, int error) {
    std::lock_guard<std::mutex> hold(lock_);
    left_ = left;
    error_ = error;
  }
  // False (errno set) once the bytes allowed are used up; a write is cut to what is left.
  bool allows(size_t& count) {
    std::lock_guard<std::mutex> hold(lock_);
    if (error_ == 0) return true;
    if (left_ <= 0) {
      errno = error_;
      return false;
    }
    if (static_cast<int64_t>(count) > left_) count = static_cast<size_t>(left_);
    return true;
  }
  void took(int64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (error_ != 0) left_ -= bytes;
  }

 private:
  std::mutex lock_;
  int64_t left_ = 0;
  int error_ = 0;
};

WriteFault& writeFault() {
  static auto* fault = new WriteFault;
  return *fault;
}

FileId idOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
bool resolvedPath(const char* name, std::string& resolved);
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool idOfPath(const char* name, FileId* id) {
  struct stat info {};
  // stat follows links, so the id is the target's; on failure *id stays untouched.
  if (::stat(name, &info) != 0) return false;
  *id = idOf(info);
  return true;
}

int openPath(const char* name, int flags, int mode) { return ::open(name, flags, mode); }

// Kept only when it is a regular file; emptied only once that is known.
OpenFile keptIfRegular(int fd, bool forWriting) {
  if (fd < 0) return {};
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (forWriting && ::ftruncate(fd, 0) != 0) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return {};
  }
  return {fd, idOf(info), forWriting ? 0 : static_cast<int64_t>(info.st_size)};
}

// Opened without waiting: a FIFO or a device would hold the only thread until its other end came.
constexpr int kOpenFlags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

OpenFile openFile(const char* name, bool forWriting) {
  const int flags = (forWriting ? O_WRONLY | O_CREAT : O_RDONLY) | kOpenFlags;
  return keptIfRegular(::open(name, flags, 0644), forWriting);
}

OpenFile openFileBeneath(const char* root, const char* name) {
  return keptIfRegular(Beneath(root).open(name, O_RDONLY | kOpenFlags), false);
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
  // Retries only when a signal interrupted the call. The result may be less than count; 0 means
  // the end of the file.
  do n = ::read(fd, into, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t writeSome(int fd, const void* from, size_t count) {
  if (!writeFault().allows(count)) return -1;
  ssize_t n;
  do n = ::write(fd, from, count);
  while (n < 0 && errno == EINTR);
  if (n > 0) writeFault().took(n);
  return n;
}

std::string errorText(int error) { return std::strerror(error); }

void failWritesAfter(int64_t left, int error) { writeFault().set(left, error); }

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
  std::string folder = folderOf(whole);
  std::string last = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (last.empty() || last == "." || last == ".." || !::realpath(folder.c_str(), path)) return false;
  resolved = std::string(path) + (std::strcmp(path, "/") == 0 ? "" : "/") + last;
  return true;
}

}  // namespace

namespace {

// A name of its own beside the target, so writers of one file at once never share one.
std::string tempNameFor(const std::string& leaf) {
  static std::atomic<unsigned> counter{0};
  return leaf + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

void closeFolder(Replacement& replacement) {
  if (replacement.folder >= 0) ::close(replacement.folder);
  replacement.folder = -1;
}

}  // namespace

// Without a root the name is resolved from "/" the same way: one piece of code finds the
// folder, and the new file is made and renamed in it by descriptor.
Replacement openReplacement(const char* name, const char* root) {
  Beneath::Place place = Beneath(root ? root : "/").placeOf(name);
  if (place.folder < 0) return {};
  Replacement replacement;
  replacement.folder = place.folder;
  replacement.leaf = place.leaf;
  replacement.target = place.path;
  replacement.tempLeaf = tempNameFor(place.leaf);
  replacement.temp = replacement.target.substr(0, replacement.target.size() - place.leaf.size()) + replacement.tempLeaf;
  int fd =
      ::openat(place.folder, replacement.tempLeaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0) {
      ::close(fd);
      ::unlinkat(place.folder, replacement.tempLeaf.c_str(), 0);
    }
    closeFolder(replacement);
    return {};
  }
  replacement.fd = fd;
  replacement.id = idOf(info);
  return replacement;
}

// The old file is looked at without following: a link put there since is replaced, never written through.
bool commitReplacement(Replacement& replacement, int* error) {
  struct stat old {};
  if (::fstatat(replacement.folder, replacement.leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    ::fchmod(replacement.fd, old.st_mode & 07777);
  ::close(replacement.fd);
  replacement.fd = -1;
  bool renamed =
      ::renameat(replacement.folder, replacement.tempLeaf.c_str(), replacement.folder, replacement.leaf.c_str()) == 0;
  if (!renamed && error) *error = errno;
  if (renamed) closeFolder(replacement);
  return renamed;
}

std::string keepPartial(Replacement& replacement) {
  if (replacement.fd >= 0) ::close(replacement.fd);
  replacement.fd = -1;
  if (replacement.folder < 0) return "";
  std::string partial = replacement.target + ".partial";
  const std::string partialLeaf = replacement.leaf + ".partial";
  bool kept =
      ::renameat(replacement.folder, replacement.tempLeaf.c_str(), replacement.folder, partialLeaf.c_str()) == 0;
  if (!kept) ::unlinkat(replacement.folder, replacement.tempLeaf.c_str(), 0);
  closeFolder(replacement);
  return kept ? partial : "";
}

bool insideFolder(const char* folder, const char* name) {
  char root[PATH_MAX];
  std::string resolved;
  if (!::realpath(folder, root) || !resolvedPath(name, resolved)) return false;
  size_t length = std::strlen(root);
  if (length > 0 && root[length - 1] == '/') return true;  // the root folder itself
  // The character after the prefix must be a slash, or "/database" would pass as inside "/data".
  // The folder itself counts as inside.
  return resolved.compare(0, length, root) == 0 && (resolved.size() == length || resolved[length] == '/');
}

void seekTo(int fd, int64_t position) { ::lseek(fd, position, SEEK_SET); }

bool closeFile(int fd) { return ::close(fd) == 0; }

}  // namespace fileio
