#include "tweakdock/atxservicewire.h"

#include <algorithm>
#include <cstring>

#include "hostkit/socket.h"

TcpStream* connectionOf(Stream* stream) { return dynamic_cast<TcpStream*>(stream); }

bool pendingAtLeast(TcpStream& connection, int count) {
  uint8_t last;
  return count <= 0 || connection.peekBytes(&last, count - 1, 1) == 1;
}

PendingBytes::PendingBytes(TcpStream* connection, int offset)
    : PendingBytes(&connection->flag, connection, nullptr, offset) {}

PendingBytes::PendingBytes(const int32_t* orderFlag, TcpStream* connection, const std::vector<uint8_t>* taken,
                           int offset)
    : connection_(connection), taken_(taken), end_(offset) {
  setOrderFlag(orderFlag);
  setInput(block_, block_);
}

int PendingBytes::copyAt(uint8_t* into, int offset, int count) {
  int copied = 0;
  const int held = taken_ ? static_cast<int>(taken_->size()) : 0;
  if (offset < held) {
    copied = std::min(count, held - offset);
    std::memcpy(into, taken_->data() + offset, static_cast<size_t>(copied));
  }
  if (copied < count && connection_)
    copied += connection_->peekBytes(into + copied, offset + copied - held, count - copied);
  return copied;
}

bool PendingBytes::refill() {
  int n = copyAt(block_, end_, static_cast<int>(sizeof block_));
  if (n <= 0) return false;
  setInput(block_, block_ + n);
  end_ += n;
  return true;
}

// Small reads go through the block, so a walk over many fields peeks the connection seldom;
// a large one (a long text) is copied whole at once.
size_t PendingBytes::readLarge(uint8_t* into, size_t count) {
  size_t got = 0;
  if (count >= sizeof block_) {
    got = static_cast<size_t>(copyAt(into, end_, static_cast<int>(count)));
    end_ += static_cast<int>(got);
  } else {
    while (got < count && (inputLeft() > 0 || refill())) {
      size_t n = std::min(count - got, inputLeft());
      std::memcpy(into + got, inputPos(), n);
      setInput(inputPos() + n, inputPos() + inputLeft());
      got += n;
    }
  }
  if (got < count && !ranOut_) {
    ranOut_ = true;
    needed_ = position() + static_cast<int>(count - got);
  }
  return got;
}

bool ArrivalWatch::stalled(int pending) {
  DWORD now = GetTickCount();
  if (pending != seen_) {
    seen_ = pending;
    since_ = now;
    return false;
  }
  return now - since_ >= static_cast<DWORD>(TcpStream::readTimeoutMs);
}
