#include "hostkit/socket.h"

#include <kitwin.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hostkit/pages.h"
#include "hostkit/sockio.h"
#include "hostkit/system.h"

namespace {

TcpStream* openStreams = nullptr;

// Unread input and queued writes of every connection, as last counted (see heldLimit).
size_t heldTotal = 0;
// What every send queue holds, kept by the queues themselves.
size_t queuedTotal = 0;

// Counted afresh: what was counted for a holder becomes what it holds now.
void recount(size_t& counted, size_t now) {
  heldTotal = heldTotal - counted + now;
  counted = now;
}

bool collectNews = false;
std::vector<TcpStream*>& streamsWithNews() {
  static auto* news = new std::vector<TcpStream*>;
  return *news;
}

// Streams with written bytes not yet sent, or an end to look after: all that flushAll visits,
// so a thousand quiet connections cost it nothing.
std::vector<TcpStream*>& busyStreams() {
  static auto* busy = new std::vector<TcpStream*>;
  return *busy;
}

// Bytes after the peer's end that nobody reads for this long let the descriptor go; the
// bytes themselves stay readable. A peer that only closed its sending half is answered
// within one pass, long before.
constexpr uint64_t kEndGraceMs = 1000;
constexpr size_t kQueueBlock = 64 * 1024;
constexpr size_t kLargestQueueBlock = 4 << 20;

uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string describeAddress(const sockaddr* addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (addr->sa_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(addr);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (addr->sa_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(addr);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

std::string describePeer(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown peer";
  return describeAddress(reinterpret_cast<sockaddr*>(&addr));
}

// Connection buffers come straight from the system and go back to it when released: a
// thousand connections that end leave no held memory behind, and the small objects of the
// server stay close together instead of each sitting between two buffers.
uint8_t* mapBuffer(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = pages::map(bytes);
  if (!block) throw std::bad_alloc();
  return static_cast<uint8_t*>(block);
}
void unmapBuffer(uint8_t* buffer, size_t bytes) { pages::unmap(buffer, bytes); }

// ---- exposure: where the server listens and who may connect

struct Network {
  uint32_t address;
  uint32_t mask;
};

std::string& listenAddress() {
  static auto* address = new std::string;
  return *address;
}

std::vector<Network>& allowedNetworks() {
  static auto* networks = new std::vector<Network>;
  return *networks;
}

int allowedPeer(const sockaddr* peer, int) {
  if (peer->sa_family == AF_INET) {
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(peer)->sin_addr.s_addr);
    for (const Network& n : allowedNetworks())
      if ((address & n.mask) == n.address) return 1;
  }
  if (sysCon)
    sysCon->print("tcpStream: refused a connection from %s: not an allowed address\n", describeAddress(peer).c_str());
  return 0;
}

// ---- connections we let go: what is queued still goes out, and the peer is not reset

// Closing a socket with unread bytes makes the kernel reset the connection, and the peer
// may lose what was sent last; such a socket shuts its sending side and reads what comes
// until the peer's end, for this long at most.
constexpr uint64_t kDrainMs = 2000;

bool nothingUnread(int fd) { return sockio::unread(fd) == 0; }

struct Closer {
  int fd;
  SendQueue queue;
  uint64_t progressAt;
  bool shut = false;   // our side has ended; reading until the peer's end
  size_t counted = 0;  // its part of the held bytes
};

void countCloser(Closer* c) { recount(c->counted, c->queue.bytes()); }

std::vector<Closer*>& closers() {
  static auto* all = new std::vector<Closer*>;
  return *all;
}

void endCloser(Closer* c) {
  recount(c->counted, 0);
  sockio::close(c->fd);
  std::erase(closers(), c);
  delete c;
}

// Reads and drops what the peer sends; true once it has ended.
bool discardInput(int fd) {
  uint8_t sink[16384];
  for (;;) {
    const int64_t n = sockio::receive(fd, sink, sizeof sink);
    if (n > 0) continue;
    const int error = n < 0 ? sockio::lastError() : 0;
    if (n < 0 && sockio::interrupted(error)) continue;
    return !(n < 0 && sockio::wouldBlock(error));
  }
}

// True when the closer is done and gone.
bool advanceCloser(Closer* c, int ready) {
  if (!c->queue.empty()) {
    if (!(ready & KIT_SOCKET_WRITABLE)) return false;
    const size_t before = c->queue.bytes();
    if (!c->queue.send(c->fd)) {
      endCloser(c);
      return true;
    }
    if (c->queue.bytes() < before) c->progressAt = nowMs();
    countCloser(c);
    if (!c->queue.empty()) return false;
  }
  if (!c->shut) {
    if (nothingUnread(c->fd)) {
      endCloser(c);
      return true;
    }
    sockio::shutdownSending(c->fd);
    c->shut = true;
    c->progressAt = nowMs();
    KitWatchSocket(c->fd, KIT_SOCKET_READABLE);
    ready |= KIT_SOCKET_READABLE;
  }
  if ((ready & KIT_SOCKET_READABLE) && discardInput(c->fd)) {
    endCloser(c);
    return true;
  }
  return false;
}

long closerEvent(SOCKET, int ready, void* self) {
  advanceCloser(static_cast<Closer*>(self), ready);
  return 0;
}

// A closer whose peer takes nothing for the read timeout, or does not end, is closed anyway.
void tendClosers(uint64_t now) {
  auto& all = closers();
  for (size_t i = all.size(); i-- > 0;) {
    Closer* c = all[i];
    const uint64_t limit = c->shut ? kDrainMs : static_cast<uint64_t>(TcpStream::readTimeoutMs);
    if (now - c->progressAt > limit) endCloser(c);
  }
}

// A peer that did not take what was queued for it before the host's end does not hold it.
void dropAtEnd(const std::string& peer, SendQueue& queue) {
  if (queue.empty()) return;
  if (sysCon)
    sysCon->print(
        "tcpStream: connection with %s: %zu bytes queued were not sent: the peer did not take them before the end\n",
        peer.c_str(), queue.bytes());
  queue.clear();
}

// Sends a queue to its end while the peer takes it, at most until `deadline`.
bool drainBlocking(int fd, SendQueue& queue, uint64_t deadline) {
  while (!queue.empty()) {
    const uint64_t now = nowMs();
    if (now >= deadline) return false;
    short revents = 0;
    const int n = sockio::poll(fd, POLLOUT, static_cast<int>(deadline - now), &revents);
    if (n < 0 && sockio::interrupted(sockio::lastError())) continue;
    if (n <= 0 || !queue.send(fd)) return false;
  }
  return true;
}

// Closes a connection we are done with: at once when nothing is queued or unread, else
// through a closer the event wait drives (or, for a socket it does not serve, here).
void closeConnection(int fd, SendQueue&& queue, bool served) {
  if (queue.empty() && nothingUnread(fd)) {
    sockio::close(fd);
    return;
  }
  auto* c = new Closer{fd, std::move(queue), nowMs()};
  closers().push_back(c);
  countCloser(c);
  if (!served || KitSetSocketHandler(fd, closerEvent, c) != 0) {
    drainBlocking(fd, c->queue, nowMs() + static_cast<uint64_t>(TcpStream::readTimeoutMs));
    endCloser(c);
    return;
  }
  KitWatchSocket(fd, c->queue.empty() ? KIT_SOCKET_READABLE : KIT_SOCKET_WRITABLE);
  advanceCloser(c, 0);
}

}  // namespace

int TcpStream::readTimeoutMs = 10000;
unsigned TcpStream::endings = 0;
size_t TcpStream::heldLimit = TcpStream::kDefaultHeldLimit;

// ---- SendQueue

SendQueue& SendQueue::operator=(SendQueue&& other) noexcept {
  if (this == &other) return *this;
  clear();
  blocks_.swap(other.blocks_);
  head_ = std::exchange(other.head_, 0);
  bytes_ = std::exchange(other.bytes_, 0);
  return *this;
}

void SendQueue::append(const uint8_t* from, size_t count) {
  if (count == 0) return;
  if (blocks_.empty() || blocks_.back().size + count > blocks_.back().capacity) {
    // Blocks grow with the queue, so even a full one is a few dozen mappings.
    const size_t capacity = std::max(count, std::clamp(bytes_, kQueueBlock, kLargestQueueBlock));
    blocks_.push_back({mapBuffer(capacity), 0, capacity});
  }
  Block& last = blocks_.back();
  std::memcpy(last.data + last.size, from, count);
  last.size += count;
  bytes_ += count;
  queuedTotal += count;
}

bool SendQueue::send(int fd) {
  while (bytes_ > 0) {
    sockio::Piece parts[16];
    int n = 0;
    for (auto it = blocks_.begin(); it != blocks_.end() && n < 16; ++it, ++n) {
      const size_t skip = n == 0 ? head_ : 0;
      parts[n] = {it->data + skip, it->size - skip};
    }
    const int64_t sent = sockio::sendPieces(fd, parts, n);
    if (sent < 0) {
      const int error = sockio::lastError();
      if (sockio::interrupted(error)) continue;
      return sockio::wouldBlock(error);
    }
    bytes_ -= static_cast<size_t>(sent);
    queuedTotal -= static_cast<size_t>(sent);
    size_t left = static_cast<size_t>(sent);
    while (left > 0) {
      const size_t inFirst = blocks_.front().size - head_;
      if (left < inFirst) {
        head_ += left;
        break;
      }
      left -= inFirst;
      release(blocks_.front());
      blocks_.erase(blocks_.begin());
      head_ = 0;
    }
  }
  return true;
}

void SendQueue::release(Block& block) { unmapBuffer(block.data, block.capacity); }

void SendQueue::clear() {
  for (Block& block : blocks_) release(block);
  blocks_ = std::vector<Block>();
  head_ = 0;
  queuedTotal -= bytes_;
  bytes_ = 0;
}

// ---- WSocket

bool WSocket::create(const char* host, int port) {
  sockio::start();
  closeSocket();
  if (!host || !*host) host = listenAddress().empty() ? nullptr : listenAddress().c_str();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  const std::string where = std::string(host ? host : "0.0.0.0") + ":" + service;
  if (getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) {
    noteListenFailure(where, "no such address");
    return false;
  }
  int fd = sockio::openTcp(found->ai_family);
  bool ok = fd >= 0;
  if (ok) {
    sockio::refuseSharedPort(fd);
    ok = bind(fd, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) == 0 && listen(fd, SOMAXCONN) == 0;
  }
  const int error = ok ? 0 : sockio::lastError();
  freeaddrinfo(found);
  if (!ok) {
    if (fd >= 0) sockio::close(fd);
    noteListenFailure(where, sockio::errorText(error));
    return false;
  }
  fd_ = fd;
  return true;
}

std::string& WSocket::listenFailureText() {
  static auto* text = new std::string;
  return *text;
}

void WSocket::noteListenFailure(const std::string& where, const std::string& why) {
  if (listenFailureText().empty()) listenFailureText() = where + ": " + why;
}

const std::string& WSocket::listenFailure() { return listenFailureText(); }

WSocket::~WSocket() { closeSocket(); }

void WSocket::closeSocket() {
  if (fd_ >= 0) sockio::close(fd_);
  fd_ = -1;
}

// Through the socket layer: while this socket is selected for FD_ACCEPT, the layer holds
// new connections until they have spoken, and only then hands them out.
bool WSocket::checkForConnections() {
  if (fd_ < 0) return false;
  return KitConnectionWaiting(fd_) == 1;
}

bool WSocket::setASync(HWND window, UINT message, long mask, int socket) {
  int watched = socket == -1 ? fd_ : socket;
  if (watched < 0) return false;
  // The stream's reader first: a selection made before it would have Winsock tell the window
  // at once of bytes the reader then takes itself.
  if (stream_ && watched == fd_ && window && mask) stream_->serveByEventWait();
  return sockio::select(watched, window, message, mask) == 0;
}

int WSocket::getPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

bool WSocket::setListenAddress(const char* address) {
  if (!address || !*address) return false;
  sockio::start();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(address, nullptr, &hints, &found) != 0 || !found) return false;
  freeaddrinfo(found);
  listenAddress() = address;
  return true;
}

bool WSocket::allowPeers(const char* network) {
  if (!network) return false;
  std::string text = network;
  int bits = 32;
  if (size_t slash = text.find('/'); slash != std::string::npos) {
    const std::string digits = text.substr(slash + 1);
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || value < 0 || value > 32) return false;
    bits = static_cast<int>(value);
    text.resize(slash);
  }
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  const uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
  allowedNetworks().push_back({ntohl(address.s_addr) & mask, mask});
  KitSetPeerFilter(allowedPeer);
  return true;
}

