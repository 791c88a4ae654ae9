// The socket calls TcpStream and WSocket make, one form per system (hostkit/sockio.cpp on
// POSIX, hostkit/win32/sockio.cpp on Winsock): the system's socket headers, reads and writes
// that never wait, errors, and the selection through the event wait, the kit's, the same on
// both. hostkit/socket.cpp is the same code on both; its connection buffers come from
// hostkit/pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <windows.h>

#include <kitwin.h>

namespace sockio {

// Once per process before the first socket (Winsock asks for it).
void start();

// A new TCP socket of `family`, not inherited by programs the host starts; -1 on failure.
int openTcp(int family);
// Listening sockets: a second listener on the same port is refused.
void refuseSharedPort(int fd);
// A connection as TcpStream keeps it: no delay for small writes, and (on Windows) never
// blocking, so reads and writes that must not wait can be made.
void prepareConnection(int fd);
// The socket of a descriptor, as the system's calls take it.
inline SOCKET socketOf(int fd) { return static_cast<SOCKET>(static_cast<intptr_t>(fd)); }
// Selects `fd` for the event wait's messages (a listener's connections held until they have
// spoken). 0 on success.
inline int select(int fd, HWND window, UINT message, long events) {
  return KitSelectSocket(socketOf(fd), window, message, events) == 0 ? 0 : -1;
}
// Ends every selection and handler of `fd`, and closes it.
inline void close(int fd) { KitCloseSocket(socketOf(fd)); }

// The error of the last failed call, and what it means.
int lastError();
bool wouldBlock(int error);
bool interrupted(int error);
std::string errorText(int error);

// Reads and writes that never wait: the count moved, 0 for the peer's end (reads), -1 with
// lastError() on an error, wouldBlock when nothing could be moved now.
int64_t receive(int fd, void* into, size_t count);
int64_t send(int fd, const void* from, size_t count);
// Several pieces in one call, in order.
struct Piece {
  const void* data;
  size_t size;
};
int64_t sendPieces(int fd, const Piece* pieces, int count);
// Bytes the system holds for reading; 0 when it cannot tell.
size_t unread(int fd);
// Whether a read that moved less than it asked for left nothing behind. Winsock may hand
// out less than it holds, so there a reader reads on until it would block.
#ifdef _WIN32
constexpr bool kShortReadTakesAll = false;
#else
constexpr bool kShortReadTakesAll = true;
#endif
void shutdownSending(int fd);

// Waits up to `ms` for `fd` (POLLIN, POLLOUT); returns what poll returns, `revents` set.
int poll(int fd, short events, int ms, short* revents);

}  // namespace sockio
