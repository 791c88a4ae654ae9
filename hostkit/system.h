// The host's system object: heaps, files, the fatal stop, the host name; and the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Stream;
class RandomAccessStream;
class UIWindow;

// A stack of memory that hands out blocks and never takes one back alone.
class HeapStack {
 public:
  HeapStack(const char* name, size_t size);
  ~HeapStack();
  HeapStack(const HeapStack&) = delete;
  HeapStack& operator=(const HeapStack&) = delete;

  // `size` bytes off the top, 16-byte aligned, or null when the heap cannot supply them.
  void* push(int size);
  // Drops every block at once.
  void reset() { used_ = 0; }

  const char* getName() const { return name_.c_str(); }
  size_t getSize() const { return size_; }
  size_t getUsed() const { return used_; }
  bool contains(const void* p) const;

 private:
  std::string name_;
  uint8_t* base_;
  size_t size_;
  size_t used_ = 0;
  size_t rootedBytes_ = 0;
};

class System {
 public:
  System();
  ~System();

  // Index of the selected heap; negative when none is selected.
  int currentHeap = -1;

  int addHeap(const char* name, size_t size);
  HeapStack* getHeap(int index);
  int getHeapCount() const { return static_cast<int>(heaps_.size()); }
  void useHeap(int index) { currentHeap = index; }
  // True when `p` lies in one of the heaps.
  bool inAnyHeap(const void* p) const;

  // Writes "halt: PATH(LINE): TEXT" to standard error and the console; exits with status 3.
  // A halt handler, when set, is called first: it may leave by an exception or a jump (a
  // fuzz program ends the input, a test records the stop); when it returns, halt goes on.
  [[noreturn]] static void halt(const char* path, int line, const char* text);
  using HaltHandler = void (*)(const char* path, int line, const char* text);
  // Sets the handler (null: none) and returns the one set before.
  static HaltHandler setHaltHandler(HaltHandler handler);

  // Existing file for reading; `binary` and `mustExist` are accepted as the host takes them.
  RandomAccessStream* openFile(const char* name, bool text, bool mustExist);
  // Creates or empties a file for writing.
  RandomAccessStream* createFile(const char* name, bool text);
  // Whether `path` (a file, or one still to be made in a folder that exists) lies inside
  // `folder` once `..` and links are resolved. False when either cannot be resolved, and for
  // a dangling link, which a create would follow wherever it points.
  static bool isInsideFolder(const char* folder, const char* path);

  const char* getHostName();

  // Where the application `app` keeps its user's files: %APPDATA%\app on Windows,
  // $XDG_DATA_HOME/app (when that is an absolute path) or ~/.local/share/app elsewhere.
  // Paths are written into the caller's buffer, since plug-ins allocate apart from the
  // library; false (an empty text) when the environment names no place or it does not fit.
  static bool userDataFolder(const char* app, char* into, size_t size);
  // `name` inside `folder`, with the system's separator; false when it does not fit.
  static bool pathIn(const char* folder, const char* name, char* into, size_t size);
  // Creates the folder and those above it that are missing; true when it is there after.
  static bool makeFolder(const char* path);

  // A scrolling text pane filling the window's free client area; from then on every
  // console print also appears there (sysCon becomes a tee). Defined with the toolkit.
  Stream* createDebugStream(UIWindow* window);

 private:
  std::vector<std::unique_ptr<HeapStack>> heaps_;
  std::string hostName_;
};

// For `new (uncleared) T[n]` in a plug-in: a heap block that is not cleared first, for
// a buffer its caller fills whole at once (the target of a read that zero-fills what it
// cannot read). Only the plug-ins' allocation unit defines these operators.
struct Uncleared {
  explicit Uncleared() = default;
};
inline constexpr Uncleared uncleared{};
void* operator new[](size_t bytes, Uncleared);
void operator delete[](void* p, Uncleared) noexcept;

extern System& gsys;
// The console; null when the host runs without one.
extern Stream* sysCon;