void WSocket::resetExposure() {
  listenAddress().clear();
  allowedNetworks().clear();
  KitSetPeerFilter(nullptr);
}

// ---- TcpStream: set-up and the end

TcpStream::TcpStream(WSocket* listening) {
  sockio::start();
  int fd = listening && listening->getHandle() >= 0 ? KitAcceptConnection(listening->getHandle()) : -1;
  setUp(fd);
}

TcpStream::TcpStream(const char* host, int port) {
  sockio::start();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int fd = -1;
  if (getaddrinfo(host, service.c_str(), &hints, &found) == 0 && found) {
    fd = sockio::openTcp(found->ai_family);
    if (fd >= 0 && ::connect(fd, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) != 0) {
      sockio::close(fd);
      fd = -1;
    }
    freeaddrinfo(found);
  }
  setUp(fd);
}

void TcpStream::setUp(int fd) {
  setOrderFlag(&flag);
  nextOpen_ = openStreams;
  if (openStreams) openStreams->prevOpen_ = this;
  openStreams = this;
  if (fd < 0) {
    peer_ = "no connection";
    markFailed();
    return;
  }
  in_ = mapBuffer(kBufferSize);
  inCapacity_ = kBufferSize;
  out_ = mapBuffer(kBufferSize);
  setInput(in_, in_);
  setOutput(out_, out_);  // the first write asks for room, and the stream becomes busy
  sockio::prepareConnection(fd);
  socket = new WSocket(fd);
  socket->stream_ = this;
  peer_ = describePeer(fd);
}

