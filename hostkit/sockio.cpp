/*
 * Each function wraps one system call and keeps no state: a failure shows only in the return value
 * and errno, so lastError() must be read before another call overwrites it.
 */
#include "hostkit/sockio.h"

#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sockio {

void start() {}

int openTcp(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// The port is taken again at once after the host ends; a second live listener still fails.
void refuseSharedPort(int fd) {
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

void prepareConnection(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int lastError() { return errno; }
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool interrupted(int error) { return error == EINTR; }
std::string errorText(int error) { return std::strerror(error); }

// MSG_DONTWAIT applies to this call alone; the descriptor itself is not switched to non-blocking
// here.
int64_t receive(int fd, void* into, size_t count) { return ::recv(fd, into, count, MSG_DONTWAIT); }

// Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which by
// default ends the process; with it the call fails with EPIPE.
int64_t send(int fd, const void* from, size_t count) { return ::send(fd, from, count, MSG_NOSIGNAL | MSG_DONTWAIT); }

int64_t sendPieces(int fd, const Piece* pieces, int count) {
  iovec parts[16];
  // Pieces past the sixteenth are left out: given 20, the result counts bytes of the first 16 at
  // most, so the caller must continue from that count.
  if (count > 16) count = 16;
  for (int i = 0; i < count; ++i) parts[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
}

size_t unread(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 ? static_cast<size_t>(waiting) : 0;
}

void shutdownSending(int fd) { ::shutdown(fd, SHUT_WR); }

int poll(int fd, short events, int ms, short* revents) {
  pollfd p{fd, events, 0};
  // A signal ends the wait early with -1 and EINTR; it is not restarted here.
  const int n = ::poll(&p, 1, ms);
  *revents = p.revents;
  return n;
}

}  // namespace sockio
