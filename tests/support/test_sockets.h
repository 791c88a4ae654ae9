// Plain sockets for test peers, on POSIX and on Winsock: the few calls that differ.
#pragma once

#include <algorithm>
#include <cstddef>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

using TestSocket = SOCKET;
constexpr TestSocket kNoSocket = INVALID_SOCKET;
constexpr int kTestSocketFlags = 0;
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0  // Winsock raises no signal on a broken connection
#endif

inline bool startTestSockets() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
inline void closeTestSocket(TestSocket s) { closesocket(s); }
inline int pollTestSockets(pollfd* sockets, unsigned count, int timeoutMs) {
  return WSAPoll(sockets, count, timeoutMs);
}
inline long testBytesWaiting(TestSocket s) {
  u_long waiting = 0;
  return ioctlsocket(s, FIONREAD, &waiting) == 0 ? static_cast<long>(waiting) : -1;
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using TestSocket = int;
constexpr TestSocket kNoSocket = -1;
constexpr int kTestSocketFlags = SOCK_CLOEXEC;  // not left open in the programs a test starts

inline bool startTestSockets() { return true; }
inline void closeTestSocket(TestSocket s) { ::close(s); }
inline int pollTestSockets(pollfd* sockets, unsigned count, int timeoutMs) { return ::poll(sockets, count, timeoutMs); }
inline long testBytesWaiting(TestSocket s) {
  int waiting = 0;
  return ioctl(s, FIONREAD, &waiting) == 0 ? waiting : -1;
}
#endif

// A TCP connection to `to` (dotted IPv4), spoken from `from` when one is given; kNoSocket
// when nobody listens there or an address is bad.
inline TestSocket connectTo(int port, const char* to, const char* from = nullptr) {
  startTestSockets();
  TestSocket s = ::socket(AF_INET, SOCK_STREAM | kTestSocketFlags, 0);
  if (s == kNoSocket) return s;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = inet_pton(AF_INET, to, &addr.sin_addr) == 1;
  if (ok && from)
    ok = inet_pton(AF_INET, from, &source.sin_addr) == 1 &&
         ::bind(s, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0;
  if (!ok || ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeTestSocket(s);
    return kNoSocket;
  }
  return s;
}

// A TCP connection to the loopback address; kNoSocket when nobody listens there.
inline TestSocket connectLoopback(int port) { return connectTo(port, "127.0.0.1"); }

// True when `s` becomes readable within `timeoutMs`.
inline bool testSocketReadable(TestSocket s, int timeoutMs) {
  pollfd p{};
  p.fd = s;
  p.events = POLLIN;
  return pollTestSockets(&p, 1, timeoutMs) > 0;
}

// What has come, without waiting: the count read, 0 at the peer's end, -1 when nothing waits.
inline long receiveNow(TestSocket s, void* into, size_t count) {
#ifdef _WIN32
  const long waiting = testBytesWaiting(s);
  if (waiting <= 0 && !testSocketReadable(s, 0)) return -1;
  const size_t take = waiting > 0 ? std::min(count, static_cast<size_t>(waiting)) : count;
  return ::recv(s, static_cast<char*>(into), static_cast<int>(take), 0);
#else
  return ::recv(s, into, count, MSG_DONTWAIT);
#endif
}
