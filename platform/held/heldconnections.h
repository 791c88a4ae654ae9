// Holding a new connection until it has spoken: what every listening socket selected for
// FD_ACCEPT does on both systems. A connection is taken from the backlog at once, shown to
// the peer filter, and held until its first 4 bytes are there or it ended; only then may the
// program take it, so a reader never waits in a handshake on a client that stays silent. One
// silent too long is closed. The policy is here once; what it asks of the system (accept,
// peek, watch, close) each system gives below it (heldsystem.h).
#pragma once

#include <kitwin.h>

#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <unordered_map>

namespace kitheld {

constexpr int kHandshakeBytes = 4;
constexpr int kDefaultSilentTimeoutMs = 30000;

void setSilentTimeout(int milliseconds);
void setPeerFilter(KitPeerFilter filter);
// Back to the defaults: 30 s, every peer taken.
void resetPolicy();
// The accept that the peer filter sees first, for a socket nobody holds connections for:
// a refused connection is closed and the next taken. INVALID_SOCKET when none is left.
SOCKET acceptAllowed(SOCKET listening);

// The connections one listening socket holds.
class HeldConnections {
 public:
  explicit HeldConnections(SOCKET listening) : listening_(listening) {}
  ~HeldConnections() { closeAll(); }
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  enum class Backlog { Empty, More, Stalled };
  struct Taken {
    Backlog end;
    bool tookAny;  // at least one connection came out of the backlog
  };
  // Takes at most `most` connections from the backlog. Short of descriptors the oldest
  // silent connection makes room; with none left to close the backlog is Stalled.
  Taken acceptWaiting(int most);
  // A held connection may have spoken, or the system saw it end; false when it is not one
  // of these.
  bool lookAgain(SOCKET s, bool ended = false);
  // Looks at every silent connection again, for a system whose notices may lag.
  void lookAtAll();
  // Closes those silent for the timeout or longer, oldest first.
  void dropSilent();
  // Closes the oldest still silent; false when there is none.
  bool dropOldestSilent();
  // The oldest connection that spoke, handed over as accept gives it; INVALID_SOCKET if none.
  SOCKET take();
  bool anyReady() const { return !ready_.empty(); }
  size_t readyCount() const { return ready_.size(); }
  // When the oldest silent connection is due to be closed (the system's milliseconds).
  std::optional<uint64_t> nextDrop() const;
  void closeAll();
  SOCKET listening() const { return listening_; }

 private:
  struct Silent {
    SOCKET socket;
    uint64_t since;
  };
  void hold(SOCKET s);
  void markReady(std::list<Silent>::iterator place);
  // Closes the oldest silent connection (true), or finds it has spoken (false).
  bool closeOrReadyOldest();

  SOCKET listening_;
  std::list<Silent> silent_;  // oldest first
  std::unordered_map<SOCKET, std::list<Silent>::iterator> places_;
  std::deque<SOCKET> ready_;  // in the order they spoke
};

}  // namespace kitheld
