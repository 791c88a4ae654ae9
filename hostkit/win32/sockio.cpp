// The socket calls on Winsock 2. Connections are made non-blocking once (prepareConnection):
// Winsock has no per-call "do not wait", and a selected socket is non-blocking anyway.
#include "hostkit/sockio.h"

#include <kitwin.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace sockio {

namespace {

SOCKET toSocket(int fd) { return static_cast<SOCKET>(static_cast<intptr_t>(fd)); }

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
  setsockopt(toSocket(fd), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
}

void prepareConnection(int fd) {
  BOOL one = TRUE;
  setsockopt(toSocket(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  u_long nonBlocking = 1;
  ioctlsocket(toSocket(fd), FIONBIO, &nonBlocking);
}

// A listening socket's connections are held until they have spoken.
int select(int fd, HWND window, UINT message, long events) {
  if (events & FD_ACCEPT) return KitSelectListening(toSocket(fd), window, message) == 0 ? 0 : -1;
  return KitSelectSocket(toSocket(fd), window, message, events) == 0 ? 0 : -1;
}

void close(int fd) { KitCloseSocket(toSocket(fd)); }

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
  return ::recv(toSocket(fd), static_cast<char*>(into), clamped(count), 0);
}

int64_t send(int fd, const void* from, size_t count) {
  return ::send(toSocket(fd), static_cast<const char*>(from), clamped(count), 0);
}

int64_t sendPieces(int fd, const Piece* pieces, int count) {
  WSABUF parts[16];
  count = std::min(count, 16);
  for (int i = 0; i < count; ++i)
    parts[i] = {static_cast<ULONG>(std::min<size_t>(pieces[i].size, INT_MAX)),
                static_cast<char*>(const_cast<void*>(pieces[i].data))};
  DWORD sent = 0;
  if (WSASend(toSocket(fd), parts, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) != 0) return -1;
  return sent;
}

size_t unread(int fd) {
  u_long waiting = 0;
  return ioctlsocket(toSocket(fd), FIONREAD, &waiting) == 0 ? waiting : 0;
}

void shutdownSending(int fd) { ::shutdown(toSocket(fd), SD_SEND); }

int poll(int fd, short events, int ms, short* revents) {
  WSAPOLLFD p{};
  p.fd = toSocket(fd);
  p.events = events;
  const int n = WSAPoll(&p, 1, ms);
  *revents = p.revents;
  return n;
}

}  // namespace sockio
