// Byte streams with typed values. Every stream carries a byte order; typed reads and
// writes go through an inline buffer, so a typed value costs no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "hostkit/fileio.h"
#include "hostkit/printf_format.h"
#include "hostkit/string.h"

class Stream {
 public:
  Stream();
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  virtual int readInt();
  virtual uint8_t readByte();
  virtual int16_t readShort();
  virtual float readFloat();
  // A new NUL-terminated copy on the C heap (release with GlobalFree); "" copy on failure.
  virtual char* readString();
  // Keeps what fits `into`'s capacity with a terminating zero and consumes the rest.
  virtual void readStringInto(String& into);
  virtual void writeInt(int value);
  virtual void writeFloat(float value);
  virtual void writeString(const String& text);
  virtual void readBytes(void* into, int count);
  virtual void writeBytes(const void* from, int count);
  // Bytes readable without blocking.
  virtual int getPending();
  virtual void close();
  virtual int getPosition();
  virtual void setPosition(int position);
  virtual int getLength();

  void print(const char* format, ...) KIT_PRINTF_FORMAT(2, 3);
  void writeShort(int16_t value);
  void writeByte(uint8_t value);
  void flush();

  // Set by a read past the end, a broken peer or a bad string count; later reads give 0.
  bool failed() const { return failed_; }
  bool bigEndian() const { return *orderFlag_ == 1; }

  // Next byte of input without marking failure at the end: -1 there. For tokenizers.
  int nextChar() {
    if (inPos_ == inEnd_ && !fill()) return -1;
    return *inPos_++;
  }
  // The input buffered now, refilled first when it is empty; empty at the end. A tokenizer
  // scans it in place and then says how much it took with skipInput.
  std::span<const uint8_t> bufferedInput() {
    if (inPos_ == inEnd_ && !fill()) return {};
    return {inPos_, inEnd_};
  }
  void skipInput(size_t count) { inPos_ += count; }

  static constexpr int kMaxStringBytes = 1 << 20;

 protected:
  // Derived streams hand their buffered input to the base through these.
  void setInput(const uint8_t* begin, const uint8_t* end) {
    inPos_ = begin;
    inEnd_ = end;
  }
  size_t inputLeft() const { return static_cast<size_t>(inEnd_ - inPos_); }
  const uint8_t* inputPos() const { return inPos_; }
  void setOutput(uint8_t* begin, uint8_t* end) {
    outPos_ = begin;
    outBegin_ = begin;
    outEnd_ = end;
  }
  uint8_t* outputBegin() const { return outBegin_; }
  size_t outputUsed() const { return static_cast<size_t>(outPos_ - outBegin_); }
  void markFailed() {
    failed_ = true;
    inPos_ = inEnd_;
  }
  // The byte order comes from this flag: 1 is big-endian. TcpStream points it at its field.
  void setOrderFlag(const int32_t* flag) { orderFlag_ = flag; }

  // Refills the input buffer; false at the end (nothing read). Never called while failed.
  virtual bool refill() { return false; }
  // Sends what is in the output buffer and empties it.
  virtual void drainOutput() { outPos_ = outBegin_; }
  // Reads and writes of at least this many bytes skip the buffer where the stream can.
  static constexpr size_t kDirectBytes = 16 * 1024;
  // A stream that gathers larger writes into its buffer raises the threshold for writes.
  void setDirectWriteBytes(size_t count) { directWriteBytes_ = count; }
  // Reads what the buffer does not hold; default goes through refill.
  virtual size_t readLarge(uint8_t* into, size_t count);
  // Writes a large block past the buffer (already drained); false: the stream cannot.
  virtual bool writeLarge(const uint8_t* from, size_t count) { return false; }

 private:
  bool fill();
  bool take(void* into, size_t count) {
    if (inputLeft() >= count) {
      std::memcpy(into, inPos_, count);
      inPos_ += count;
      return true;
    }
    return takeSlow(static_cast<uint8_t*>(into), count);
  }
  bool takeSlow(uint8_t* into, size_t count);
  void put(const void* from, size_t count) {
    if (count < directWriteBytes_ && static_cast<size_t>(outEnd_ - outPos_) >= count) {
      std::memcpy(outPos_, from, count);
      outPos_ += count;
      return;
    }
    putSlow(static_cast<const uint8_t*>(from), count);
  }
  void putSlow(const uint8_t* from, size_t count);
  uint32_t take32();
  uint16_t take16();
  void put32(uint32_t value);
  int readCount();

