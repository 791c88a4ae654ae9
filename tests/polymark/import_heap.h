// The heap the tests' imports run on, as the host runs them: the filter keeps its token
// stream on purpose, and heap blocks count as live for the leak checker.
#pragma once

#include "hostkit/system.h"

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
