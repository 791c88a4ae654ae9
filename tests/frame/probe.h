// What the test plug-ins offer the frame tests, through virtual calls only.
#pragma once

#include <windows.h>

class Probe {
 public:
  virtual void print(const char* format, const char* argument) = 0;
  virtual void printLong(int length) = 0;
  virtual void halt(const char* text) = 0;
  virtual void* allocate(int bytes) = 0;
  virtual void* allocateArray(int bytes) = 0;
  virtual void release(void* block) = 0;
  virtual HINSTANCE instance() = 0;
  virtual const char* whoAmI() = 0;
  virtual void* allocateUncleared(int bytes) = 0;
};

struct Counted {
  int fields[64];
};
