// Streams with a position: memory blocks, files, and the console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "hostkit/stream.h"

// bufferStart_ is the stream position of the buffer's first byte, so the position is that plus
// what was gathered or consumed since. With bufferStart_ at 4096 and 10 bytes consumed, it is
// 4106.
int RandomAccessStream::getPosition() {
  if (writing_) return static_cast<int>(bufferStart_ + static_cast<int64_t>(outputUsed()));
  return static_cast<int>(bufferStart_ + (inputPos() - inputBase_));
}

// Gathered bytes belong at the old position, so they are flushed before the move. A target outside
// 0 to the length is clamped: in a stream of 100 bytes, 150 lands at 100 and -5 at 0.
void RandomAccessStream::setPosition(int position) {
  flush();
  seekTo(std::clamp<int64_t>(position, 0, std::max<int64_t>(length_, getLength())));
}

int RandomAccessStream::getLength() {
  // length_ counts only drained bytes while writing, so the position stands in for those still
  // gathered. After a seek back, length_ is the larger and wins.
  if (writing_) return static_cast<int>(std::max<int64_t>(length_, getPosition()));
  return static_cast<int>(length_);
}

int RandomAccessStream::getPending() {
  if (failed() || writing_) return 0;
  return static_cast<int>(std::max<int64_t>(0, length_ - getPosition()));
}

// ---- MemoryStream

MemoryStream::MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {
  length_ = static_cast<int64_t>(bytes.size());
  inputBase_ = bytes.data();
  setInput(bytes.data(), bytes.data() + bytes.size());
}

MemoryStream::MemoryStream() {
  writing_ = true;
  setOutput(scratch_, scratch_ + sizeof scratch_);
}

// The span points into grown_, so it holds only until a later drain makes that vector grow.
std::span<const uint8_t> MemoryStream::written() const {
  const_cast<MemoryStream*>(this)->flush();
  return grown_;
}

void MemoryStream::drainOutput() {
  if (!writing_) return;  // a stream over given bytes only reads
  size_t used = outputUsed();
  size_t at = static_cast<size_t>(bufferStart_);
  // Grows only for bytes beyond the end; after a seek back, the old ones are overwritten in place.
  // With 100 bytes held, bufferStart_ 90 and 20 used, the vector becomes 110 long.
  if (grown_.size() < at + used) grown_.resize(at + used);
  std::copy_n(scratch_, used, grown_.begin() + static_cast<ptrdiff_t>(at));
  bufferStart_ += static_cast<int64_t>(used);
  length_ = std::max<int64_t>(length_, bufferStart_);
  setOutput(scratch_, scratch_ + sizeof scratch_);
}

void MemoryStream::seekTo(int64_t position) {
  if (writing_) {
    bufferStart_ = position;
    return;
  }
  // The whole block is the buffer, so bufferStart_ stays 0 and the position comes from the
  // distance to inputBase_ alone.
  setInput(bytes_.data() + position, bytes_.data() + bytes_.size());
  inputBase_ = bytes_.data();
  bufferStart_ = 0;
}

// ---- FileStream

namespace {

// Files open for writing, found by the file they write. An entry belongs to the thread that
// opened it, and only that thread writes out what it gathered.
struct OpenWriter {
  FileStream* stream;
  uint64_t device;
  uint64_t inode;
  std::thread::id owner;
};

// Guards the list of writers. It is held while flushWriters flushes them and is not recursive, so
// nothing a drain reaches may open or close a writing FileStream.
std::mutex writersLock;

std::vector<OpenWriter>& openWriters() {
  static auto* writers = new std::vector<OpenWriter>;  // never destroyed: streams may outlive statics
  return *writers;
}

template <class Matches>
void flushWriters(Matches matches) {
  std::lock_guard<std::mutex> hold(writersLock);
  for (const OpenWriter& w : openWriters())
    if (w.owner == std::this_thread::get_id() && matches(w)) w.stream->flush();
}

void flushWritersOf(uint64_t device, uint64_t inode) {
  flushWriters([&](const OpenWriter& w) { return w.device == device && w.inode == inode; });
}

}  // namespace

FileStream* FileStream::open(const char* name, bool forWriting) {
  if (!name) return nullptr;
  // What this thread gathered for the file goes to it first: a reader sees every byte
  // written, and a writer's late bytes cannot land behind a new writer's truncation.
  struct stat existing {};
  if (::stat(name, &existing) == 0) flushWritersOf(existing.st_dev, existing.st_ino);
  int fd =
      forWriting ? ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Asks the open descriptor, not the name, which may by now stand for another file. Reading takes
  // regular files only, since length_ comes from st_size.
  if (fstat(fd, &info) != 0 || (!forWriting && !S_ISREG(info.st_mode))) {
    ::close(fd);
    return nullptr;
  }
  return new FileStream(fd, forWriting, info);
}

