/*
 * Implements the host's heaps, fatal stop, and file and folder helpers. Adding a heap only
 * reserves address space; pushes then commit it in steps and register the same bytes with the leak
 * checker. The System object behind gsys is built during static initialisation and holds the heap
 * list and the cached host name. The folder helpers join std::filesystem paths and hand the result
 * to copyOut, which decides whether it fits the caller's buffer.
 */
#include "hostkit/system.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "hostkit/pages.h"
#include "hostkit/fileio.h"
#include "hostkit/leakcheck.h"
#include "hostkit/stream.h"
#ifdef _WIN32
#include "hostkit/win32/names.h"
#endif

namespace {
ConsoleStream console;

// Heap blocks are kept on purpose, so what they point to is reachable: the leak checker
// scans the used part of every heap. The region grows in steps to keep pushes cheap.
constexpr size_t kRootStep = 1 << 20;

// `oldBytes` is the size registered last; the destructor passes 0 as `newBytes` so that no bytes
// stay rooted.
void setRootRegion(const uint8_t* base, size_t oldBytes, size_t newBytes) {
  leakcheck::dropRoot(base, oldBytes);
  leakcheck::addRoot(base, newBytes);
}
}  // namespace

// Never destroyed: heap blocks stay valid until the process is gone, leak check included.
alignas(System) static unsigned char systemStorage[sizeof(System)];
System& gsys = *new (systemStorage) System;
Stream* sysCon = &console;

HeapStack::HeapStack(const char* name, size_t size) : name_(name ? name : ""), size_(size) {
  base_ = size ? static_cast<uint8_t*>(pages::reserve(size)) : nullptr;
  // A failed reservation becomes a heap of size zero, on which every push returns null.
  if (!base_) size_ = 0;
}

HeapStack::~HeapStack() {
  // The root goes before the pages do, or the leak checker could scan released memory.
  setRootRegion(base_, rootedBytes_, 0);
  if (base_) pages::release(base_, size_);
}

void* HeapStack::push(int size) {
  if (size < 0 || !base_) return nullptr;
  // Rounds up to a multiple of 16, which keeps every block aligned: 20 becomes 32. A size of 0
  // stays 0, so the next push returns the same address.
  size_t rounded = (static_cast<size_t>(size) + 15) & ~size_t{15};
  // Compared with the room left rather than as a sum; `used_` never exceeds `size_`, so the
  // subtraction cannot wrap.
  if (rounded > size_ - used_) return nullptr;
  size_t end = used_ + rounded;
  // The memory under the blocks is committed and rooted in the same steps.
  if (end > rootedBytes_) {
    // The end rounded up to a whole step, capped at the heap's size: an end of 1048592 gives
    // 2097152. Nothing is recorded until the commit succeeds, so a failed push leaves the heap as
    // it was.
    size_t rooted = std::min(size_, (end + kRootStep - 1) / kRootStep * kRootStep);
    if (!pages::commit(base_ + rootedBytes_, rooted - rootedBytes_)) return nullptr;
    setRootRegion(base_, rootedBytes_, rooted);
    rootedBytes_ = rooted;
  }
  void* block = base_ + used_;
  used_ = end;
  return block;
}

bool HeapStack::contains(const void* p) const {
  auto* b = static_cast<const uint8_t*>(p);
  // Tests the whole reserved range, so an address above the last block counts too.
  return base_ && b >= base_ && b < base_ + size_;
}

System::System() = default;
System::~System() = default;

int System::addHeap(const char* name, size_t size) {
  // Held by pointer, so a HeapStack stays at its address when the vector grows.
  heaps_.push_back(std::make_unique<HeapStack>(name, size));
  return static_cast<int>(heaps_.size()) - 1;
}

HeapStack* System::getHeap(int index) {
  if (index < 0 || index >= static_cast<int>(heaps_.size())) return nullptr;
  return heaps_[static_cast<size_t>(index)].get();
}

bool System::inAnyHeap(const void* p) const {
  for (const auto& heap : heaps_)
    if (heap->contains(p)) return true;
  return false;
}

namespace {
System::HaltHandler haltHandler = nullptr;
}

// Returning the previous handler lets a caller put it back afterwards.
System::HaltHandler System::setHaltHandler(HaltHandler handler) { return std::exchange(haltHandler, handler); }

void System::halt(const char* path, int line, const char* text) {
  if (haltHandler) haltHandler(path, line, text);
  std::fprintf(stderr, "halt: %s(%d): %s\n", path ? path : "", line, text ? text : "");
  std::fflush(stderr);
  if (sysCon) {
    sysCon->print("halt: %s(%d): %s\n", path ? path : "", line, text ? text : "");
    sysCon->flush();
  }
  std::fflush(stdout);
  // _Exit runs no destructors or atexit handlers and need not flush stdio, hence the explicit
  // flushes above.
  std::_Exit(3);
}

RandomAccessStream* System::openFile(const char* name, bool, bool) { return FileStream::open(name, false); }

RandomAccessStream* System::createFile(const char* name, bool) { return FileStream::open(name, true); }

bool System::isInsideFolder(const char* folder, const char* path) {
  return folder && path && fileio::insideFolder(folder, path);
}

const char* System::getHostName() {
  // Asked for once and kept, so the returned pointer stays good for later callers.
  if (hostName_.empty()) hostName_ = pages::hostName();
  return hostName_.c_str();
}

namespace {

bool copyOut(const std::string& text, char* into, size_t size) {
  if (!into || size == 0) return false;
  into[0] = '\0';
  // Needs room for the terminating zero: three characters take a size of 4. A text that does not
  // fit is refused whole, not cut.
  if (text.empty() || text.size() >= size) return false;
  text.copy(into, text.size());
  into[text.size()] = '\0';
  return true;
}

namespace fs = std::filesystem;

// Paths are UTF-8 inside; on Windows a narrow path would be read in the ANSI code page.
#ifdef _WIN32
fs::path pathOf(const char* text) { return fs::path(winnames::widen(text)); }
std::string textOf(const fs::path& path) { return winnames::narrow(path.wstring()); }
#else
fs::path pathOf(const char* text) { return fs::path(text); }
std::string textOf(const fs::path& path) { return path.string(); }
#endif

}  // namespace

bool System::userDataFolder(const char* app, char* into, size_t size) {
  fs::path base;
#ifdef _WIN32
  // Read as wide text, so the folder name never passes through the ANSI code page.
  if (const wchar_t* roaming = _wgetenv(L"APPDATA"); roaming && *roaming) base = roaming;
#else
  // The XDG base directory rules: a relative XDG_DATA_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  }
#endif
  if (base.empty()) return copyOut("", into, size);
  return copyOut(textOf(base / pathOf(app ? app : "")), into, size);
}

bool System::pathIn(const char* folder, const char* name, char* into, size_t size) {
  return copyOut(textOf(pathOf(folder ? folder : "") / pathOf(name ? name : "")), into, size);
}

bool System::makeFolder(const char* path) {
  std::error_code error;
  if (!path || !*path) return false;
  fs::create_directories(pathOf(path), error);
  // The folder's presence decides, not the result of the creation, which also reports false when
  // the folder was already there.
  return fs::is_directory(pathOf(path), error);
}
