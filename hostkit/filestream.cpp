// Streams with a position: memory blocks, files, and the console.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hostkit/fileio.h"
#include "hostkit/stream.h"

// Gives byte streams a position, counted from bufferStart_, the offset at which the current buffer
// begins: a reader adds how far its input pointer has moved past inputBase_, a writer adds the
// bytes still waiting in its buffer. The memory, file and console streams supply the draining,
// refilling and seeking beneath that. Files open for writing are also entered in one mutex-guarded
// list, so opening or reading a file first writes out what the same thread gathered for it.
// Seeking relies on setPosition having flushed first.
int RandomAccessStream::getPosition() {
  if (writing_) return static_cast<int>(bufferStart_ + static_cast<int64_t>(outputUsed()));
  return static_cast<int>(bufferStart_ + (inputPos() - inputBase_));
}

// Gathered output belongs to the old position, so it is flushed before the seek, which empties a
// file's buffer. The target is kept within the stream: with a length of 100, position 250 becomes
// 100 and -5 becomes 0.
void RandomAccessStream::setPosition(int position) {
  flush();
  seekTo(std::clamp<int64_t>(position, 0, std::max<int64_t>(length_, getLength())));
}

int RandomAccessStream::getLength() {
  // Bytes not yet drained count too: with length_ at 100 and a write position of 120 the answer is
  // 120, and after seeking back to 10 it is the recorded length again.
  if (writing_) return static_cast<int>(std::max<int64_t>(length_, getPosition()));
  return static_cast<int>(length_);
}

int RandomAccessStream::getPending() {
  if (failed() || writing_) return 0;
  // Counts up to the recorded length, not just what is buffered: length 50 at position 20 gives
  // 30. A file can grow after it was opened and be read past length_, which the floor of zero
  // covers.
  return static_cast<int>(std::max<int64_t>(0, length_ - getPosition()));
}

// ---- MemoryStream

MemoryStream::MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {
  // The input pointers go straight into the caller's bytes, so those must outlive the stream.
  length_ = static_cast<int64_t>(bytes.size());
  inputBase_ = bytes.data();
  setInput(bytes.data(), bytes.data() + bytes.size());
}

MemoryStream::MemoryStream() {
  writing_ = true;
  setOutput(scratch_, scratch_ + sizeof scratch_);
}

// The span points into grown_, which a later drain may resize, so it is good only until more is
// written.
std::span<const uint8_t> MemoryStream::written() const {
  const_cast<MemoryStream*>(this)->flush();
  return grown_;
}

void MemoryStream::drainOutput() {
  if (!writing_) return;  // a stream over given bytes only reads
  size_t used = outputUsed();
  size_t at = static_cast<size_t>(bufferStart_);
  // After a seek back the bytes overwrite what is there, and the vector grows only for what runs
  // past its end: 5 bytes at offset 10 of a 12-byte result replace 2 and extend it to 15.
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
  setInput(bytes_.data() + position, bytes_.data() + bytes_.size());
  // The base stays at the first byte and bufferStart_ at zero, so getPosition gets the whole
  // offset from the input pointer.
  inputBase_ = bytes_.data();
  bufferStart_ = 0;
}

// ---- FileStream

namespace {

// Files open for writing, found by the file they write. An entry belongs to the thread that
// opened it, and only that thread writes out what it gathered.
struct OpenWriter {
  FileStream* stream;
  fileio::FileId file;
  std::thread::id owner;
};

std::mutex writersLock;

std::vector<OpenWriter>& openWriters() {
  static auto* writers = new std::vector<OpenWriter>;  // never destroyed: streams may outlive statics
  return *writers;
}

template <class Matches>
void flushWriters(Matches matches) {
  // The lock is held through the flushes and is not recursive, so nothing a flush reaches may take
  // it again; drainOutput and writeAll do not.
  std::lock_guard<std::mutex> hold(writersLock);
  for (const OpenWriter& w : openWriters())
    if (w.owner == std::this_thread::get_id() && matches(w)) w.stream->flush();
}

void flushWritersOf(const fileio::FileId& file) {
  flushWriters([&](const OpenWriter& w) { return w.file == file; });
}

}  // namespace

FileStream* FileStream::open(const char* name, bool forWriting) {
  if (!name) return nullptr;
  // What this thread gathered for the file goes to it first: a reader sees every byte
  // written, and a writer's late bytes cannot land behind a new writer's truncation.
  fileio::FileId existing;
  if (fileio::idOfPath(name, &existing)) flushWritersOf(existing);
  fileio::OpenFile file = fileio::openFile(name, forWriting);
  if (file.fd < 0) return nullptr;
  return new FileStream(file, forWriting);
}

FileStream* FileStream::openBeneath(const char* root, const char* name) {
  if (!root || !name) return nullptr;
  fileio::OpenFile file = fileio::openFileBeneath(root, name);
  if (file.fd < 0) return nullptr;
  flushWritersOf(file.id);
  return new FileStream(file, false);
}

// Writes go to the replacement's own descriptor, and only replaceTarget commits them. A plain
// close hands them to keepPartial instead.
FileStream* FileStream::openReplacing(const char* name, const char* root) {
  if (!name) return nullptr;
  fileio::Replacement replacement = fileio::openReplacement(name, root);
  if (replacement.fd < 0) return nullptr;
  auto* stream = new FileStream({replacement.fd, replacement.id, 0}, true);
  stream->replacement_ = std::move(replacement);
  return stream;
}

