// The heap the tests' imports run on, and the one leak they expect: the filter keeps its
// token stream for good, so the token buffers it holds are never freed.
#pragma once

#include <cstddef>

#include "hostkit/system.h"

// Define once per test program.
#define KIT_KEEP_TOKEN_STREAM_BUFFERS \
  extern "C" const char* __lsan_default_suppressions() { return "leak:CmdStream::scan\n"; }

inline int importHeap() {
  static const int index = gsys.addHeap("jmp imports", 64 << 20);
  return index;
}

// Selects the import heap while it lives.
class ImportHeapSelection {
 public:
  ImportHeapSelection() : previous_(gsys.currentHeap) { gsys.useHeap(importHeap()); }
  ~ImportHeapSelection() { gsys.useHeap(previous_); }
  ImportHeapSelection(const ImportHeapSelection&) = delete;
  ImportHeapSelection& operator=(const ImportHeapSelection&) = delete;

 private:
  int previous_;
};