  const uint8_t* inPos_ = nullptr;
  const uint8_t* inEnd_ = nullptr;
  uint8_t* outPos_ = nullptr;
  uint8_t* outBegin_ = nullptr;
  uint8_t* outEnd_ = nullptr;
  int32_t littleEndian_ = 0;
  const int32_t* orderFlag_ = &littleEndian_;
  size_t directWriteBytes_ = kDirectBytes;
  bool failed_ = false;
};

// A stream with a position: files and memory.
class RandomAccessStream : public Stream {
 public:
  int getPosition() override;
  void setPosition(int position) override;
  int getLength() override;
  int getPending() override;

 protected:
  // Where the first byte of the current input or output buffer sits in the stream.
  int64_t bufferStart_ = 0;
  const uint8_t* inputBase_ = nullptr;
  int64_t length_ = 0;
  bool writing_ = false;
  virtual void seekTo(int64_t position) = 0;
};

// A stream over bytes in memory; reads only, or writes into a growing block.
class MemoryStream : public RandomAccessStream {
 public:
  explicit MemoryStream(std::span<const uint8_t> bytes);
  MemoryStream();  // empty, for writing
  std::span<const uint8_t> written() const;

 protected:
  void seekTo(int64_t position) override;
  void drainOutput() override;

 private:
  std::span<const uint8_t> bytes_;
  std::vector<uint8_t> grown_;
  uint8_t scratch_[4096];
};

// A buffered file, opened through System::openFile or System::createFile. A file opened for
// writing gathers what it is given into a large buffer and writes it out when that is full,
// on close, on a seek, before its length is reported, and when the same file is opened or read
// through another FileStream of the same thread, which so sees every byte written before.
//
// A stream made by openReplacing writes a new file beside the one the name leads to; only
// replaceTarget gives it the name. Closed any other way, it leaves the old file as it was and
// its own bytes in NAME.partial.
class FileStream : public RandomAccessStream {
 public:
  static FileStream* open(const char* name, bool forWriting);
  // With a `root`, the name is resolved beneath that folder in the step that opens it; one
  // that leads outside opens nothing.
  static FileStream* openReplacing(const char* name, const char* root = nullptr);
  static FileStream* openBeneath(const char* root, const char* name);
  ~FileStream() override;
  void close() override;
  int getLength() override;

  bool isOpen() const { return fd_ >= 0; }
  // The system's error of the first write that failed or wrote short (errno), 0 when none did.
  int writeError() const { return writeError_; }
  // Writes out what is gathered and, when every write succeeded, puts the new file in the
  // old one's place; the stream is closed either way. False when it did not happen:
  // writeError() or the rename's error tells why, partialPath() where the bytes are.
  bool replaceTarget();
  // Where the bytes of a replacement that did not happen are ("" when nowhere).
  const char* partialPath() const { return partial_.c_str(); }
  // The path the name led to, links resolved (a replacing stream's target).
  const char* targetPath() const { return replacement_.target.c_str(); }

  // Writes what every file this thread opened for writing has gathered; the host's loop
  // calls it before it waits, so no file stays behind what its writer was given while the
  // host sleeps.
  static void flushAll();

 protected:
  bool refill() override;
  void drainOutput() override;
  size_t readLarge(uint8_t* into, size_t count) override;
  bool writeLarge(const uint8_t* from, size_t count) override;
  void seekTo(int64_t position) override;

 private:
  FileStream(const fileio::OpenFile& file, bool forWriting);
  void writeAll(const uint8_t* from, size_t count);
  void closeDescriptor();
  int fd_;
  int writeError_ = 0;
  fileio::Replacement replacement_;  // fd -1 unless this stream writes a replacement
  std::string partial_;
  fileio::FileId file_;
  size_t bufferSize_;
  uint8_t* buffer_;
  static constexpr size_t kReadBufferSize = 64 * 1024;
  static constexpr size_t kWriteBufferSize = 1024 * 1024;
};

// Standard output, line by line: what is printed is gathered until a line ends and then
// written in one call, so a line printed in pieces (a unit's prefix, then its text) still
// reaches a terminal whole, at once and in order. flush() writes a line not ended yet.
class ConsoleStream : public Stream {
 public:
  ConsoleStream();
  ~ConsoleStream() override;
  void writeBytes(const void* from, int count) override;

 protected:
  void drainOutput() override;
  bool writeLarge(const uint8_t* from, size_t count) override;

 private:
  static constexpr size_t kLineBufferSize = 8 * 1024;
  uint8_t buffer_[kLineBufferSize];
};