FileStream::FileStream(const fileio::OpenFile& file, bool forWriting)
    : fd_(file.fd),
      file_(file.id),
      bufferSize_(forWriting ? kWriteBufferSize : kReadBufferSize),
      buffer_(new uint8_t[bufferSize_]) {
  writing_ = forWriting;
  length_ = file.length;
  inputBase_ = buffer_;
  if (!writing_) {
    // An empty input range sends the first read to refill.
    setInput(buffer_, buffer_);
    return;
  }
  // One write() per buffer full, however the bytes come.
  setDirectWriteBytes(bufferSize_);
  setOutput(buffer_, buffer_ + bufferSize_);
  std::lock_guard<std::mutex> hold(writersLock);
  openWriters().push_back({this, file_, std::this_thread::get_id()});
}

FileStream::~FileStream() {
  // The flush inside close needs the buffer and this class's drainOutput, so it has to happen
  // here, before the buffer is freed and the base destructor runs.
  close();
  delete[] buffer_;
}

void FileStream::close() {
  // A second close, or one after replaceTarget, ends here.
  if (fd_ < 0) return;
  flush();
  if (replacement_.fd >= 0) {
    partial_ = fileio::keepPartial(replacement_);
    fd_ = -1;
  }
  closeDescriptor();
}

bool FileStream::replaceTarget() {
  if (fd_ < 0 || replacement_.fd < 0) return false;
  // Flushing first brings out any late write error, since a replacement with a failed write must
  // not be committed. The first error is the one kept in writeError_.
  flush();
  int error = 0;
  bool replaced = writeError_ == 0 && fileio::commitReplacement(replacement_, &error);
  if (!replaced) {
    if (writeError_ == 0) writeError_ = error;
    partial_ = fileio::keepPartial(replacement_);
  }
  fd_ = -1;  // closed by the replacement's own calls
  closeDescriptor();
  return replaced;
}

void FileStream::closeDescriptor() {
  if (writing_) {
    std::lock_guard<std::mutex> hold(writersLock);
    // The entry leaves the list before the descriptor closes, so flushWriters no longer finds a
    // stream that is going away.
    std::erase_if(openWriters(), [this](const OpenWriter& w) { return w.stream == this; });
  }
  if (fd_ >= 0) fileio::closeFile(fd_);
  fd_ = -1;
  markFailed();
}

int FileStream::getLength() {
  flush();
  return RandomAccessStream::getLength();
}

void FileStream::flushAll() {
  flushWriters([](const OpenWriter&) { return true; });
}

bool FileStream::refill() {
  if (writing_ || fd_ < 0) return false;
  flushWritersOf(file_);
  // The bytes consumed are added before the buffer is reused, or the position would fall back:
  // 4096 bytes read from a buffer starting at 0 move its start to 4096.
  bufferStart_ += inputPos() - inputBase_;
  int64_t n = fileio::readSome(fd_, buffer_, bufferSize_);
  if (n <= 0) {
    setInput(buffer_, buffer_);
    return false;
  }
  setInput(buffer_, buffer_ + n);
  return true;
}

size_t FileStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  flushWritersOf(file_);
  // Big blocks go straight from the file into the caller's memory.
  bufferStart_ += inputPos() - inputBase_;
  // Buffered input must be used up by now: the descriptor already stands behind it, and this drops
  // whatever is left.
  setInput(buffer_, buffer_);
  size_t got = 0;
  while (got < count) {
    int64_t n = fileio::readSome(fd_, into + got, count - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bufferStart_ += static_cast<int64_t>(got);
  return got;
}

void FileStream::writeAll(const uint8_t* from, size_t count) {
  size_t left = count;
  // One call may take only part of the bytes, so the loop goes on with the rest. If 60 of 100 are
  // written before a failure, the position advances by 60 and the stream is marked failed.
  while (left > 0 && fd_ >= 0) {
    int64_t n = fileio::writeSome(fd_, from, left);
    if (n <= 0) {
      if (writeError_ == 0) writeError_ = n < 0 && errno != 0 ? errno : EIO;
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
  // The buffer starts empty again even after a failed write; what did not go out is dropped.
  setOutput(buffer_, buffer_ + bufferSize_);
}

// Bypasses the buffer, so bytes gathered earlier must be drained first to keep their order. True
// means the bytes were taken over; a failed write shows in writeError_.
bool FileStream::writeLarge(const uint8_t* from, size_t count) {
  if (!writing_) return false;
  writeAll(from, count);
  return true;
}

void FileStream::seekTo(int64_t position) {
  if (fd_ < 0) return;
  fileio::seekTo(fd_, position);
  // The descriptor and bufferStart_ move together, and the buffer is emptied so that old input is
  // not read at the new position.
  bufferStart_ = position;
  if (writing_) setOutput(buffer_, buffer_ + bufferSize_);
  else setInput(buffer_, buffer_);
}

// ---- ConsoleStream

namespace {
constexpr int kStandardOutput = 1;  // the descriptor
}  // namespace

ConsoleStream::ConsoleStream() { setOutput(buffer_, buffer_ + kLineBufferSize); }

// A last line without a newline is still in the buffer at this point.
ConsoleStream::~ConsoleStream() { flush(); }

void ConsoleStream::writeBytes(const void* from, int count) {
  if (count <= 0) return;
  Stream::writeBytes(from, count);
  // A newline anywhere sends out everything gathered, not just up to it: "abc\ndef" goes out
  // whole.
  if (std::memchr(from, '\n', static_cast<size_t>(count))) flush();
}

void ConsoleStream::drainOutput() {
  writeLarge(outputBegin(), outputUsed());
  setOutput(buffer_, buffer_ + kLineBufferSize);
}

// What the C library holds for standard output goes first, so lines keep their order with
// the host's own printf.
bool ConsoleStream::writeLarge(const uint8_t* from, size_t count) {
  std::fflush(stdout);
  while (count > 0) {
    int64_t n = fileio::writeSome(kStandardOutput, from, count);
    if (n <= 0) break;  // nobody reads the console any more: the rest is dropped
    from += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}
