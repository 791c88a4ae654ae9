// Console lines land in memory while one of these lives.
#pragma once

#include <string>

#include "hostkit/stream.h"
#include "hostkit/system.h"

class ConsoleCapture {
 public:
  ConsoleCapture() : saved_(sysCon) { sysCon = &memory_; }
  ~ConsoleCapture() { sysCon = saved_; }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string text() const {
    auto bytes = memory_.written();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  Stream* saved_;
  MemoryStream memory_;
};
