// The heap imports run on. Import filters keep their records alive on purpose and allocate
// through their plug-in's operators, which take blocks from the selected heap; the heap
// reserves address space only, so its size costs nothing until blocks are used.
#pragma once

#include <cstddef>

#include "hostkit/system.h"

class ImportHeap {
 public:
  static constexpr size_t kSize = size_t{4} << 30;

  // Selects the process's import heap (made on first use) while this object lives.
  ImportHeap() : previous_(gsys.currentHeap) { gsys.useHeap(index()); }
  ~ImportHeap() { gsys.useHeap(previous_); }
  ImportHeap(const ImportHeap&) = delete;
  ImportHeap& operator=(const ImportHeap&) = delete;

  static int index() {
    static const int heap = gsys.addHeap("import", kSize);
    return heap;
  }
  static HeapStack& heap() { return *gsys.getHeap(index()); }

 private:
  int previous_;
};
