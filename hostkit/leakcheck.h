// What the leak checker is told about memory kept on purpose. Without the checker (a build
// without AddressSanitizer) the calls do nothing.
#pragma once

#include <cstddef>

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

namespace leakcheck {

// What a region holds is reachable: the checker scans it as it scans the stacks.
inline void addRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t bytes) {
#ifdef KIT_LEAK_CHECKER
  if (bytes) __lsan_register_root_region(base, bytes);
#endif
}

inline void dropRoot([[maybe_unused]] const void* base, [[maybe_unused]] size_t bytes) {
#ifdef KIT_LEAK_CHECKER
  if (bytes) __lsan_unregister_root_region(base, bytes);
#endif
}

// A block of the C heap that stays allocated for good, whoever points to it.
inline void keep([[maybe_unused]] const void* block) {
#ifdef KIT_LEAK_CHECKER
  __lsan_ignore_object(block);
#endif
}

}  // namespace leakcheck
