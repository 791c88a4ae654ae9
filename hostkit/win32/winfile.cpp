// FileStream on Windows: a CRT descriptor opened in binary mode, not inherited by child
// processes, with 64-bit seeks.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "hostkit/stream.h"

namespace {

// One read or write moves at most this much; the CRT counts in unsigned int.
constexpr size_t kMaxTransfer = size_t{1} << 30;

}  // namespace

// Returns null for a null name or on failure, and leaves no descriptor open. Opening for writing
// empties an existing file, so the length starts at 0.
FileStream* FileStream::open(const char* name, bool forWriting) {
  if (!name) return nullptr;
  int fd = forWriting ? ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE)
                      : ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return nullptr;
  struct _stat64 info {};
  // Only reading insists on a regular file, so a directory or device is refused there. No
  // FileStream owns the descriptor yet, so it has to be closed here.
  if (::_fstat64(fd, &info) != 0 || (!forWriting && (info.st_mode & _S_IFMT) != _S_IFREG)) {
    ::_close(fd);
    return nullptr;
  }
  return new FileStream(fd, forWriting, forWriting ? 0 : info.st_size);
}

FileStream::FileStream(int fd, bool forWriting, int64_t length)
    : fd_(fd), buffer_(new uint8_t[kBufferSize]) {
  writing_ = forWriting;
  length_ = length;
  inputBase_ = buffer_;
  if (writing_) setOutput(buffer_, buffer_ + kBufferSize);
  else setInput(buffer_, buffer_);
}

FileStream::~FileStream() {
  close();
  delete[] buffer_;
}

void FileStream::close() {
  if (fd_ < 0) return;
  // Flush while the descriptor is still open, because writeAll stops once fd_ is negative. The -1
  // set afterwards makes a second close, such as the destructor's, return at once.
  flush();
  ::_close(fd_);
  fd_ = -1;
  markFailed();
}

bool FileStream::refill() {
  if (writing_ || fd_ < 0) return false;
  // bufferStart_ is the file offset of the buffer's first byte. With 100 there and 40 bytes
  // consumed it becomes 140 before new data replaces the old.
  bufferStart_ += inputPos() - inputBase_;
  int n = ::_read(fd_, buffer_, static_cast<unsigned>(kBufferSize));
  if (n <= 0) {
    setInput(buffer_, buffer_);
    return false;
  }
  setInput(buffer_, buffer_ + n);
  return true;
}

size_t FileStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  // Big blocks go straight from the file into the caller's memory.
  bufferStart_ += inputPos() - inputBase_;
  // Buffered bytes not yet consumed are dropped here, and the descriptor already stands behind
  // them, so the caller must have used them up first.
  setInput(buffer_, buffer_);
  size_t got = 0;
  while (got < count) {
    int n = ::_read(fd_, into + got, static_cast<unsigned>(std::min(count - got, kMaxTransfer)));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bufferStart_ += static_cast<int64_t>(got);
  return got;
}

void FileStream::writeAll(const uint8_t* from, size_t count) {
  size_t left = count;
  while (left > 0 && fd_ >= 0) {
    int n = ::_write(fd_, from, static_cast<unsigned>(std::min(left, kMaxTransfer)));
    // No progress counts as failure too, or the loop would never end.
    if (n <= 0) {
      markFailed();
      break;
    }
    from += n;
    left -= static_cast<size_t>(n);
  }
  // Counts only what reached the file, so the position stays right after a partial write. The
  // length grows only when writing passes the old end.
  bufferStart_ += static_cast<int64_t>(count - left);
  length_ = std::max(length_, bufferStart_);
}

void FileStream::drainOutput() {
  if (!writing_) return;  // writes to a file opened for reading are dropped
  writeAll(outputBegin(), outputUsed());
  setOutput(buffer_, buffer_ + kBufferSize);
}

bool FileStream::writeLarge(const uint8_t* from, size_t count) {
  if (!writing_) return false;
  writeAll(from, count);
  return true;
}

// Empties the buffer without writing it, so pending output must be drained before the call.
void FileStream::seekTo(int64_t position) {
  if (fd_ < 0) return;
  ::_lseeki64(fd_, position, SEEK_SET);
  bufferStart_ = position;
  if (writing_) setOutput(buffer_, buffer_ + kBufferSize);
  else setInput(buffer_, buffer_);
}
