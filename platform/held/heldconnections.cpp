/*
 * Moves connections from a listening socket's backlog through two stages: silent, while their
 * first bytes are awaited, and ready, when take() may hand them out. acceptWaiting fills the
 * silent list, lookAgain and lookAtAll promote from it, and dropSilent closes what has waited too
 * long. The silent list and the map from socket to place change together, so a socket is in both
 * or in neither. The timeout and the peer filter are shared by all holders in the process.
 */
#include "heldconnections.h"

#include <algorithm>

#include "heldsystem.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace kitheld {

namespace {

int silentTimeoutMs = kDefaultSilentTimeoutMs;
KitPeerFilter peerFilter = nullptr;

bool allowed(const sockaddr_storage& peer, int length) {
  return !peerFilter || peerFilter(reinterpret_cast<const sockaddr*>(&peer), length);
}

}  // namespace

// At least 1: zero would let dropSilent close a connection in the millisecond it arrived, and a
// negative number would become huge in the cast to uint64_t.
void setSilentTimeout(int milliseconds) { silentTimeoutMs = std::max(milliseconds, 1); }

void setPeerFilter(KitPeerFilter filter) { peerFilter = filter; }

void resetPolicy() {
  silentTimeoutMs = kDefaultSilentTimeoutMs;
  peerFilter = nullptr;
}

SOCKET acceptAllowed(SOCKET listening) {
  for (;;) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    SOCKET c = INVALID_SOCKET;
    if (sys::accept(listening, c, peer, length) != sys::Accepted::Connection) return INVALID_SOCKET;
    if (allowed(peer, length)) {
      sys::handOver(c);
      return c;
    }
    sys::close(c);
  }
}

HeldConnections::Taken HeldConnections::acceptWaiting(int most) {
  Taken result{Backlog::More, false};
  for (int taken = 0; taken < most; ++taken) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    SOCKET c = INVALID_SOCKET;
    const sys::Accepted got = sys::accept(listening_, c, peer, length);
    if (got == sys::Accepted::None) {
      result.end = Backlog::Empty;
      return result;
    }
    if (got == sys::Accepted::OutOfDescriptors) {
      // A closed connection frees a descriptor, so the accept is tried again; the retry still
      // counts against `most`.
      if (dropOldestSilent()) continue;
      result.end = Backlog::Stalled;
      return result;
    }
    result.tookAny = true;
    if (!allowed(peer, length)) {
      sys::close(c);
      continue;
    }
    // Done before hold(), so the new connection cannot be the one closed to make room.
    if (sys::shortOfDescriptors(c)) dropOldestSilent();
    hold(c);
  }
  return result;
}

void HeldConnections::hold(SOCKET s) {
  auto place = silent_.insert(silent_.end(), Silent{s, sys::nowMs()});
  places_[s] = place;
  // The bytes may have come before the accept; such a connection is ready at once and is never
  // watched.
  if (sys::hasSpoken(s, kHandshakeBytes)) {
    markReady(place);
    return;
  }
  sys::watch(listening_, s);
}

void HeldConnections::markReady(std::list<Silent>::iterator place) {
  // Copied first, because erasing the list node destroys the socket value stored in it.
  const SOCKET s = place->socket;
  places_.erase(s);
  silent_.erase(place);
  sys::unwatch(s);
  ready_.push_back(s);
}

bool HeldConnections::lookAgain(SOCKET s, bool ended) {
  auto found = places_.find(s);
  if (found == places_.end()) return false;
  if (ended || sys::hasSpoken(s, kHandshakeBytes)) markReady(found->second);
  return true;
}

void HeldConnections::lookAtAll() {
  for (auto place = silent_.begin(); place != silent_.end();) {
    // Taken before markReady, which erases `place` and would leave nothing to step from.
    auto next = std::next(place);
    if (sys::hasSpoken(place->socket, kHandshakeBytes)) markReady(place);
    place = next;
  }
}

void HeldConnections::dropSilent() {
  const uint64_t now = sys::nowMs();
  // Oldest first, so the loop can stop at the first one still in time. With 30000 ms, one held
  // since 1000 goes at 31000, the moment nextDrop gives.
  while (!silent_.empty() && now - silent_.front().since >= static_cast<uint64_t>(silentTimeoutMs))
    closeOrReadyOldest();
}

bool HeldConnections::dropOldestSilent() {
  while (!silent_.empty())
    if (closeOrReadyOldest()) return true;
  return false;
}

// One whose bytes came after the wait last looked has spoken: it is ready, not closed.
bool HeldConnections::closeOrReadyOldest() {
  if (sys::hasSpoken(silent_.front().socket, kHandshakeBytes)) {
    markReady(silent_.begin());
    return false;
  }
  const SOCKET s = silent_.front().socket;
  places_.erase(s);
  silent_.pop_front();
  sys::close(s);
  return true;
}

SOCKET HeldConnections::take() {
  if (ready_.empty()) return INVALID_SOCKET;
  const SOCKET s = ready_.front();
  ready_.pop_front();
  sys::handOver(s);
  return s;
}

std::optional<uint64_t> HeldConnections::nextDrop() const {
  if (silent_.empty()) return std::nullopt;
  return silent_.front().since + static_cast<uint64_t>(silentTimeoutMs);
}

void HeldConnections::closeAll() {
  for (const Silent& s : silent_) sys::close(s.socket);
  for (SOCKET s : ready_) sys::close(s);
  silent_.clear();
  places_.clear();
  ready_.clear();
}

}  // namespace kitheld