FileStream::FileStream(int fd, bool forWriting, const struct stat& info)
    : fd_(fd),
      device_(info.st_dev),
      inode_(info.st_ino),
      bufferSize_(forWriting ? kWriteBufferSize : kReadBufferSize),
      buffer_(new uint8_t[bufferSize_]) {
  writing_ = forWriting;
  length_ = forWriting ? 0 : info.st_size;
  inputBase_ = buffer_;
  if (!writing_) {
    // An empty window: the first read finds nothing buffered and has to refill.
    setInput(buffer_, buffer_);
    return;
  }
  // One write() per buffer full, however the bytes come.
  setDirectWriteBytes(bufferSize_);
  setOutput(buffer_, buffer_ + bufferSize_);
  std::lock_guard<std::mutex> hold(writersLock);
  openWriters().push_back({this, device_, inode_, std::this_thread::get_id()});
}

FileStream::~FileStream() {
  // Must come before the delete, because the last flush writes out of buffer_.
  close();
  delete[] buffer_;
}

// Flushes while the descriptor still works, then leaves the writers' list so that flushWriters
// cannot reach a closed stream. A second call, such as the destructor's after an explicit close,
// finds fd_ at -1 and does nothing.
void FileStream::close() {
  if (fd_ < 0) return;
  flush();
  if (writing_) {
    std::lock_guard<std::mutex> hold(writersLock);
    std::erase_if(openWriters(), [this](const OpenWriter& w) { return w.stream == this; });
  }
  ::close(fd_);
  fd_ = -1;
  markFailed();
}

int FileStream::getLength() {
  flush();
  return RandomAccessStream::getLength();
}

// Reaches only the calling thread's writers; those of other threads keep what they gathered.
void FileStream::flushAll() {
  flushWriters([](const OpenWriter&) { return true; });
}

bool FileStream::refill() {
  if (writing_ || fd_ < 0) return false;
  // Bytes this thread has gathered for the same file reach it before the read, so a reader opened
  // earlier sees them too.
  flushWritersOf(device_, inode_);
  // Counts the consumed bytes before setInput resets the window they are measured by. The
  // descriptor already stands behind everything buffered, so the old window must be used up by
  // now.
  bufferStart_ += inputPos() - inputBase_;
  ssize_t n;
  do n = ::read(fd_, buffer_, bufferSize_);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    setInput(buffer_, buffer_);
    return false;
  }
  setInput(buffer_, buffer_ + n);
  return true;
}

// Requests below kDirectBytes go through the buffer. A larger one loops until `count` bytes have
// come, and returns fewer at the end of the file or on an error.
size_t FileStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  flushWritersOf(device_, inode_);
  // Big blocks go straight from the file into the caller's memory.
  bufferStart_ += inputPos() - inputBase_;
  setInput(buffer_, buffer_);
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd_, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bufferStart_ += static_cast<int64_t>(got);
  return got;
}

// Goes on after short writes and interruptions. The position advances only by what reached the
// file: if 60 of 100 bytes go out before an error, left is 40 and bufferStart_ grows by 60.
void FileStream::writeAll(const uint8_t* from, size_t count) {
  size_t left = count;
  while (left > 0 && fd_ >= 0) {
    ssize_t n = ::write(fd_, from, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      markFailed();
      break;
    }
    from += n;
    left -= static_cast<size_t>(n);
  }
  bufferStart_ += static_cast<int64_t>(count - left);
  length_ = std::max(length_, bufferStart_);
}

void FileStream::drainOutput() {
  if (!writing_) return;  // writes to a file opened for reading are dropped
  writeAll(outputBegin(), outputUsed());
  setOutput(buffer_, buffer_ + bufferSize_);
}

// The bytes go straight to the descriptor, so anything gathered earlier must have been drained
// already, or it would land behind them.
bool FileStream::writeLarge(const uint8_t* from, size_t count) {
  if (!writing_) return false;
  writeAll(from, count);
  return true;
}

// Drops whatever the buffer holds, which is why setPosition flushes first. For a reader the empty
// window forces a fresh read at the new place.
void FileStream::seekTo(int64_t position) {
  if (fd_ < 0) return;
  ::lseek(fd_, position, SEEK_SET);
  bufferStart_ = position;
  if (writing_) setOutput(buffer_, buffer_ + bufferSize_);
  else setInput(buffer_, buffer_);
}

// ---- ConsoleStream

ConsoleStream::ConsoleStream() = default;

void ConsoleStream::writeBytes(const void* from, int count) {
  if (count <= 0) return;
  std::fwrite(from, 1, static_cast<size_t>(count), stdout);
  // Flushed after each call, so text shows at once even when stdout is a pipe or a file.
  std::fflush(stdout);
}
