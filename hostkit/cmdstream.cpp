#include "hostkit/cmdstream.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "hostkit/leakcheck.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

// The characters are scanned in the stream's buffer, a buffer at a time: a token costs an
// append per buffer it spans, not a call per character.
namespace {

constexpr std::array<bool, 256> kBlanks = [] {
  std::array<bool, 256> blank{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '\v', '\0'}) blank[c] = true;
  return blank;
}();

bool isBlank(uint8_t c) { return kBlanks[c]; }

std::span<const uint8_t> input(Stream* stream) { return stream ? stream->bufferedInput() : std::span<const uint8_t>(); }

// Skips blanks; false at the end of the input.
bool skipBlanks(Stream* stream) {
  for (std::span<const uint8_t> in = input(stream); !in.empty(); in = input(stream)) {
    size_t n = 0;
    while (n < in.size() && isBlank(in[n])) ++n;
    stream->skipInput(n);
    if (n < in.size()) return true;
  }
  return false;
}

// Appends characters up to the first for which `stops` holds, which stays in the input.
template <typename Stops>
void takeUntil(Stream* stream, std::string& into, Stops stops) {
  for (std::span<const uint8_t> in = input(stream); !in.empty(); in = input(stream)) {
    size_t n = 0;
    while (n < in.size() && !stops(in[n])) ++n;
    into.append(reinterpret_cast<const char*>(in.data()), n);
    stream->skipInput(n);
    if (n < in.size()) return;
  }
}

// Drops characters up to `stop`, which stays in the input.
void dropUntil(Stream* stream, uint8_t stop) {
  for (std::span<const uint8_t> in = input(stream); !in.empty(); in = input(stream)) {
    const void* found = std::memchr(in.data(), stop, in.size());
    if (found) {
      stream->skipInput(static_cast<size_t>(static_cast<const uint8_t*>(found) - in.data()));
      return;
    }
    stream->skipInput(in.size());
  }
}

}  // namespace

CmdStream::CmdStream(Stream* stream) : stream_(stream), keptInHeap_(gsys.inAnyHeap(this)) { hasNext_ = scanNext(); }

CmdStream::~CmdStream() = default;

bool CmdStream::scan(std::string& into) {
  into.clear();
  for (;;) {
    if (!skipBlanks(stream_)) return false;
    if (input(stream_).front() == '"') {
      stream_->skipInput(1);
      takeUntil(stream_, into, [](uint8_t c) { return c == '"'; });
      if (!input(stream_).empty()) stream_->skipInput(1);
      return true;
    }
    takeUntil(stream_, into, isBlank);
    if (into[0] == '#' || into.starts_with("//")) {
      into.clear();
      dropUntil(stream_, '\n');
      continue;
    }
    return true;
  }
}

bool CmdStream::scanNext() {
  const bool found = scan(next_);
  if (keptInHeap_ && next_.capacity() > std::string().capacity()) leakcheck::keep(next_.data());
  return found;
}

const char* CmdStream::getToken(bool) {
  if (!hasNext_) {
    current_.clear();
    return current_.c_str();
  }
  current_.swap(next_);
  hasNext_ = scanNext();
  return current_.c_str();
}

bool CmdStream::isToken(const char* text) const { return text && current_ == text; }
