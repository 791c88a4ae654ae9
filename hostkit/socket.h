// TCP sockets and the typed stream over one connection.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

#include "hostkit/stream.h"

class WSocket {
 public:
  WSocket() = default;
  explicit WSocket(int fd) : fd_(fd) {}
  // Listens on `port` of `host` (null or "": all local addresses); false when that fails.
  bool create(const char* host, int port);
  ~WSocket();
  WSocket(const WSocket&) = delete;
  WSocket& operator=(const WSocket&) = delete;

  // True when a connection waits on this listening socket (never blocks).
  bool checkForConnections();
  // The bound port; useful when created on port 0.
  int getPort() const;
  int getHandle() const { return fd_; }
  // Posts `message` to `window` while an event of `mask` (FD_ACCEPT, FD_READ, FD_CLOSE)
  // holds on `socket` (-1: this socket), one at a time: wParam the socket, lParam the
  // event. A mask of 0 stops the messages. False when the socket layer refused.
  bool setASync(HWND window, UINT message, long mask, int socket);
  void closeSocket();

 private:
  int fd_ = -1;
};

// One connection. Reads block until their bytes have come, at most the read timeout;
// a closed, broken or timed-out connection is marked failed and then gives 0 at once.
class TcpStream : public Stream {
 public:
  // Accepts one waiting connection on the listening socket.
  explicit TcpStream(WSocket* listening);
  // Connects to host:port; failed() tells whether that worked.
  TcpStream(const char* host, int port);
  ~TcpStream() override;

  WSocket* socket = nullptr;
  // Byte order of this connection: 1 big-endian, 0 little-endian.
  int32_t flag = 0;

  int getPending() override;
  void close() override;

  // Copies bytes [offset, offset + count) of what the next reads would return, without
  // consuming them and without waiting; returns how many were copied (at most what is
  // pending past offset). Readers use it to see whether a whole message has arrived.
  int peekBytes(void* dst, int offset, int count);

  const char* peerName() const { return peer_.c_str(); }

  // Sends what every open connection has buffered; the host calls it after each dispatch.
  static void flushAll();
  static int readTimeoutMs;  // 10 seconds unless the host sets another

 protected:
  bool refill() override;
  void drainOutput() override;
  size_t readLarge(uint8_t* into, size_t count) override;
  bool writeLarge(const uint8_t* from, size_t count) override;

 private:
  void sendAll(const uint8_t* from, size_t count);
  void setUp(int fd);
  void fail(const char* why);
  bool waitReadable();
  // Takes what the socket holds, without waiting, until `count` bytes are buffered.
  void takeWaiting(size_t count);
  std::string peer_;
  uint8_t* in_ = nullptr;
  uint8_t* out_ = nullptr;
  TcpStream* prevOpen_ = nullptr;
  TcpStream* nextOpen_ = nullptr;
  static constexpr size_t kBufferSize = 64 * 1024;
};
