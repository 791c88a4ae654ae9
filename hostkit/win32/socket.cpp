// Sockets on Winsock 2. The same WSocket and TcpStream as elsewhere: listening sockets go
// through the held-connection hand-over (KitSelectListening), connections are selected with
// WSAAsyncSelect, reads block on select() for at most the read timeout.
#include "hostkit/socket.h"

#include <kitwin.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "hostkit/system.h"

namespace {

// Carries TCP connections as buffered streams and opens the listening sockets they are accepted
// from. refill() and readLarge() bring bytes in, peekBytes() looks ahead without consuming, and
// drainOutput() and writeLarge() both send through sendAll(). An end, an error or a timeout marks
// the stream failed; from then on reads and writes do nothing, and the caller learns of it from
// failed(), not from an exception. Streams link themselves into the list that starts here, so that
// flushAll() can reach them.
TcpStream* openStreams = nullptr;

// Winsock needs starting once per process; it stays up until the process ends.
void startWinsock() {
  // The static is set up on the first call only, so create() and both stream constructors can each
  // call this before they touch a socket.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

// -1 widens through intptr_t to all one bits, which is INVALID_SOCKET, so "no socket" survives the
// trip in both directions.
SOCKET toSocket(int fd) { return static_cast<SOCKET>(static_cast<intptr_t>(fd)); }
int fromSocket(SOCKET s) { return s == INVALID_SOCKET ? -1 : static_cast<int>(s); }

// Line ends and the full stop are trimmed because fail() puts this text inside a line of its own.
// A code the system has no text for gives its number instead.
std::string describeError(int code) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "Winsock error %d", code);
  return text;
}