TcpStream::~TcpStream() {
  close();
  if (busy_) std::erase(busyStreams(), this);
  if (listedNews_) std::erase(streamsWithNews(), this);
  if (prevOpen_) prevOpen_->nextOpen_ = nextOpen_;
  else openStreams = nextOpen_;
  if (nextOpen_) nextOpen_->prevOpen_ = prevOpen_;
  delete socket;
  releaseInput();
  releaseOutput();
}

void TcpStream::close() {
  if (!failed()) {
    flush();
    noteEnded();
  }
  markFailed();
  releaseInput();
  letGo();
}

void TcpStream::fail(const char* why) {
  if (failed()) return;
  markFailed();
  noteEnded();
  if (sysCon) sysCon->print("tcpStream: connection with %s %s\n", peer_.c_str(), why);
  releaseInput();
  letGo();
}

void TcpStream::noteEnded() {
  ++endings;
  noteNews();
}

void TcpStream::noteNews() {
  if (!collectNews || listedNews_) return;
  listedNews_ = true;
  streamsWithNews().push_back(this);
}

const std::vector<TcpStream*>& TcpStream::withNews() {
  collectNews = true;
  return streamsWithNews();
}

void TcpStream::forgetNews() {
  for (TcpStream* s : streamsWithNews()) s->listedNews_ = false;
  streamsWithNews().clear();
}

