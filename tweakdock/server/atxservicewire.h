// What a connection holds, looked at without taking it. The server runs on one thread, so a
// service reads a message only once all of it has arrived: a slow peer then holds nobody.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "hostkit/stream.h"

class TcpStream;

// The connection a service's stream is, or null for a stream that is none (a stream in
// memory holds all its bytes, so nothing is ever waited for on it).
TcpStream* connectionOf(Stream* stream);

// Closes a connection the server will read nothing more from; the socket layer forgets it.
void closeConnection(TcpStream& connection);

// True when at least `count` bytes wait on the connection.
bool pendingAtLeast(TcpStream& connection, int count);

// Reads, in the connection's byte order, the bytes in `taken` (already off the connection)
// and then, when `connection` is given, what the connection holds; all from `offset` on,
// and nothing is taken. A read that wants bytes that have not arrived fails the stream, and
// needed() tells how many bytes from the start it wanted.
class PendingBytes : public Stream {
 public:
  PendingBytes(TcpStream* connection, int offset);
  PendingBytes(const int32_t* orderFlag, TcpStream* connection, const std::vector<uint8_t>* taken, int offset);

  // Bytes from the start that the reads have gone over.
  int position() const { return end_ - static_cast<int>(inputLeft()); }
  bool ranOut() const { return ranOut_; }
  int needed() const { return needed_; }

 protected:
  bool refill() override;
  size_t readLarge(uint8_t* into, size_t count) override;

 private:
  int copyAt(uint8_t* into, int offset, int count);

  TcpStream* connection_;
  const std::vector<uint8_t>* taken_;
  int end_;  // where the next refill starts
  int needed_ = 0;
  bool ranOut_ = false;
  uint8_t block_[16 * 1024];
};

// Judges, over the bytes taken for an answer and those its connection holds, whether all of
// the answer has arrived.
class WholeAnswer {
 public:
  // The answer's size once all of it is there, else 0.
  virtual int whole(TcpStream& connection, const std::vector<uint8_t>& taken) = 0;
};

// Waits inside a user action for an answer the editor asked the game for, until all of it
// has arrived but for at most the read timeout in all (not per byte), and takes it off the
// connection into `answer`. False when it did not all come: `answer` holds what did, and
// the connection has failed (or is closed when the game kept sending past the time).
bool takeWholeAnswer(TcpStream& connection, WholeAnswer& judge, std::vector<uint8_t>& answer);

// An answer of a fixed size (a value's words), waited for as above and then read from
// in(). A stream that is no connection is read directly.
class FixedAnswer final : public WholeAnswer {
 public:
  FixedAnswer(Stream& stream, int size);
  Stream& in();
  int whole(TcpStream& connection, const std::vector<uint8_t>& taken) override;

 private:
  Stream& stream_;
  TcpStream* connection_;
  int size_;
  std::vector<uint8_t> answer_;
  PendingBytes taken_;
};

// Tells when a message that has begun to arrive stopped growing for the read timeout: the
// connection then counts as broken, as a read that timed out would have found it.
class ArrivalWatch {
 public:
  // A whole message was taken; the next one starts afresh.
  void restart() { seen_ = -1; }
  // True when `pending` bytes have waited unchanged for the read timeout.
  bool stalled(int pending);
  // The tick at which what was last seen counts as stalled.
  DWORD stallsAt() const;

 private:
  int seen_ = -1;
  DWORD since_ = 0;
};
