// One heap for the imports of a test program, scanned by the leak checker: the filter
// keeps its token stream there on purpose, and what that points to is not a leak.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "hostkit/system.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIT_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_LEAK_CHECKER 1
#endif
#endif
#ifdef KIT_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

inline int importHeap() {
  static const int index = [] {
    constexpr size_t kSize = 64 << 20;
    int i = gsys.addHeap("jmp imports", kSize);
#ifdef KIT_LEAK_CHECKER
    // A fresh heap hands out its first block at its start.
    __lsan_register_root_region(gsys.getHeap(i)->push(16), kSize);
    // The heaps are unmapped when gsys is destroyed, before the checker's own run at
    // exit; this handler, registered later, runs earlier.
    std::atexit([] { __lsan_do_leak_check(); });
#endif
    return i;
  }();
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