size_t TcpStream::heldBytes() { return heldTotal; }

size_t TcpStream::queuedOfAll() { return queuedTotal; }

void TcpStream::countHeld() { recount(counted_, inputLeft() + queue_.bytes()); }

// The counts lag behind what readers took since, so all are counted afresh before anyone is
// dropped; then the largest holders go until the rest fits.
void TcpStream::keepWithinLimit() {
  if (heldTotal <= heldLimit) return;
  for (TcpStream* s = openStreams; s; s = s->nextOpen_) s->countHeld();
  for (Closer* c : closers()) countCloser(c);
  while (heldTotal > heldLimit) {
    TcpStream* stream = nullptr;
    for (TcpStream* s = openStreams; s; s = s->nextOpen_)
      if (!stream || s->counted_ > stream->counted_) stream = s;
    Closer* closer = nullptr;
    for (Closer* c : closers())
      if (!closer || c->counted > closer->counted) closer = c;
    const size_t streamHeld = stream ? stream->counted_ : 0;
    const size_t closerHeld = closer ? closer->counted : 0;
    if (streamHeld == 0 && closerHeld == 0) return;
    char why[160];
    std::snprintf(why, sizeof why,
                  "was dropped: it held %zu bytes, the most of all, when all connections held more than %zu MiB",
                  std::max(streamHeld, closerHeld), heldLimit >> 20);
    if (streamHeld >= closerHeld) {
      stream->queue_.clear();
      stream->fail(why);
      stream->countHeld();
    } else {
      if (sysCon) sysCon->print("tcpStream: connection with %s %s\n", describePeer(closer->fd).c_str(), why);
      endCloser(closer);
    }
  }
}

