// TCP sockets and the typed stream over one connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>  // Winsock 2 before windows.h, as Windows asks
#endif
#include <windows.h>

#include "hostkit/stream.h"

class TcpStream;

class WSocket {
 public:
  WSocket() = default;
  explicit WSocket(int fd) : fd_(fd) {}
  // Listens on `port` of `host`; null or "" is the host's listen address (all local
  // addresses unless the host program was told another). False when that fails.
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
  // event. A mask of 0 stops the messages. False when the socket layer refused. A
  // connection's own socket selected this way is read and written by the event wait from
  // then on (see TcpStream).
  bool setASync(HWND window, UINT message, long mask, int socket);
  void closeSocket();

  // The address `create` listens on when given none; false when it names no IPv4 address.
  static bool setListenAddress(const char* address);
  // From now on connections are accepted only from the networks allowed, each "ADDR" or
  // "ADDR/BITS" (IPv4); others are closed at once with a console line. With none allowed,
  // every address may connect. False when the text is no such network.
  static bool allowPeers(const char* network);
  // Back to listening on all addresses and taking every peer (tests).
  static void resetExposure();
  // "ADDR:PORT: why" of the first listening socket that could not be made, or "": a
  // program that serves nothing without it can say so and stop.
  static const std::string& listenFailure();

 private:
  friend class TcpStream;
  static std::string& listenFailureText();
  static void noteListenFailure(const std::string& where, const std::string& why);
  int fd_ = -1;
  TcpStream* stream_ = nullptr;  // the connection this socket carries, if any
};

// Bytes written that the peer has not taken yet, in order. Its blocks come from the system
// and go back to it as they are sent.
class SendQueue {
 public:
  SendQueue() = default;
  ~SendQueue() { clear(); }
  SendQueue(SendQueue&& other) noexcept { *this = std::move(other); }
  SendQueue& operator=(SendQueue&& other) noexcept;
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  bool empty() const { return bytes_ == 0; }
  size_t bytes() const { return bytes_; }
  void append(const uint8_t* from, size_t count);
  // Sends what the socket takes now; false when the connection broke (errno tells why).
  bool send(int fd);
  void clear();

 private:
  struct Block {
    uint8_t* data;
    size_t size;
    size_t capacity;
  };
  void release(Block& block);
  // A vector: an empty one holds no memory, and an ended connection keeps its queue.
  std::vector<Block> blocks_;
  size_t head_ = 0;  // bytes of the first block already sent
  size_t bytes_ = 0;
};

