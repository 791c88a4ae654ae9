// The few file calls FileStream makes, one form per system (hostkit/fileio.cpp on POSIX,
// hostkit/win32/fileio.cpp on Windows): descriptors, reads and writes that go on after an
// interruption, positional reads, and the identity that tells two names of one file apart from two files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fileio {

struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

struct OpenFile {
  int fd = -1;
  FileId id;
  int64_t length = 0;
};

// The identity of the file `name` names, or false when there is none.
bool idOfPath(const char* name, FileId* id);
// Opens `name` for reading (a regular file only) or for writing (made empty, created when
// missing); not inherited by child programs. fd is -1 on failure.
OpenFile openFile(const char* name, bool forWriting);
// open(2) of a path the program was given or found (UTF-8 on Windows, where it reaches the
// wide call); the flags and mode are the system's.
int openPath(const char* name, int flags, int mode);
// Opens `name` for reading whatever it is (a folder opens; reading it fails), or for
// writing (made empty, created when missing, with the default permissions); not inherited
// by child programs, binary on Windows. -1 on failure.
int openToRead(const char* name);
int createToWrite(const char* name);
// The length of an open regular file; false for anything else.
bool regularFileLength(int fd, int64_t* length);
// openFile for reading, of a name resolved beneath the folder `root` in the same step that
// opens it: a name that leads outside (`..`, a link) opens nothing.
OpenFile openFileBeneath(const char* root, const char* name);
// A new file beside the one `name` leads to (links followed), which takes that name only
// when committed: until then readers of the name see the old file, and those that opened the
// old file read it to its end. Two replacements of one name never mix; the last committed wins.
// With a `root`, a name that leads outside it gets none.
struct Replacement {
  int fd = -1;
  FileId id;
  std::string target;  // the path the name leads to, links resolved
  std::string temp;    // the new file, in the target's folder
  // POSIX: the target's folder, held open from the resolution on, and the names in it; the
  // new file is made and renamed there, so nothing re-resolves the path later.
  int folder = -1;
  std::string leaf;
  std::string tempLeaf;
};
Replacement openReplacement(const char* name, const char* root = nullptr);
// Gives the new file the old one's permission bits, closes it and renames it over the target.
// False with the system's error in `error` when that fails; the new file is then left for
// keepPartial. The descriptor is closed either way.
bool commitReplacement(Replacement& replacement, int* error);
// Closes the new file (if still open) and keeps it as TARGET.partial; the target stays as it was. Returns
// that path ("" when even that rename failed and the new file was removed).
std::string keepPartial(Replacement& replacement);

// Bytes read or written (at most `count`), 0 at the end, -1 on an error (errno, or on
// Windows the CRT's errno, tells which).
int64_t readSome(int fd, void* into, size_t count);
int64_t writeSome(int fd, const void* from, size_t count);
// The same as readSome at `offset`; threads may read one descriptor side by side. It may
// move the descriptor's position (it does on Windows), so a reader that reads at places
// reads every byte at its place and never relies on that position.
int64_t readAt(int fd, int64_t offset, void* into, size_t count);
// The system's words for an errno value.
std::string errorText(int error);

// Tests: from now on, writes of this process take at most `left` more bytes in all, then
// fail with `error` (0: writes are as the system does them again).
void failWritesAfter(int64_t left, int error);
void seekTo(int fd, int64_t position);
// See System::isInsideFolder.
bool insideFolder(const char* folder, const char* path);
// False when the close reports an error (some file systems report a failed write only then).
bool closeFile(int fd);

}  // namespace fileio