// Nothing more is read or written from here on. The descriptor goes to a closer, which
// still sends what is queued, so the stream's 64 KiB buffers go at once.
void TcpStream::letGo() {
  releaseOutput();
  const int fd = descriptor();
  if (fd < 0) return;
  const bool servedHere = served();
  socket->fd_ = -1;
  watched_ = false;
  SendQueue queue = std::move(queue_);
  queue_.clear();
  countHeld();
  closeConnection(fd, std::move(queue), servedHere);
}

void TcpStream::closeDescriptor() {
  queue_.clear();
  countHeld();
  if (socket) socket->closeSocket();
  watched_ = false;
}

void TcpStream::releaseInput() {
  unmapBuffer(in_, inCapacity_);
  in_ = nullptr;
  inCapacity_ = 0;
  setInput(nullptr, nullptr);
  countHeld();
}

void TcpStream::releaseOutput() {
  unmapBuffer(out_, kBufferSize);
  out_ = nullptr;
  setOutput(nullptr, nullptr);
}

// ---- the event wait's side

void TcpStream::serveByEventWait() {
  const int fd = descriptor();
  if (fd < 0 || failed()) return;
  if (KitSetSocketHandler(fd, onSocketEvent, this) != 0) return;
  watched_ = true;
  wants_ = -1;
  updateWatch();
}

bool TcpStream::served() { return watched_ && descriptor() >= 0 && KitSocketHandledBy(descriptor(), this); }

long TcpStream::onSocketEvent(SOCKET, int ready, void* self) {
  return static_cast<TcpStream*>(self)->socketEvent(ready);
}

long TcpStream::socketEvent(int ready) {
  if (ready & KIT_SOCKET_WRITABLE) {
    const size_t queued = queue_.bytes();
    sendQueued();
    // A writer holding back until its peer takes more learns here that it did.
    if (queue_.bytes() < queued) noteNews();
  }
  long events = 0;
  if ((ready & KIT_SOCKET_READABLE) && !failed() && !inputEnded_ && descriptor() >= 0) {
    if (receiveWaiting(0) > 0) events |= FD_READ;
    if (inputEnded_) {
      events |= FD_CLOSE;
      noteEnd();
    }
  }
  // A failure the base class found (a bad string count) ends the connection too.
  if (failed() && descriptor() >= 0) letGo();
  updateWatch();
  keepWithinLimit();
  return failed() ? events | FD_CLOSE : events;
}

// Reads while there is room, writes while bytes are queued; nothing once let go but the queue.
void TcpStream::updateWatch() {
  if (!watched_ || descriptor() < 0) return;
  int wants = 0;
  if (!failed() && !inputEnded_ && inputLeft() < inCapacity_) wants |= KIT_SOCKET_READABLE;
  if (!queue_.empty()) wants |= KIT_SOCKET_WRITABLE;
  if (wants == wants_) return;
  wants_ = wants;
  KitWatchSocket(descriptor(), wants);
}

void TcpStream::flushAll() {
  const uint64_t now = nowMs();
  std::vector<TcpStream*>& busy = busyStreams();
  size_t kept = 0;
  for (size_t i = 0; i < busy.size(); ++i) {
    TcpStream* s = busy[i];
    s->flush();
    s->tend(now);
    // An empty buffer without room: the next write asks for it and makes the stream busy again.
    if (s->out_ && s->outputUsed() == 0) s->setOutput(s->out_, s->out_);
    s->busy_ = s->outputUsed() > 0 || s->endToTend();
    if (s->busy_) busy[kept++] = s;
  }
  busy.resize(kept);
  if (!closers().empty()) tendClosers(now);
}