std::string describePeer(SOCKET s) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (getpeername(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown peer";
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

// Waits for `s` to become readable (or writable) for at most `ms`: 1 ready, 0 timed out, -1 failed.
int waitFor(SOCKET s, bool forWriting, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // tv_usec must stay below a million, hence the split: 2500 ms becomes 2 s and 500000
  // microseconds.
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  return select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &limit);
}

// One receive that does not wait, on a blocking or a non-blocking socket: -1 with
// WSAEWOULDBLOCK when nothing has come.
int receiveNow(SOCKET s, uint8_t* into, size_t space) {
  // A wait of 0 ms only asks. A select() that fails is reported like one that found nothing.
  if (waitFor(s, false, 0) <= 0) {
    WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  return ::recv(s, reinterpret_cast<char*>(into), static_cast<int>(std::min<size_t>(space, 1 << 30)), 0);
}

// Bytes the system holds for this connection, beyond what the stream's buffer has.
u_long waitingBytes(int fd) {
  u_long waiting = 0;
  // A failed query counts as nothing waiting, which sends refill() and readLarge() on to
  // waitReadable().
  if (ioctlsocket(toSocket(fd), FIONREAD, &waiting) != 0) waiting = 0;
  return waiting;
}

}  // namespace

// Milliseconds for one wait, shared by all streams. sendAll() uses it too, for a peer that takes
// no more data.
int TcpStream::readTimeoutMs = 10000;

// ---- WSocket

bool WSocket::create(const char* host, int port) {
  startWinsock();
  // The old socket goes first, so a create() that fails leaves the object with none.
  closeSocket();
  // With a null host, AI_PASSIVE yields the wildcard address, so an empty name listens on all of
  // the machine's IPv4 addresses.
  if (host && !*host) host = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) return false;
  SOCKET s = WSASocketA(found->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  bool ok = s != INVALID_SOCKET;
  if (ok) {
    // SO_REUSEADDR would let a second listener take the port on Windows; this refuses it.
    BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    ok = bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 && listen(s, 128) == 0;
  }
  freeaddrinfo(found);
  if (!ok) {
    if (s != INVALID_SOCKET) closesocket(s);
    return false;
  }
  fd_ = fromSocket(s);
  return true;
}

WSocket::~WSocket() { closeSocket(); }

void WSocket::closeSocket() {
  if (fd_ >= 0) {
    // Done while the handle is still open: once closed, its number may be given to another socket.
    KitSelectListening(toSocket(fd_), nullptr, 0);
    closesocket(toSocket(fd_));
  }
  fd_ = -1;
}

bool WSocket::checkForConnections() {
  if (fd_ < 0) return false;
  return KitConnectionWaiting(toSocket(fd_)) == 1;
}

bool WSocket::setASync(HWND window, UINT message, long mask, int socket) {
  // -1 stands for the object's own socket; another number is watched in its place.
  int watched = socket == -1 ? fd_ : socket;
  if (watched < 0) return false;
  // A listening socket's connections are held until they have spoken.
  if (mask & FD_ACCEPT) return KitSelectListening(toSocket(watched), window, message) == 0;
  // This call also makes the socket non-blocking, which is why the read and send loops have to
  // handle WSAEWOULDBLOCK.
  return WSAAsyncSelect(toSocket(watched), window, message, mask) == 0;
}

// Asks the system rather than remembering create()'s argument, so after a create() with port 0 it
// gives the port that was picked.
int WSocket::getPort() const {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(toSocket(fd_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

// ---- TcpStream

TcpStream::TcpStream(WSocket* listening) {
  startWinsock();
  // A null or closed listener gives -1, and setUp() then makes a stream that starts out failed.
  int fd = listening && listening->getHandle() >= 0 ? KitAcceptConnection(toSocket(listening->getHandle())) : -1;
  setUp(fd);
}

TcpStream::TcpStream(const char* host, int port) {
  startWinsock();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  SOCKET s = INVALID_SOCKET;
  if (getaddrinfo(host, service.c_str(), &hints, &found) == 0 && found) {
    s = WSASocketA(found->ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    // Only the first address found is tried, and readTimeoutMs does not bound this connect.
    if (s != INVALID_SOCKET && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
      closesocket(s);
      s = INVALID_SOCKET;
    }
    freeaddrinfo(found);
  }
  setUp(fromSocket(s));
}

void TcpStream::setUp(int fd) {
  setOrderFlag(&flag);
  in_ = new uint8_t[kBufferSize];
  out_ = new uint8_t[kBufferSize];
  setInput(in_, in_);
  setOutput(out_, out_ + kBufferSize);
  // Linked in before `fd` is looked at, so the destructor can unlink a stream that never had a
  // connection in the same way.
  nextOpen_ = openStreams;
  if (openStreams) openStreams->prevOpen_ = this;
  openStreams = this;
  if (fd < 0) {
    peer_ = "no connection";
    markFailed();
    return;
  }
  BOOL one = TRUE;
  // Small writes go out at once; gathering them is left to the stream's own output buffer.
  setsockopt(toSocket(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  socket = new WSocket(fd);
  peer_ = describePeer(toSocket(fd));
}

TcpStream::~TcpStream() {
  // Must come first: the flush inside needs both out_ and the socket, which are deleted below.
  close();
  if (prevOpen_) prevOpen_->nextOpen_ = nextOpen_;
  else openStreams = nextOpen_;
  if (nextOpen_) nextOpen_->prevOpen_ = prevOpen_;
  delete socket;
  delete[] in_;
  delete[] out_;
}

void TcpStream::flushAll() {
  for (TcpStream* s = openStreams; s; s = s->nextOpen_) s->flush();
}

void TcpStream::fail(const char* why) {
  // Only the first failure is marked and printed; what follows from it stays silent.
  if (failed()) return;
  markFailed();
  if (sysCon) sysCon->print("tcpStream: connection with %s %s\n", peer_.c_str(), why);
}

void TcpStream::close() {
  if (!socket || socket->getHandle() < 0) return;
  // Comes before markFailed(), since sendAll() sends nothing on a failed stream. The mark is set
  // directly and not through fail(), so an ordinary close prints nothing.
  flush();
  socket->closeSocket();
  markFailed();
}

int TcpStream::getPending() {
  if (failed()) return 0;
  return static_cast<int>(inputLeft() + waitingBytes(socket->getHandle()));
}

// What the socket holds is moved into the stream's buffer first: a peer may then send on
// while the bytes wait to be looked at, and the buffer grows to what is looked at (up to
// kMaxPeekBytes).
int TcpStream::peekBytes(void* dst, int offset, int count) {
  if (failed() || !socket || offset < 0 || count <= 0) return 0;
  size_t buffered = inputLeft();
  const size_t wanted = std::min(static_cast<size_t>(offset) + static_cast<size_t>(count), kMaxPeekBytes);
  if (buffered < wanted) {
    if (wanted > inCapacity_) {
      // At least doubles, up to the limit, so that growing looks do not copy each time: from 4096,
      // a wish for 5000 gives 8192 if kMaxPeekBytes allows it, and a wish for 20000 gives 20000.
      size_t capacity = std::max(wanted, std::min(2 * inCapacity_, kMaxPeekBytes));
      auto* grown = new uint8_t[capacity];
      std::memcpy(grown, inputPos(), buffered);
      delete[] in_;
      in_ = grown;
      inCapacity_ = capacity;
    } else {
      // The unread bytes slide to the front to make room behind them; old and new place may
      // overlap, so memcpy would not do.
      std::memmove(in_, inputPos(), buffered);
    }
    setInput(in_, in_ + buffered);
    // Takes what has already come and never waits, so the caller may get fewer bytes than it asked
    // for.
    while (buffered < inCapacity_) {
      int n = receiveNow(toSocket(socket->getHandle()), in_ + buffered, inCapacity_ - buffered);
      if (n > 0) {
        buffered += static_cast<size_t>(n);
        setInput(in_, in_ + buffered);
        continue;
      }
      int error = n < 0 ? WSAGetLastError() : 0;
      // An end or an error shows only once nothing is pending: until then the bytes are read.
      if (buffered == 0 && n == 0) fail("was closed by the peer");
      else if (buffered == 0 && error != WSAEWOULDBLOCK)
        fail(error == WSAECONNRESET ? "was closed by the peer" : describeError(error).c_str());
      break;
    }
  }
  if (static_cast<size_t>(offset) >= buffered) return 0;
  // With 9 bytes buffered, offset 4 and count 10 copy 5.
  size_t copied = std::min(static_cast<size_t>(count), buffered - static_cast<size_t>(offset));
  std::memcpy(dst, inputPos() + offset, copied);
  return static_cast<int>(copied);
}

bool TcpStream::waitReadable() {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  int n = waitFor(toSocket(socket->getHandle()), false, static_cast<int>(left < 0 ? 0 : left));
  if (n > 0) return true;
  // A timeout fails the stream for good; it is not a pause the caller can retry after.
  fail(n < 0 ? "failed while waiting" : "timed out");
  return false;
}

// A connection may be blocking (as handed over) or non-blocking (selected with
// WSAAsyncSelect): either way a read only starts once the socket is readable, so it never
// blocks past the read timeout.
bool TcpStream::refill() {
  if (failed() || !socket) return false;
  for (;;) {
    // Bytes already here skip the wait. A closed connection has none but counts as readable, so
    // recv() below returns 0 and shows the end.
    if (waitingBytes(socket->getHandle()) == 0 && !waitReadable()) return false;
    int n = ::recv(toSocket(socket->getHandle()), reinterpret_cast<char*>(in_), static_cast<int>(kBufferSize), 0);
    if (n > 0) {
      setInput(in_, in_ + n);
      return true;
    }
    if (n == 0) {
      fail("was closed by the peer");
      return false;
    }
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      fail(error == WSAECONNRESET ? "was closed by the peer" : describeError(error).c_str());
      return false;
    }
  }
}

size_t TcpStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  // Output still buffered goes first, as the peer may need it before it answers.
  flush();
  size_t got = 0;
  while (got < count && !failed()) {
    // The timeout starts afresh with each wait: it limits silence, not the length of the whole
    // read.
    if (waitingBytes(socket->getHandle()) == 0 && !waitReadable()) break;
    size_t want = std::min<size_t>(count - got, 1 << 30);
    int n = ::recv(toSocket(socket->getHandle()), reinterpret_cast<char*>(into + got), static_cast<int>(want), 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      fail("was closed by the peer");
    } else {
      int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) fail(error == WSAECONNRESET ? "was closed by the peer" : describeError(error).c_str());
    }
  }
  return got;
}

void TcpStream::drainOutput() {
  // Start and length are taken before setOutput() resets them; the bytes stay in out_ while they
  // are sent.
  const uint8_t* from = outputBegin();
  size_t count = outputUsed();
  setOutput(out_, out_ + kBufferSize);
  sendAll(from, count);
}

bool TcpStream::writeLarge(const uint8_t* from, size_t count) {
  sendAll(from, count);
  // Does not tell whether the send worked; that shows in failed().
  return true;
}

void TcpStream::sendAll(const uint8_t* from, size_t left) {
  if (failed() || !socket) return;
  SOCKET s = toSocket(socket->getHandle());
  while (left > 0) {
    int chunk = static_cast<int>(std::min<size_t>(left, 1 << 30));
    int n = ::send(s, reinterpret_cast<const char*>(from), chunk, 0);
    if (n > 0) {
      // send() may take only part of the chunk, so the loop goes on from the first byte not taken.
      from += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    int error = n < 0 ? WSAGetLastError() : 0;
    if (error == WSAEWOULDBLOCK) {
      // A non-blocking socket has no room just now; the same bytes are tried again once it is
      // writable.
      if (waitFor(s, true, readTimeoutMs) > 0) continue;
      fail("stopped taking data");
      return;
    }
    // Error 0 stands for a send() that returned 0.
    fail(error == 0 || error == WSAECONNRESET || error == WSAECONNABORTED ? "was closed by the peer"
                                                                          : describeError(error).c_str());
    return;
  }
}
