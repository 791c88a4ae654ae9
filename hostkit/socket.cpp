#include "hostkit/socket.h"

#include <kitwin.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "hostkit/system.h"

namespace {

TcpStream* openStreams = nullptr;

std::string describePeer(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown peer";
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

}  // namespace

int TcpStream::readTimeoutMs = 10000;

// ---- WSocket

bool WSocket::create(const char* host, int port) {
  closeSocket();
  if (host && !*host) host = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) return false;
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = fd >= 0;
  if (ok) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ok = bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 128) == 0;
  }
  freeaddrinfo(found);
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

WSocket::~WSocket() { closeSocket(); }

void WSocket::closeSocket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Through the socket layer: while this socket is selected for FD_ACCEPT, the layer holds
// new connections until they have spoken, and only then hands them out.
bool WSocket::checkForConnections() {
  if (fd_ < 0) return false;
  return KitConnectionWaiting(fd_) == 1;
}

bool WSocket::setASync(HWND window, UINT message, long mask, int socket) {
  int watched = socket == -1 ? fd_ : socket;
  if (watched < 0) return false;
  return WSAAsyncSelect(static_cast<SOCKET>(watched), window, message, mask) == 0;
}

int WSocket::getPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

// ---- TcpStream

TcpStream::TcpStream(WSocket* listening) {
  int fd = listening && listening->getHandle() >= 0 ? KitAcceptConnection(listening->getHandle()) : -1;
  setUp(fd);
}

TcpStream::TcpStream(const char* host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int fd = -1;
  if (getaddrinfo(host, service.c_str(), &hints, &found) == 0 && found) {
    fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
    freeaddrinfo(found);
  }
  setUp(fd);
}

void TcpStream::setUp(int fd) {
  setOrderFlag(&flag);
  in_ = new uint8_t[kBufferSize];
  out_ = new uint8_t[kBufferSize];
  setInput(in_, in_);
  setOutput(out_, out_ + kBufferSize);
  nextOpen_ = openStreams;
  if (openStreams) openStreams->prevOpen_ = this;
  openStreams = this;
  if (fd < 0) {
    peer_ = "no connection";
    markFailed();
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  socket = new WSocket(fd);
  peer_ = describePeer(fd);
}

TcpStream::~TcpStream() {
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
  if (failed()) return;
  markFailed();
  if (sysCon) sysCon->print("tcpStream: connection with %s %s\n", peer_.c_str(), why);
}

void TcpStream::close() {
  if (!socket || socket->getHandle() < 0) return;
  flush();
  socket->closeSocket();
  markFailed();
}

int TcpStream::getPending() {
  if (failed()) return 0;
  int waiting = 0;
  if (ioctl(socket->getHandle(), FIONREAD, &waiting) != 0) waiting = 0;
  return static_cast<int>(inputLeft()) + waiting;
}

int TcpStream::peekBytes(void* dst, int offset, int count) {
  if (failed() || offset < 0 || count <= 0) return 0;
  const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count);
  if (inputLeft() < end) takeWaiting(end);
  const size_t have = inputLeft();
  if (have <= static_cast<size_t>(offset)) return 0;
  const size_t n = std::min(static_cast<size_t>(count), have - static_cast<size_t>(offset));
  std::memcpy(dst, inputPos() + offset, n);
  return static_cast<int>(n);
}

void TcpStream::takeWaiting(size_t count) {
  const size_t left = inputLeft();
  if (left && inputPos() != in_) std::memmove(in_, inputPos(), left);
  setInput(in_, in_ + left);
  size_t have = left;
  while (have < count && have < kBufferSize) {
    ssize_t n = ::recv(socket->getHandle(), in_ + have, kBufferSize - have, MSG_DONTWAIT);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  setInput(in_, in_ + have);
}

bool TcpStream::waitReadable() {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{socket->getHandle(), POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail("failed while waiting");
      return false;
    }
    fail("timed out");
    return false;
  }
}

bool TcpStream::refill() {
  if (failed() || !socket) return false;
  for (;;) {
    ssize_t n = ::recv(socket->getHandle(), in_, kBufferSize, MSG_DONTWAIT);
    if (n > 0) {
      setInput(in_, in_ + n);
      return true;
    }
    if (n == 0) {
      fail("was closed by the peer");
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      fail(std::strerror(errno));
      return false;
    }
    if (!waitReadable()) return false;
  }
}

size_t TcpStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  flush();
  size_t got = 0;
  while (got < count && !failed()) {
    ssize_t n = ::recv(socket->getHandle(), into + got, count - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      fail("was closed by the peer");
    } else if (errno != EINTR) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) fail(std::strerror(errno));
      else waitReadable();
    }
  }
  return got;
}

void TcpStream::drainOutput() {
  const uint8_t* from = outputBegin();
  size_t count = outputUsed();
  setOutput(out_, out_ + kBufferSize);
  sendAll(from, count);
}

bool TcpStream::writeLarge(const uint8_t* from, size_t count) {
  sendAll(from, count);
  return true;
}

void TcpStream::sendAll(const uint8_t* from, size_t left) {
  if (failed() || !socket) return;
  while (left > 0) {
    ssize_t n = ::send(socket->getHandle(), from, left, MSG_NOSIGNAL);
    if (n > 0) {
      from += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{socket->getHandle(), POLLOUT, 0};
      if (::poll(&p, 1, readTimeoutMs) > 0) continue;
      fail("stopped taking data");
      return;
    }
    fail(n < 0 ? std::strerror(errno) : "was closed by the peer");
    return;
  }
}