void TcpStream::markBusy() {
  if (busy_) return;
  busy_ = true;
  busyStreams().push_back(this);
}

bool TcpStream::endToTend() const { return inputEnded_ && !failed() && descriptor() >= 0; }

// Bytes after the peer's end that nobody reads let the descriptor go after a while.
void TcpStream::tend(uint64_t now) {
  if (!endToTend() || !queue_.empty()) return;
  if (inputLeft() != leftAtEnd_) {
    leftAtEnd_ = inputLeft();
    progressAt_ = now;
  } else if (now - progressAt_ >= kEndGraceMs) {
    closeDescriptor();
    releaseOutput();
    shrinkInput();
  }
}

void TcpStream::finishAll() {
  const uint64_t deadline = nowMs() + kFinishMs;
  for (TcpStream* s = openStreams; s; s = s->nextOpen_) {
    s->flush();
    if (s->descriptor() < 0 || s->queue_.empty()) continue;
    if (!drainBlocking(s->descriptor(), s->queue_, deadline)) dropAtEnd(s->peer_, s->queue_);
  }
  while (!closers().empty()) {
    Closer* c = closers().back();
    if (!drainBlocking(c->fd, c->queue, deadline)) dropAtEnd(describePeer(c->fd), c->queue);
    endCloser(c);
  }
}

// ---- reading

// The event wait has moved everything the kernel reported into the buffer, unless the buffer
// was full; a stream it does not serve has to ask.
bool TcpStream::mayHoldMore() {
  if (failed() || inputEnded_ || descriptor() < 0) return false;
  return !served() || inputLeft() == inCapacity_ || !(wants_ & KIT_SOCKET_READABLE);
}

// Takes what the kernel holds, without waiting, growing the buffer towards `want` bytes.
// Returns how many bytes it took.
size_t TcpStream::receiveWaiting(size_t want) {
  if (failed() || inputEnded_ || descriptor() < 0 || !in_) return 0;
  if (want > inCapacity_) growInput(std::min(want, heldLimit));
  else if (inputLeft() == 0 && inCapacity_ > kBufferSize) shrinkInput();
  const size_t left = inputLeft();
  if (inputPos() != in_ &&
      (left == 0 || inCapacity_ - static_cast<size_t>(inputPos() - in_) - left < inCapacity_ / 4)) {
    std::memmove(in_, inputPos(), left);
    setInput(in_, in_ + left);
  }
  size_t took = 0;
  for (;;) {
    uint8_t* end = in_ + (inputPos() - in_) + inputLeft();
    const size_t room = static_cast<size_t>(in_ + inCapacity_ - end);
    if (room == 0) break;
    const int64_t n = sockio::receive(descriptor(), end, room);
    if (n > 0) {
      setInput(inputPos(), end + n);
      took += static_cast<size_t>(n);
      if (static_cast<size_t>(n) < room && sockio::kShortReadTakesAll) break;  // the kernel had no more
      continue;
    }
    const int error = n < 0 ? sockio::lastError() : 0;
    if (n < 0 && sockio::interrupted(error)) continue;
    if (n < 0 && sockio::wouldBlock(error)) break;
    inputEnded_ = true;
    inputError_ = error;
    break;
  }
  countHeld();
  if (took > 0 || inputEnded_) noteNews();
  return took;
}

void TcpStream::growInput(size_t want) {
  const size_t capacity = std::min(heldLimit, std::max(want, inCapacity_ * 2));
  if (capacity <= inCapacity_) return;
  auto* bigger = mapBuffer(capacity);
  const size_t left = inputLeft();
  if (left) std::memcpy(bigger, inputPos(), left);
  unmapBuffer(in_, inCapacity_);
  in_ = bigger;
  inCapacity_ = capacity;
  setInput(in_, in_ + left);
}

