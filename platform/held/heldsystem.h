// What holding connections asks of the system: one form per system (the layer's epoll wait
// in platform/events.cpp, Winsock's notices in platform/win32/connections.cpp).
#pragma once

#include <kitwin.h>

#include <cstdint>

struct sockaddr_storage;

namespace kitheld::sys {

enum class Accepted { Connection, None, OutOfDescriptors };
// One connection from a non-blocking listening socket, with its peer's address.
Accepted accept(SOCKET listening, SOCKET& connection, sockaddr_storage& peer, int& length);
// True when the connection has `bytes` bytes waiting, or ended (closed, reset, failed).
bool hasSpoken(SOCKET s, int bytes);
// The wait tells HeldConnections::lookAgain when the connection may have spoken.
void watch(SOCKET listening, SOCKET s);
void unwatch(SOCKET s);
// Unwatched and closed.
void close(SOCKET s);
// A connection taken from the holding: blocking again, as accept gives it.
void handOver(SOCKET s);
// True when the connection just taken leaves too few descriptors for the program's own work.
bool shortOfDescriptors(SOCKET s);
uint64_t nowMs();

}  // namespace kitheld::sys
