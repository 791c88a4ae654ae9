/*
 * Treats a caller's memory as text bounded by a capacity, without owning it; only stringDup
 * allocates, and that block belongs to its caller.
 */
#include "hostkit/string.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

String::String() = default;

String::String(char* buffer, int capacity) : buffer_(buffer), capacity_(capacity > 0 ? capacity : 0) {}

String::String(const char* text)
    : buffer_(const_cast<char*>(text)), capacity_(text ? static_cast<int>(std::strlen(text)) + 1 : 0) {}

void String::init(const char* text) {
  if (!buffer_ || capacity_ <= 0) return;
  // With a capacity of 4, "hello" is kept as "hel" and the zero. The memmove below allows `text`
  // to overlap the buffer.
  size_t keep = text ? strnlen(text, static_cast<size_t>(capacity_ - 1)) : 0;
  std::memmove(buffer_, text ? text : "", keep);
  buffer_[keep] = 0;
}

int String::length() const { return buffer_ ? static_cast<int>(strnlen(buffer_, static_cast<size_t>(capacity_))) : 0; }

char* StdSystem::stringDup(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(GlobalAlloc(GMEM_FIXED, n));  // callers release it with GlobalFree
  if (copy) std::memcpy(copy, text, n);
  return copy;
}
