// Sockets for POSIX systems and for Windows (Winsock 2); nothing else of the library calls
// the socket API.
#include "tweaklink/net.h"

#include <cstring>

#ifdef _WIN32
// WSAPoll came with Vista.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tweaklink::net {

namespace {

#ifdef _WIN32
using Native = SOCKET;
const int kSendFlags = 0;

// Winsock wants one start before the first call; it is never ended, as the process may
// keep sockets to its last moment.
bool started() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}
Native native(Handle socket) { return static_cast<Native>(socket); }
bool wouldBlockNow() {
  int code = WSAGetLastError();
  return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}
bool setNonBlocking(Native socket) {
  u_long on = 1;
  return ioctlsocket(socket, FIONBIO, &on) == 0;
}
int pollOne(Native socket, short events, int timeoutMs) {
  WSAPOLLFD p{socket, events, 0};
  return WSAPoll(&p, 1, timeoutMs) > 0 ? p.revents : 0;
}
#else
using Native = int;
#ifdef MSG_NOSIGNAL
const int kSendFlags = MSG_NOSIGNAL;
#else
const int kSendFlags = 0;
#endif

bool started() { return true; }
Native native(Handle socket) { return static_cast<Native>(socket); }
bool wouldBlockNow() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS; }
bool setNonBlocking(Native socket) {
  int flags = fcntl(socket, F_GETFL, 0);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}
int pollOne(Native socket, short events, int timeoutMs) {
  pollfd p{socket, events, 0};
  return ::poll(&p, 1, timeoutMs) > 0 ? p.revents : 0;
}
#endif

bool resolveWith(const std::string& host, int port, int flags, Address& out, std::string* error) {
  if (!started()) {
    if (error) *error = "the socket layer did not start";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (code != 0 || !found) {
    if (error) *error = "cannot resolve '" + host + "': " + gai_strerror(code);
    return false;
  }
  bool fits = found->ai_addrlen <= sizeof out.bytes;
  if (fits) {
    std::memcpy(out.bytes, found->ai_addr, found->ai_addrlen);
    out.length = static_cast<int>(found->ai_addrlen);
  } else if (error) {
    *error = "address of '" + host + "' too long";
  }
  freeaddrinfo(found);
  return fits;
}

}  // namespace

bool resolveNumeric(const std::string& host, int port, Address& out) {
  return resolveWith(host, port, AI_NUMERICHOST, out, nullptr);
}

bool resolve(const std::string& host, int port, Address& out, std::string& error) {
  return resolveWith(host, port, 0, out, &error);
}

Handle startConnect(const Address& address, std::string& error) {
  if (!started()) {
    error = "the socket layer did not start";
    return kNoSocket;
  }
  const auto* where = reinterpret_cast<const sockaddr*>(address.bytes);
  Native s = ::socket(where->sa_family, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
  if (s == INVALID_SOCKET) {
#else
  if (s < 0) {
#endif
    error = "socket: " + lastError();
    return kNoSocket;
  }
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
#ifdef SO_NOSIGPIPE
  setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  if (!setNonBlocking(s) || (::connect(s, where, static_cast<socklen_t>(address.length)) != 0 && !wouldBlockNow())) {
    error = "connect: " + lastError();
    closeSocket(static_cast<Handle>(s));
    return kNoSocket;
  }
  return static_cast<Handle>(s);
}

Progress connectProgress(Handle socket, std::string& error) {
  int events = pollOne(native(socket), POLLOUT, 0);
  if (events == 0) return Progress::pending;
  int code = 0;
  socklen_t size = sizeof code;
  if (getsockopt(native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size) != 0) code = -1;
  if (code == 0 && !(events & (POLLERR | POLLHUP))) return Progress::done;
  error = code > 0 ? "connect: " + std::string(std::strerror(code)) : "connect: refused";
  return Progress::failed;
}

Io sendSome(Handle socket, const void* data, std::size_t size) {
  int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
  auto sent = ::send(native(socket), static_cast<const char*>(data), chunk, kSendFlags);
  if (sent > 0) return {Io::moved, static_cast<std::size_t>(sent)};
  if (sent < 0 && wouldBlockNow()) return {Io::wouldBlock, 0};
  return {Io::failed, 0};
}

Io receiveSome(Handle socket, void* into, std::size_t size) {
  int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
  auto got = ::recv(native(socket), static_cast<char*>(into), chunk, 0);
  if (got > 0) return {Io::moved, static_cast<std::size_t>(got)};
  if (got == 0) return {Io::closed, 0};
  if (wouldBlockNow()) return {Io::wouldBlock, 0};
  return {Io::failed, 0};
}

bool waitReady(Handle socket, bool forWriting, int timeoutMs) {
  return pollOne(native(socket), forWriting ? POLLOUT : POLLIN, timeoutMs) != 0;
}

void waitAny(Wait* waits, int count, int timeoutMs) {
#ifdef _WIN32
  WSAPOLLFD fds[8];
#else
  pollfd fds[8];
#endif
  if (count > 8) count = 8;
  for (int i = 0; i < count; ++i) {
    fds[i].fd = native(waits[i].socket);
    fds[i].events = waits[i].forWriting ? POLLOUT : POLLIN;
    fds[i].revents = 0;
    waits[i].ready = false;
  }
#ifdef _WIN32
  if (WSAPoll(fds, static_cast<ULONG>(count), timeoutMs) <= 0) return;
#else
  if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return;
#endif
  for (int i = 0; i < count; ++i) waits[i].ready = fds[i].revents != 0;
}

void shutdownSocket(Handle socket) {
#ifdef _WIN32
  ::shutdown(native(socket), SD_BOTH);
#else
  ::shutdown(native(socket), SHUT_RDWR);
#endif
}

void shutdownSending(Handle socket) {
#ifdef _WIN32
  ::shutdown(native(socket), SD_SEND);
#else
  ::shutdown(native(socket), SHUT_WR);
#endif
}

void closeSocket(Handle socket) {
  if (socket == kNoSocket) return;
#ifdef _WIN32
  ::closesocket(native(socket));
#else
  ::close(native(socket));
#endif
}

std::string lastError() {
#ifdef _WIN32
  return "socket error " + std::to_string(WSAGetLastError());
#else
  return std::strerror(errno);
#endif
}

}  // namespace tweaklink::net
