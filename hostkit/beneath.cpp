#include "hostkit/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>

namespace fileio {

namespace {

// As many as the kernel follows in one resolution.
constexpr int kMaxLinks = 40;

std::atomic<bool> walkForced{false};
std::atomic<bool> kernelLacksOpenat2{false};

Beneath::Parts split(std::string_view path) {
  Beneath::Parts parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string joined(const Beneath::Parts& parts) {
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
  return path.empty() ? "." : path;
}

// -1 with ENOSYS where the kernel or the C library's headers do not have it.
int openat2Beneath(int folder, const std::string& path, int flags) {
#ifdef SYS_openat2
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how));
#else
  (void)folder, (void)path, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// EXDEV: it leaves the folder, or meets an absolute link, which the walk judges. The rest
// say the call itself is not there (a seccomp filter may answer EPERM), or a rename
// elsewhere made the kernel give up.
bool walkDecides(int error) {
  if (error == ENOSYS || error == E2BIG) kernelLacksOpenat2 = true;
  return error == EXDEV || error == ENOSYS || error == E2BIG || error == EPERM || error == EAGAIN;
}

std::string pathOfDescriptor(int fd) {
  char path[PATH_MAX];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  return n > 0 && n < static_cast<ssize_t>(sizeof path) ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string pathIn(const std::string& folder, const std::string& leaf) {
  return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + leaf;
}

}  // namespace

// The folders from the root down to where the walk is, each held open, and the components
// still to go; a link's components take its place in front of the rest.
class Walk {
 public:
  Walk(const Beneath& beneath, const Beneath::Parts& rel) : beneath_(beneath), left_(rel.begin(), rel.end()) {
    folders_.push_back(::fcntl(beneath.rootFd_, F_DUPFD_CLOEXEC, 0));
  }
  ~Walk() {
    for (int fd : folders_)
      if (fd >= 0) ::close(fd);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  int open(int flags) {
    if (folders_.back() < 0) return -1;
    while (toLastComponent()) {
      if (left_.empty()) return ::openat(top(), ".", flags);  // the name ends in ".."
      int fd = ::openat(top(), left_.front().c_str(), flags | O_NOFOLLOW);
      if (fd >= 0 || errno != ELOOP) return fd;
      if (!followLast()) return -1;
    }
    return -1;
  }

  // The folder the whole name leads to, as an O_PATH descriptor.
  int openFolder() {
    left_.push_back(".");  // the last component is walked like the others
    if (folders_.back() < 0 || !toLastComponent()) return -1;
    int fd = folders_.back();
    folders_.pop_back();
    return fd;
  }

 private:
  const Beneath& beneath_;
  std::vector<int> folders_;
  std::deque<std::string> left_;
  int links_ = 0;

  int top() const { return folders_.back(); }

  // Walks every component but a last one that names something to open.
  bool toLastComponent() {
    while (left_.size() > 1 || (left_.size() == 1 && left_.front() == ".."))
      if (!step()) return false;
    if (left_.size() == 1 && left_.front() == ".") left_.pop_front();
    return true;
  }

  bool step() {
    std::string name = std::move(left_.front());
    left_.pop_front();
    if (name == ".") return true;
    if (name == "..") return climb();
    int fd = ::openat(top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool walked = false;
    if (::fstat(fd, &info) != 0) {
    } else if (S_ISDIR(info.st_mode)) {
      folders_.push_back(fd);
      return true;
    } else if (S_ISLNK(info.st_mode)) {
      walked = follow(fd);
    } else {
      errno = ENOTDIR;
    }
    ::close(fd);
    return walked;
  }

  // ".." never climbs above the root, even to come back down.
  bool climb() {
    if (folders_.size() == 1) {
      errno = EXDEV;
      return false;
    }
    ::close(folders_.back());
    folders_.pop_back();
    return true;
  }

  bool followLast() {
    int fd = ::openat(top(), left_.front().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    left_.pop_front();
    bool walked = follow(fd);
    ::close(fd);
    return walked;
  }

  // The link's own text, read from the descriptor of the link the walk opened.
  bool follow(int link) {
    Beneath::Parts parts;
    bool absolute = false;
    if (++links_ > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    if (!beneath_.linkParts(link, "", parts, absolute)) return false;
    if (absolute)
      while (folders_.size() > 1) climb();
    left_.insert(left_.begin(), parts.begin(), parts.end());
    return true;
  }
};

Beneath::Beneath(const char* root) {
  if (!root || !*root) root = "/";
  rootFd_ = ::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) return;
  std::string real = pathOfDescriptor(rootFd_);
  char resolved[PATH_MAX];
  if (real.empty() && ::realpath(root, resolved)) real = resolved;
  if (real.empty()) {
    ::close(rootFd_);
    rootFd_ = -1;
    return;
  }
  rootSpellings_.push_back(split(real));
  // Names may also spell the root as it was given (through a link to it, say): what follows
  // is resolved from the descriptor opened by that spelling. One that climbs is not compared.
  Parts given;
  if (!absoluteParts(root, given)) return;
  if (given != rootSpellings_.front() && std::find(given.begin(), given.end(), "..") == given.end())
    rootSpellings_.push_back(given);
}

Beneath::~Beneath() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

void Beneath::walkOnly(bool on) { walkForced = on; }

// A relative name is taken from the working folder, whose path has no links.
bool Beneath::absoluteParts(const char* name, Parts& parts) {
  if (!name || !*name) return false;
  std::string absolute = name;
  if (absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    absolute = std::string(cwd) + "/" + absolute;
  }
  parts = split(absolute);
  return true;
}

// The components from the root to `name`: it must begin with a spelling of the root's path.
bool Beneath::fromRoot(const char* name, Parts& rel) const {
  Parts absolute;
  return rootFd_ >= 0 && absoluteParts(name, absolute) && insideRoot(absolute, rel);
}

bool Beneath::insideRoot(const Parts& absolute, Parts& rel) const {
  for (const Parts& root : rootSpellings_) {
    if (absolute.size() < root.size() || !std::equal(root.begin(), root.end(), absolute.begin())) continue;
    rel.assign(absolute.begin() + static_cast<ptrdiff_t>(root.size()), absolute.end());
    return true;
  }
  return false;
}

// What a link says, as components: from the root when it was absolute (and names a place
// beneath it), else from the link's folder. False for an absolute link that leads outside.
bool Beneath::linkParts(int folder, const char* name, Parts& parts, bool& absolute) const {
  char text[PATH_MAX];
  ssize_t n = ::readlinkat(folder, name, text, sizeof text);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof text)) {
    if (n >= 0) errno = ENAMETOOLONG;
    return false;
  }
  std::string_view target(text, static_cast<size_t>(n));
  absolute = target[0] == '/';
  if (!absolute) {
    parts = split(target);
    return true;
  }
  if (insideRoot(split(target), parts)) return true;
  errno = EXDEV;
  return false;
}

int Beneath::openInOneStep(const Parts& rel, int flags) const {
  if (walkForced || kernelLacksOpenat2) {
    errno = ENOSYS;
    return -1;
  }
  return openat2Beneath(rootFd_, joined(rel), flags | O_CLOEXEC);
}

int Beneath::open(const char* name, int flags) const {
  Parts rel;
  if (!fromRoot(name, rel)) {
    errno = EXDEV;
    return -1;
  }
  int fd = openInOneStep(rel, flags);
  if (fd >= 0 || !walkDecides(errno)) return fd;
  return Walk(*this, rel).open(flags | O_CLOEXEC);
}

int Beneath::openFolder(const Parts& rel) const {
  int fd = openInOneStep(rel, O_PATH | O_DIRECTORY);
  if (fd >= 0 || !walkDecides(errno)) return fd;
  return Walk(*this, rel).openFolder();
}

// The last component is looked at in its folder: a link there is read and its text resolved
// again from the root, so the place is always one the root's descriptor leads to.
Beneath::Place Beneath::placeOf(const char* name) const {
  Parts rel;
  if (!fromRoot(name, rel)) return {};
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (rel.empty() || rel.back() == "..") return {};
    std::string leaf = rel.back();
    rel.pop_back();
    int folder = openFolder(rel);
    if (folder < 0) return {};
    struct stat info {};
    bool found = ::fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    // A name still to be made, unless a link led to it: that link points nowhere.
    if (found ? S_ISREG(info.st_mode) : errno == ENOENT && links == 0)
      return {folder, leaf, pathIn(pathOfDescriptor(folder), leaf)};
    Parts target;
    bool absolute = false;
    bool followed = found && S_ISLNK(info.st_mode) && linkParts(folder, leaf.c_str(), target, absolute);
    ::close(folder);
    if (!followed) return {};
    if (absolute) rel.clear();
    rel.insert(rel.end(), target.begin(), target.end());
  }
  return {};
}

}  // namespace fileio
