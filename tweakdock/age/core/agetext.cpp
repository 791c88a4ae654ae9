#include "tweakdock/age/core/agetext.h"

#include <windows.h>

#include <cstring>

#include "hostkit/stream.h"

char* ageCopyText(const char* text) {
  if (!text) text = "";
  size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

char* ageReadText(Stream& stream) {
  // The stream's copy lives on the C heap; the module keeps its own.
  char* received = stream.readString();
  char* copy = ageCopyText(received);
  if (received) GlobalFree(received);
  return copy;
}
