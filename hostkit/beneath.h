// Names resolved beneath a folder on POSIX: every open starts from the folder's descriptor and
// resolves the whole name, links included, in the same step that opens it, so a link swapped
// between a check and the open can never lead outside. Links that stay inside are followed
// (an absolute one when it names the folder by its path), links that leave are refused.
// openat2 with RESOLVE_BENEATH does it where the kernel has it; elsewhere, and for absolute
// links inside, a walk one component at a time reads each link itself.
#pragma once

#include <string>
#include <vector>

namespace fileio {

class Beneath {
 public:
  // `root` "/" keeps to nothing but still resolves every name from one descriptor.
  explicit Beneath(const char* root);
  ~Beneath();
  Beneath(const Beneath&) = delete;
  Beneath& operator=(const Beneath&) = delete;

  // open(2) of `name` (absolute, or relative to the working folder) with `flags` (no O_CREAT);
  // -1 with errno set when it fails or leads outside (EXDEV).
  int open(const char* name, int flags) const;

  // Where a file written under `name` goes: the folder it lies in and its name there, the
  // links of the name followed (the last one too). A name that is missing is a file to make
  // in its folder; one that leads to something other than a regular file, or a link that
  // leads nowhere (making the file would follow it), has no place (folder -1).
  struct Place {
    int folder = -1;  // owned by the caller: an O_PATH descriptor
    std::string leaf;
    std::string path;  // for console lines: the folder's path and the leaf
  };
  Place placeOf(const char* name) const;

  // Tests: resolve by the walk even where the kernel resolves beneath in one call.
  static void walkOnly(bool on);

  using Parts = std::vector<std::string>;

 private:
  int rootFd_ = -1;
  std::vector<Parts> rootSpellings_;  // its real path first

  static bool absoluteParts(const char* name, Parts& parts);
  bool fromRoot(const char* name, Parts& rel) const;
  bool insideRoot(const Parts& absolute, Parts& rel) const;
  int openFolder(const Parts& rel) const;
  int openInOneStep(const Parts& rel, int flags) const;
  bool linkParts(int folder, const char* name, Parts& parts, bool& absolute) const;
  friend class Walk;
};

}  // namespace fileio
