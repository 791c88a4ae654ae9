// What the AGE fuzz programs share: a halt that ends the input instead of the program, the
// window classes withheld (unless AGE_FUZZ_WINDOWS is defined), the nodes of an input
// forgotten before its heap is emptied, and a console that drops its lines.
#pragma once

#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

// Thrown out of the input by a halt: a description error ends the input, it is not a crash.
struct HaltSignal {};

[[noreturn]] inline void throwHalt(const char*, int, const char*) { throw HaltSignal{}; }

// Once per program, before the first input.
inline void prepareAgeFuzzHost() {
  System::setHaltHandler(throwHalt);
#ifndef AGE_FUZZ_WINDOWS
  // The service reads lists and views and drops them, as it does when a window cannot be made.
  for (const char* window : {"AgeWindowNodes", "AgeWindowSections", "AgeWindowPopup"}) modMgr.withhold(window);
#endif
}

// Console lines are formatted as usual and thrown away.
class DiscardStream : public Stream {
 public:
  DiscardStream() { setOutput(buffer_, buffer_ + sizeof buffer_); }

 protected:
  void drainOutput() override { setOutput(buffer_, buffer_ + sizeof buffer_); }

 private:
  uint8_t buffer_[1024];
};

// Each input runs on a heap of its own. After it, the nodes it made are forgotten, so they
// are never found again, and the heap is emptied.
inline uint64_t startInput(int heap) {
  gsys.useHeap(heap);
  return nodeMgr.mark();
}

inline void endInput(int heap, uint64_t nodesBefore) {
  gsys.useHeap(-1);
  nodeMgr.forgetSince(nodesBefore);
  gsys.getHeap(heap)->reset();
}
