// Node trees, values and gadgets are never released by design; while one of these lives,
// the leak checker does not count what is allocated.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define AGE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AGE_LEAK_CHECKER 1
#endif
#endif
#ifdef AGE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

class KeptMemory {
 public:
  // Without the leak checker there is nothing to hold; the test builds the same.
  KeptMemory() {
#ifdef AGE_LEAK_CHECKER
    __lsan_disable();
#endif
  }
  ~KeptMemory() {
#ifdef AGE_LEAK_CHECKER
    __lsan_enable();
#endif
  }
  KeptMemory(const KeptMemory&) = delete;
  KeptMemory& operator=(const KeptMemory&) = delete;
};
