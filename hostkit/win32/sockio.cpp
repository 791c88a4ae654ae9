// The socket calls on Winsock 2. Connections are made non-blocking once (prepareConnection):
// Winsock has no per-call "do not wait", and a selected socket is non-blocking anyway.
#include "hostkit/sockio.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace sockio {

namespace {

// One call moves at most this much; Winsock counts in int.
int clamped(size_t count) { return static_cast<int>(std::min<size_t>(count, INT_MAX)); }

}  // namespace

// Winsock stays up until the process ends.
void start() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

int openTcp(int family) {
  SOCKET s = WSASocketA(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

// SO_REUSEADDR would let a second listener take the port on Windows; this refuses it.
void refuseSharedPort(int fd) {
  BOOL one = TRUE;
  setsockopt(socketOf(fd), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
}

void prepareConnection(int fd) {
  BOOL one = TRUE;
  setsockopt(socketOf(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  u_long nonBlocking = 1;
  ioctlsocket(socketOf(fd), FIONBIO, &nonBlocking);
}

int lastError() { return WSAGetLastError(); }
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool interrupted(int error) { return error == WSAEINTR; }

std::string errorText(int error) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "Winsock error %d", error);
  return text;
}

int64_t receive(int fd, void* into, size_t count) {
  return ::recv(socketOf(fd), static_cast<char*>(into), clamped(count), 0);
}

int64_t send(int fd, const void* from, size_t count) {
  return ::send(socketOf(fd), static_cast<const char*>(from), clamped(count), 0);
}

int64_t sendPieces(int fd, const Piece* pieces, int count) {
  WSABUF parts[16];
  count = std::min(count, 16);
  for (int i = 0; i < count; ++i)
    parts[i] = {static_cast<ULONG>(std::min<size_t>(pieces[i].size, INT_MAX)),
                static_cast<char*>(const_cast<void*>(pieces[i].data))};
  DWORD sent = 0;
  if (WSASend(socketOf(fd), parts, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) != 0) return -1;
  return sent;
}

size_t unread(int fd) {
  u_long waiting = 0;
  return ioctlsocket(socketOf(fd), FIONREAD, &waiting) == 0 ? waiting : 0;
}

void shutdownSending(int fd) { ::shutdown(socketOf(fd), SD_SEND); }

int poll(int fd, short events, int ms, short* revents) {
  WSAPOLLFD p{};
  p.fd = socketOf(fd);
  p.events = events;
  const int n = WSAPoll(&p, 1, ms);
  *revents = p.revents;
  return n;
}

}  // namespace sockio