// A buffer grown for a long look-ahead, or one whose connection is over, keeps only what it holds.
void TcpStream::shrinkInput() {
  const size_t left = inputLeft();
  const size_t capacity = descriptor() < 0 ? left : kBufferSize;
  if (!in_ || inCapacity_ <= capacity || left > capacity) return;
  auto* smaller = mapBuffer(capacity);
  if (left) std::memcpy(smaller, inputPos(), left);
  unmapBuffer(in_, inCapacity_);
  in_ = smaller;
  inCapacity_ = capacity;
  setInput(in_, in_ + left);
}

// The peer has ended; the stream fails once what it sent before has been read.
void TcpStream::noteEnd() {
  if (inputLeft() == 0) {
    endOfInput();
    return;
  }
  leftAtEnd_ = inputLeft();
  progressAt_ = nowMs();
  markBusy();
}

void TcpStream::endOfInput() { fail(inputError_ ? sockio::errorText(inputError_).c_str() : "was closed by the peer"); }

// A connection the event wait reads for the stream has nothing new unless the wait said so:
// no system call then.
int TcpStream::getPending() {
  if (failed()) return 0;
  if (!watched_ || inputEnded_ || !(wants_ & KIT_SOCKET_READABLE)) takeStock();
  return failed() ? 0 : static_cast<int>(std::min<size_t>(inputLeft(), INT_MAX));
}

// The slow side of getPending: a stream the wait does not serve, one paused with a full
// buffer, one whose peer has ended.
void TcpStream::takeStock() {
  if (mayHoldMore()) {
    receiveWaiting(0);
    keepWithinLimit();
    if (failed()) return;
  }
  if (inputLeft() == 0 && inputEnded_) {
    endOfInput();
    return;
  }
  updateWatch();
}

int TcpStream::peekBytes(void* dst, int offset, int count) {
  if (failed() || offset < 0 || count <= 0) return 0;
  const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count);
  if (inputLeft() < end && mayHoldMore()) {
    receiveWaiting(end);
    keepWithinLimit();
    if (failed()) return 0;
  }
  // With nothing left to look at, a peer that has ended shows as a read would find it.
  if (inputLeft() == 0 && inputEnded_) {
    endOfInput();
    return 0;
  }
  updateWatch();
  const size_t have = inputLeft();
  if (have <= static_cast<size_t>(offset)) return 0;
  const size_t n = std::min(static_cast<size_t>(count), have - static_cast<size_t>(offset));
  std::memcpy(dst, inputPos() + offset, n);
  return static_cast<int>(n);
}

size_t TcpStream::arrivedBytes() {
  if (failed()) return 0;
  const bool systemMayHold = !inputEnded_ && descriptor() >= 0;
  return inputLeft() + (systemMayHold ? sockio::unread(descriptor()) : 0);
}

size_t TcpStream::takeArrived(size_t want) {
  if (failed() || inputEnded_ || descriptor() < 0) return 0;
  const size_t took = receiveWaiting(want);
  if (inputEnded_) noteEnd();
  updateWatch();
  return took;
}

bool TcpStream::waitReadable() {
  const uint64_t deadline = nowMs() + static_cast<uint64_t>(readTimeoutMs);
  for (;;) {
    const uint64_t now = nowMs();
    const int left = now < deadline ? static_cast<int>(deadline - now) : 0;
    short revents = 0;
    const int n =
        sockio::poll(descriptor(), static_cast<short>(POLLIN | (queue_.empty() ? 0 : POLLOUT)), left, &revents);
    if (n > 0) {
      // The peer may wait for what is queued before it answers.
      if (revents & POLLOUT) sendQueued();
      if (failed()) return false;
      if (revents & (POLLIN | POLLHUP | POLLERR)) return true;
      continue;
    }
    if (n < 0 && sockio::interrupted(sockio::lastError())) continue;
    fail(n < 0 ? "failed while waiting" : "timed out");
    return false;
  }
}

bool TcpStream::refill() {
  if (failed() || descriptor() < 0 || !in_) {
    if (!failed()) endOfInput();
    return false;
  }
  for (;;) {
    receiveWaiting(1);
    keepWithinLimit();
    if (failed()) return false;
    if (inputLeft() > 0) {
      updateWatch();
      return true;
    }
    if (inputEnded_) {
      endOfInput();
      return false;
    }
    if (!waitReadable()) return false;
  }
}

