/*
 * Moves typed values through input and output windows of raw pointers that derived streams supply.
 * A read the window can't satisfy falls to takeSlow, which empties the window and asks readLarge
 * for the rest, by default through refill; a write that doesn't fit goes through putSlow and
 * drainOutput. Failure is sticky: later reads give zeros, so a caller can read a whole message and
 * check failed() once at its end.
 */
#include "hostkit/stream.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Swapping for big-endian streams alone relies on a little-endian host: 0x01020304 becomes
// 0x04030201, which lies in memory as 01 02 03 04.
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint16_t swap16(uint16_t v) { return __builtin_bswap16(v); }

// Strings handed to callers come from GlobalAlloc, since callers release them with GlobalFree.
char* emptyCopy() {
  char* text = static_cast<char*>(GlobalAlloc(GMEM_FIXED, 1));
  if (text) text[0] = 0;
  return text;
}

}  // namespace

Stream::Stream() = default;
Stream::~Stream() = default;

bool Stream::fill() {
  if (failed_) return false;
  if (outPos_ != outBegin_) drainOutput();  // the peer may wait for what we wrote
  return refill();
}

bool Stream::takeSlow(uint8_t* into, size_t count) {
  if (failed_) {
    std::memset(into, 0, count);
    return false;
  }
  size_t have = inputLeft();
  if (have) {  // a stream that never had input has no buffer to copy from
    std::memcpy(into, inPos_, have);
    inPos_ += have;
  }
  // With 3 bytes buffered and 4 wanted, the 3 are already copied and readLarge is asked for 1 more
  // at into + 3.
  size_t got = have + readLarge(into + have, count - have);
  if (got < count) {
    std::memset(into, 0, count);  // a value cut short reads as 0, not as half a value
    markFailed();
    return false;
  }
  return true;
}

size_t Stream::readLarge(uint8_t* into, size_t count) {
  size_t got = 0;
  // One refill may bring less than is wanted, so this repeats until the count is met or fill
  // reports the end; the caller sees the end as a short count.
  while (got < count && fill()) {
    size_t n = std::min(count - got, inputLeft());
    std::memcpy(into + got, inPos_, n);
    inPos_ += n;
    got += n;
  }
  return got;
}

void Stream::putSlow(const uint8_t* from, size_t count) {
  if (failed_) return;
  if (count >= directWriteBytes_) {
    // Earlier small writes must leave before the large block, or the bytes would go out in the
    // wrong order. If writeLarge declines, the block is copied through the buffer below.
    if (outPos_ != outBegin_) drainOutput();
    if (failed_ || writeLarge(from, count)) return;
  }
  while (count > 0) {
    size_t room = static_cast<size_t>(outEnd_ - outPos_);
    if (room == 0) {
      drainOutput();
      // A drain that makes no room, as on a stream without an output buffer, ends the write;
      // otherwise this loop would never finish.
      if (failed_ || outEnd_ == outPos_) return;
      continue;
    }
    size_t n = std::min(room, count);
    std::memcpy(outPos_, from, n);
    outPos_ += n;
    from += n;
    count -= n;
  }
}

void Stream::flush() {
  if (outPos_ != outBegin_ && !failed_) drainOutput();
}

uint32_t Stream::take32() {
  uint32_t v;
  take(&v, 4);
  return bigEndian() ? swap32(v) : v;
}

uint16_t Stream::take16() {
  uint16_t v;
  take(&v, 2);
  return bigEndian() ? swap16(v) : v;
}

void Stream::put32(uint32_t v) {
  if (bigEndian()) v = swap32(v);
  put(&v, 4);
}

int Stream::readInt() { return static_cast<int>(take32()); }

uint8_t Stream::readByte() {
  uint8_t v;
  take(&v, 1);
  return v;
}

int16_t Stream::readShort() { return static_cast<int16_t>(take16()); }

float Stream::readFloat() { return std::bit_cast<float>(take32()); }

int Stream::readCount() {
  int count = readInt();
  if (failed_) return 0;
  // The count comes from the stream, so it is checked before it sizes an allocation or a loop:
  // 1048576 passes, 1048577 fails the stream.
  if (count < 0 || count > kMaxStringBytes) {
    markFailed();
    return 0;
  }
  return count;
}

char* Stream::readString() {
  int count = readCount();
  char* text = static_cast<char*>(GlobalAlloc(GMEM_FIXED, static_cast<size_t>(count) + 1));
  if (!text) return nullptr;
  // A refused count arrives here as 0 and gives an empty text; this branch handles a text that was
  // cut short.
  if (!take(text, static_cast<size_t>(count))) {
    GlobalFree(text);
    return emptyCopy();
  }
  text[count] = 0;
  return text;
}

void Stream::readStringInto(String& into) {
  int count = readCount();
  char* buffer = into.buffer();
  // One byte is kept for the terminating zero: a count of 10 with a capacity of 8 stores 7 bytes,
  // and the loop below consumes the other 3 so that the next read starts at the next value.
  int keep = buffer ? std::min(count, into.capacity() - 1) : 0;
  if (keep > 0) take(buffer, static_cast<size_t>(keep));
  for (int rest = count - keep; rest > 0;) {
    uint8_t sink[256];
    int n = std::min(rest, static_cast<int>(sizeof sink));
    take(sink, static_cast<size_t>(n));
    rest -= n;
  }
  if (buffer && into.capacity() > 0) buffer[failed_ ? 0 : std::max(keep, 0)] = 0;
}

void Stream::writeInt(int value) { put32(static_cast<uint32_t>(value)); }

void Stream::writeFloat(float value) { put32(std::bit_cast<uint32_t>(value)); }

void Stream::writeShort(int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  if (bigEndian()) v = swap16(v);
  put(&v, 2);
}

void Stream::writeByte(uint8_t value) { put(&value, 1); }

void Stream::writeString(const String& text) {
  int length = text.length();
  writeInt(length);
  put(text.text(), static_cast<size_t>(length));
}

void Stream::readBytes(void* into, int count) {
  if (count > 0) take(into, static_cast<size_t>(count));
}

void Stream::writeBytes(const void* from, int count) {
  if (count > 0) put(from, static_cast<size_t>(count));
}

int Stream::getPending() { return static_cast<int>(inputLeft()); }
void Stream::close() { flush(); }
int Stream::getPosition() { return 0; }
void Stream::setPosition(int) {}
int Stream::getLength() { return 0; }

void Stream::print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so for 1500 characters only the
  // 1023 that fit are written.
  if (n > 0) writeBytes(text, std::min(n, static_cast<int>(sizeof text) - 1));
}