// One connection. Reads block until their bytes have come, at most the read timeout;
// a closed, broken or timed-out connection is marked failed and then gives 0 at once.
//
// Once its socket is selected (setASync), the event wait serves the connection: what
// arrives is moved into the stream's buffer as the kernel reports it, so getPending and
// peekBytes make no system call, and writes never block: what the peer does not take is
// queued (at most kMaxQueued) and sent as it takes it. A connection that ends gives its
// descriptor back at once, and its 64 KiB buffers with it. A stream that was never
// selected reads and writes the socket directly, as tools and tests use it.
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

  // The bytes the stream holds for reading: what a read returns without waiting.
  int getPending() override;
  void close() override;

  // Copies bytes [offset, offset + count) of what the next reads would return, without
  // consuming them and without waiting; returns how many were copied (at most what is
  // pending past offset). Readers use it to see whether a whole message has arrived. A
  // look-ahead past the buffer takes more from the kernel, up to the held limit.
  int peekBytes(void* dst, int offset, int count);
  // The bytes that have arrived: those the stream holds and those the system holds for it,
  // so a read of that many never waits. Readers of large messages use it to take all that
  // is there in one read.
  size_t arrivedBytes();
  // Moves what the system holds for the stream into its buffer now, without waiting, the
  // buffer grown towards `want` bytes (as a look-ahead grows it): a reader of a large transfer
  // that took all the buffer held goes on at once instead of waiting for the next event.
  // Returns how many bytes came.
  size_t takeArrived(size_t want);
  // Bytes written that the peer has not taken yet.
  size_t queuedBytes() const { return queue_.bytes(); }
  // Ends a connection whose peer stopped taking what is queued: the queue is dropped, not
  // sent, and a console line tells `why`.
  void abandon(const char* why);

  const char* peerName() const { return peer_.c_str(); }
  // The peer has closed or reset its side: nothing more will arrive than is pending now.
  bool peerEnded() const { return inputEnded_ || failed(); }

  // Sends what every open connection has buffered; the host calls it after each dispatch.
  static void flushAll();
  // At the host's end: sends what connections still have queued, for at most kFinishMs in
  // all; what a peer has not taken by then is dropped, with a console line.
  static void finishAll();
  static constexpr uint64_t kFinishMs = 500;
  static int readTimeoutMs;  // 10 seconds unless the host sets another
  // Counts connections that failed or ended; a view of connections looks again when it moved.
  static unsigned endings;
  static constexpr size_t kMaxQueued = size_t(64) << 20;

  // What all connections together may hold of unread input and queued writes (those of
  // connections let go included). Past it the connection holding the most is dropped, with a
  // console line, until the rest fits; a message larger than the limit can never arrive.
  static size_t heldLimit;
  static constexpr size_t kDefaultHeldLimit = size_t(512) << 20;
  // Bytes held now, as last counted (what readers took since may still be in).
  static size_t heldBytes();
  // Bytes queued for all peers together, exactly: a server keeps downloads back by it.
  static size_t queuedOfAll();
  // Streams that took in bytes, sent some of their queue, failed or were closed since
  // forgetNews, collected once first asked for: a server that leaves quiet connections unvisited learns here which to
  // visit, whether or not their messages were dispatched. The list stays the layer's (a plug-in's allocator never frees
  // it).
  static const std::vector<TcpStream*>& withNews();
  static void forgetNews();
  // Lists the stream with news, so that its services are visited by the next pass: for one
  // that now waits for an answer its peer owes.
  void noteNews();

 protected:
  bool refill() override;
  void drainOutput() override;
  size_t readLarge(uint8_t* into, size_t count) override;
  bool writeLarge(const uint8_t* from, size_t count) override;

 private:
  friend class WSocket;
  static long onSocketEvent(SOCKET s, int ready, void* self);
  long socketEvent(int ready);
  void serveByEventWait();
  bool served();
  int descriptor() const { return socket ? socket->getHandle() : -1; }
  void setUp(int fd);

  // Reading.
  size_t receiveWaiting(size_t want);
  bool mayHoldMore();
  void growInput(size_t want);
  void shrinkInput();
  void noteEnd();
  void takeStock();
  void endOfInput();
  void releaseInput();

  // Writing.
  void transmit(const uint8_t* from, size_t count);
  void sendBlocking(const uint8_t* from, size_t count);
  bool waitForRoom(size_t count);
  void sendQueued();
  void broken(int error);
  void releaseOutput();

  void fail(const char* why);
  void noteEnded();
  void letGo();
  void closeDescriptor();
  void updateWatch();
  void tend(uint64_t now);
  void markBusy();
  bool endToTend() const;
  bool waitReadable();

  // First, beside the base's fields: what getPending looks at on every poll.
  bool watched_ = false;     // our handler reads and writes the socket in the event wait
  bool inputEnded_ = false;  // the peer closed or reset; what came before is still read
  int wants_ = -1;           // what the event wait was last asked to watch for
  std::string peer_;
  uint8_t* in_ = nullptr;
  size_t inCapacity_ = 0;
  uint8_t* out_ = nullptr;
  SendQueue queue_;
  int inputError_ = 0;
  uint64_t progressAt_ = 0;  // the end was seen, or what was left after it last moved
  size_t leftAtEnd_ = 0;
  bool busy_ = false;        // in the list flushAll visits
  bool listedNews_ = false;  // in the list withNews gives
  size_t counted_ = 0;       // this stream's part of the held bytes when last counted
  void countHeld();
  static void keepWithinLimit();
  TcpStream* prevOpen_ = nullptr;
  TcpStream* nextOpen_ = nullptr;
  static constexpr size_t kBufferSize = 64 * 1024;
};