size_t TcpStream::readLarge(uint8_t* into, size_t count) {
  if (count < kDirectBytes) return Stream::readLarge(into, count);
  flush();
  size_t got = 0;
  while (got < count && !failed()) {
    if (inputEnded_ || descriptor() < 0) {
      endOfInput();
      break;
    }
    const int64_t n = sockio::receive(descriptor(), into + got, count - got);
    const int error = n < 0 ? sockio::lastError() : 0;
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      inputEnded_ = true;
    } else if (sockio::interrupted(error)) {
      continue;
    } else if (sockio::wouldBlock(error)) {
      waitReadable();
    } else {
      inputEnded_ = true;
      inputError_ = error;
    }
  }
  return got;
}

// ---- writing

void TcpStream::drainOutput() {
  if (!out_) return;
  const uint8_t* from = outputBegin();
  size_t count = outputUsed();
  setOutput(out_, out_ + kBufferSize);
  markBusy();
  transmit(from, count);
}

bool TcpStream::writeLarge(const uint8_t* from, size_t count) {
  transmit(from, count);
  return true;
}

// In order after everything queued before; what the kernel does not take now is queued.
void TcpStream::transmit(const uint8_t* from, size_t count) {
  if (failed() || descriptor() < 0 || count == 0) return;
  if (!served()) {
    sendBlocking(from, count);
    return;
  }
  if (queue_.empty()) {
    for (;;) {
      const int64_t n = sockio::send(descriptor(), from, count);
      if (n >= 0) {
        from += n;
        count -= static_cast<size_t>(n);
        break;
      }
      const int error = sockio::lastError();
      if (sockio::interrupted(error)) continue;
      if (!sockio::wouldBlock(error)) {
        broken(error);
        return;
      }
      break;
    }
    if (count == 0) return;
  }
  if (!queue_.empty() && queue_.bytes() + count > kMaxQueued && !waitForRoom(count)) return;
  queue_.append(from, count);
  updateWatch();
  countHeld();
  keepWithinLimit();
}

// The queue is full: the peer has the read timeout to take some of it, or it is dropped.
bool TcpStream::waitForRoom(size_t count) {
  const uint64_t deadline = nowMs() + static_cast<uint64_t>(readTimeoutMs);
  for (;;) {
    const uint64_t now = nowMs();
    if (now >= deadline) break;
    short revents = 0;
    const int n = sockio::poll(descriptor(), POLLOUT, static_cast<int>(deadline - now), &revents);
    if (n < 0 && sockio::interrupted(sockio::lastError())) continue;
    if (n <= 0) break;
    sendQueued();
    if (failed()) return false;
    if (queue_.empty() || queue_.bytes() + count <= kMaxQueued) return true;
  }
  abandon("stopped taking data: 64 MiB were waiting for it");
  return false;
}

void TcpStream::abandon(const char* why) {
  queue_.clear();
  countHeld();
  fail(why);
}

void TcpStream::sendQueued() {
  if (descriptor() < 0 || queue_.empty()) return;
  if (!queue_.send(descriptor())) broken(sockio::lastError());
  countHeld();
}

// The peer reset the connection or went away: nothing more can be sent.
void TcpStream::broken(int error) {
  queue_.clear();
  if (!failed()) fail(sockio::errorText(error).c_str());
  else closeDescriptor();
}

// A stream the event wait does not serve has no one to send a queue later: it waits, at most
// the read timeout.
void TcpStream::sendBlocking(const uint8_t* from, size_t left) {
  while (left > 0) {
    const int64_t n = sockio::send(descriptor(), from, left);
    if (n > 0) {
      from += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    const int error = n < 0 ? sockio::lastError() : 0;
    if (n < 0 && sockio::interrupted(error)) continue;
    if (n < 0 && sockio::wouldBlock(error)) {
      short revents = 0;
      if (sockio::poll(descriptor(), POLLOUT, readTimeoutMs, &revents) > 0) continue;
      fail("stopped taking data");
      return;
    }
    fail(n < 0 ? sockio::errorText(error).c_str() : "was closed by the peer");
    return;
  }
}
