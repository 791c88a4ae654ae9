/*
 * Counts the bytes a command reads and draws them as one line redrawn in place. Refills and large
 * direct reads both pass through readInner, which copies from the inner stream and reports the
 * amount to advance; advance adds it up and decides whether enough time has passed to draw.
 * ProgressInput sets up the pair only when the line is wanted.
 */
#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void writeToStderr(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string megabytes(uint64_t bytes) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f", static_cast<double>(bytes) / 1e6);
  return out;
}

}  // namespace

bool ProgressLine::wanted(bool quiet) { return !quiet && isatty(STDERR_FILENO); }

static double quietSecondsFromEnvironment() {
  const char* ms = std::getenv("KITHOST_PROGRESS_DELAY_MS");
  // An empty variable counts as unset; 250 gives 0.25 s, and text that is not a number gives 0, so
  // the line shows at once.
  return ms && *ms ? std::max(0.0, std::atof(ms) / 1000) : ProgressLine::kQuietSeconds;
}

ProgressLine::ProgressLine(uint64_t total)
    : ProgressLine(total, writeToStderr, steadySeconds, quietSecondsFromEnvironment()) {}

// start_ calls now_, not the moved-from parameter, and so relies on now_ being declared before it.
ProgressLine::ProgressLine(uint64_t total, Writer write, Clock now, double quietSeconds)
    : total_(total), write_(std::move(write)), now_(std::move(now)), start_(now_()), quietSeconds_(quietSeconds) {}

void ProgressLine::advance(uint64_t bytes) {
  if (finished_) return;
  done_ += bytes;
  double now = now_();
  double elapsed = now - start_;
  // The bytes are already counted here, so a skipped redraw loses none.
  if (elapsed < quietSeconds_ || (shown_ && now - lastDrawn_ < kRedrawSeconds)) return;
  std::string line = "\r";
  line += text(done_, total_, elapsed);
  line += "\x1b[K";
  write_(line);
  shown_ = true;
  lastDrawn_ = now;
}

void ProgressLine::finish() {
  if (finished_) return;
  finished_ = true;
  if (shown_) write_("\r\x1b[K");
}

std::string ProgressLine::text(uint64_t done, uint64_t total, double seconds) {
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about the chain of +.
  std::string line = megabytes(done);
  if (total) line.append(" of ").append(megabytes(total));
  line.append(" MB, ").append(megabytes(static_cast<uint64_t>(rate))).append(" MB/s");
  // Also keeps total - done from wrapping below zero, and covers an unknown total of 0.
  if (rate <= 0 || done > total) return line;
  // Rounds to the nearest second: 12 of 64 MB in 0.5 s is 24 MB/s, and 52 / 24 + 0.5 cuts to 2.
  auto left = static_cast<uint64_t>(static_cast<double>(total - done) / rate + 0.5);
  char tail[48];
  std::snprintf(tail, sizeof tail, ", %llu:%02llu left", static_cast<unsigned long long>(left / 60),
                static_cast<unsigned long long>(left % 60));
  return line.append(tail);
}

ProgressStream::ProgressStream(RandomAccessStream& inner, ProgressLine& line) : inner_(inner), line_(line) {
  length_ = inner.getLength();
  bufferStart_ = inner.getPosition();
  inputBase_ = buffer_;
  setInput(buffer_, buffer_);
}

// Takes what the inner stream has buffered, so pipes of unknown length read to their end.
size_t ProgressStream::readInner(uint8_t* into, size_t count) {
  size_t got = 0;
  while (got < count) {
    std::span<const uint8_t> have = inner_.bufferedInput();
    if (have.empty()) break;
    size_t n = std::min(count - got, have.size());
    std::memcpy(into + got, have.data(), n);
    inner_.skipInput(n);
    got += n;
  }
  line_.advance(got);
  return got;
}

bool ProgressStream::refill() {
  // bufferStart_ is the stream position of the buffer's first byte, so what was consumed is added
  // before new bytes replace it.
  bufferStart_ += inputPos() - inputBase_;
  size_t n = readInner(buffer_, kBufferSize);
  setInput(buffer_, buffer_ + n);
  return n > 0;
}

size_t ProgressStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  bufferStart_ += inputPos() - inputBase_;
  setInput(buffer_, buffer_);
  size_t got = readInner(into, count);
  bufferStart_ += static_cast<int64_t>(got);
  return got;
}

// Bytes read again after a seek back are counted again, so the count can pass the total.
void ProgressStream::seekTo(int64_t position) {
  inner_.setPosition(static_cast<int>(position));
  bufferStart_ = position;
  setInput(buffer_, buffer_);
}

ProgressInput::ProgressInput(RandomAccessStream& input, bool quiet) : input_(input) {
  if (!ProgressLine::wanted(quiet)) return;
  // A negative length becomes 0, the unknown total, not a huge unsigned one. The line must exist
  // before the stream that keeps a reference to it.
  line_.emplace(static_cast<uint64_t>(std::max(0, input.getLength())));
  counted_.emplace(input, *line_);
}
