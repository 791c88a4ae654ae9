// The few socket operations the library needs. Every socket call of the library lives in
// net.cpp, so the Winsock build differs from the POSIX one in that file only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tweaklink::net {

using Handle = std::intptr_t;
constexpr Handle kNoSocket = -1;

// A resolved address, kept opaque so this header needs no system headers.
struct Address {
  alignas(8) unsigned char bytes[128] = {};
  int length = 0;
};

// Numeric addresses only (no name service): never waits.
bool resolveNumeric(const std::string& host, int port, Address& out);
// Any host name; may wait on the name service, so the link calls it off its own thread.
bool resolve(const std::string& host, int port, Address& out, std::string& error);

// A non-blocking TCP socket whose connect has begun; kNoSocket on failure.
Handle startConnect(const Address& address, std::string& error);

enum class Progress { pending, done, failed };
// Whether a connect begun by startConnect has finished; never waits.
Progress connectProgress(Handle socket, std::string& error);

// Result of one send or receive: bytes moved, or why none were.
struct Io {
  enum Kind { moved, wouldBlock, closed, failed } kind;
  std::size_t bytes;
};
Io sendSome(Handle socket, const void* data, std::size_t size);
Io receiveSome(Handle socket, void* into, std::size_t size);

// Waits at most `timeoutMs` for the socket to be readable (or writable); true when it is.
bool waitReady(Handle socket, bool forWriting, int timeoutMs);

// One socket of a wait on several.
struct Wait {
  Handle socket = kNoSocket;
  bool forWriting = false;
  bool ready = false;  // set by waitAny: readable (or writable), closed or failed
};
// Waits at most `timeoutMs` until one of the sockets is ready; marks those that are.
void waitAny(Wait* waits, int count, int timeoutMs);

// Ends both directions: a thread waiting on the socket wakes up and sees it closed.
void shutdownSocket(Handle socket);
// Sends what was queued, then the end of the stream; the socket stays open for reading.
void shutdownSending(Handle socket);
void closeSocket(Handle socket);

// The last socket error as text.
std::string lastError();

}  // namespace tweaklink::net
