// A game's side of an AGE connection in memory: what the game sends is queued in its wire
// format (big-endian ints and floats, strings as a count and bytes); what the server writes
// is collected and decoded in the same format.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/stream.h"

class ScriptStream : public Stream {
 public:
  ScriptStream() {
    setOrderFlag(&bigEndian_);
    setOutput(out_, out_ + sizeof out_);
    setInput(in_, in_);
  }

  ScriptStream& putInt(int value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) queued_.push_back(static_cast<uint8_t>(v >> shift));
    return *this;
  }
  ScriptStream& putFloat(float value) {
    int bits;
    std::memcpy(&bits, &value, 4);
    return putInt(bits);
  }
  ScriptStream& putString(const std::string& text) {
    putInt(static_cast<int>(text.size()));
    queued_.insert(queued_.end(), text.begin(), text.end());
    return *this;
  }
  ScriptStream& putBytes(const std::vector<uint8_t>& bytes) {
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ScriptStream& putInts(std::initializer_list<int> values) {
    for (int v : values) putInt(v);
    return *this;
  }

  int getPending() override {
    if (failed()) return 0;
    return static_cast<int>(inputLeft() + (queued_.size() - taken_));
  }
  void close() override { closed = true; }

  // Everything the server wrote so far, as big-endian ints (a string shows as its count
  // followed by its bytes packed four to an int; use writtenBytes for those).
  std::vector<int> writtenInts() {
    std::vector<uint8_t> bytes = writtenBytes();
    std::vector<int> ints;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
      ints.push_back(static_cast<int>(uint32_t(bytes[i]) << 24 | uint32_t(bytes[i + 1]) << 16 |
                                      uint32_t(bytes[i + 2]) << 8 | uint32_t(bytes[i + 3])));
    return ints;
  }
  std::vector<uint8_t> writtenBytes() {
    flush();
    return written_;
  }
  // Bytes the server has not read yet.
  size_t unread() { return inputLeft() + (queued_.size() - taken_); }

  bool closed = false;

 protected:
  bool refill() override {
    if (taken_ == queued_.size()) return false;
    size_t n = std::min(sizeof in_, queued_.size() - taken_);
    std::memcpy(in_, queued_.data() + taken_, n);
    taken_ += n;
    setInput(in_, in_ + n);
    return true;
  }
  void drainOutput() override {
    written_.insert(written_.end(), outputBegin(), outputBegin() + outputUsed());
    setOutput(out_, out_ + sizeof out_);
  }

 private:
  int32_t bigEndian_ = 1;
  std::vector<uint8_t> queued_;
  size_t taken_ = 0;
  std::vector<uint8_t> written_;
  uint8_t in_[256];
  uint8_t out_[256];
};
