#include "tweakdock/server/atxservicewire.h"

#include <algorithm>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/socket.h"

KIT_UNIT("tweakdock", nullptr, 0);

TcpStream* connectionOf(Stream* stream) { return dynamic_cast<TcpStream*>(stream); }

void closeConnection(TcpStream& connection) {
  if (connection.socket) connection.socket->setASync(nullptr, 0, 0, -1);
  connection.close();
}

// A look at the last byte also moves what the socket holds into the stream, so a message
// larger than what the socket keeps still arrives whole.
bool pendingAtLeast(TcpStream& connection, int count) {
  uint8_t last;
  return count <= 0 || connection.getPending() >= count || connection.peekBytes(&last, count - 1, 1) == 1;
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

namespace {

// Moves `count` bytes that are pending on the connection to the end of `answer`.
void take(TcpStream& connection, std::vector<uint8_t>& answer, int count) {
  if (count <= 0) return;
  size_t at = answer.size();
  answer.resize(at + static_cast<size_t>(count));
  connection.readBytes(answer.data() + at, count);
}

// Blocks until one more byte came, for at most `ms`; a connection silent that long fails.
void takeOneMore(TcpStream& connection, std::vector<uint8_t>& answer, int ms) {
  int saved = TcpStream::readTimeoutMs;
  TcpStream::readTimeoutMs = ms;
  uint8_t byte = connection.readByte();
  TcpStream::readTimeoutMs = saved;
  if (!connection.failed()) answer.push_back(byte);
}

const int32_t kBigEndian = 1;

}  // namespace

// While the answer is not whole, everything the connection holds belongs to it, so it is
// taken; then one more byte is waited for, with what is left of the time.
bool takeWholeAnswer(TcpStream& connection, WholeAnswer& judge, std::vector<uint8_t>& answer) {
  const DWORD start = GetTickCount();
  for (;;) {
    int size = judge.whole(connection, answer);
    if (size > 0) {
      take(connection, answer, size - static_cast<int>(answer.size()));
      return true;
    }
    if (connection.failed()) return false;
    take(connection, answer, connection.getPending());
    int left = TcpStream::readTimeoutMs - static_cast<int>(GetTickCount() - start);
    if (left <= 0) {
      unitPrint("no whole answer from %s within %d ms: the connection is closed\n", connection.peerName(),
                TcpStream::readTimeoutMs);
      closeConnection(connection);
      return false;
    }
    takeOneMore(connection, answer, left);
  }
}

FixedAnswer::FixedAnswer(Stream& stream, int size)
    : stream_(stream),
      connection_(connectionOf(&stream)),
      size_(size),
      taken_(connection_ ? &connection_->flag : &kBigEndian, nullptr, &answer_, 0) {
  if (connection_) takeWholeAnswer(*connection_, *this, answer_);
}

Stream& FixedAnswer::in() { return connection_ ? static_cast<Stream&>(taken_) : stream_; }

int FixedAnswer::whole(TcpStream& connection, const std::vector<uint8_t>& taken) {
  int held = static_cast<int>(taken.size());
  return held >= size_ || pendingAtLeast(connection, size_ - held) ? size_ : 0;
}

DWORD ArrivalWatch::stallsAt() const { return since_ + static_cast<DWORD>(TcpStream::readTimeoutMs); }

bool ArrivalWatch::stalled(int pending) {
  DWORD now = GetTickCount();
  if (pending != seen_) {
    seen_ = pending;
    since_ = now;
    return false;
  }
  return now - since_ >= static_cast<DWORD>(TcpStream::readTimeoutMs);
}
