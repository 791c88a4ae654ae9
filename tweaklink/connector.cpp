/*
 * Keeps up to two connections to the server: app_, which announces the game, and editor_, which
 * carries the editor's data. cycle starts idle channels and expires late ones, wait watches their
 * sockets, and onReady moves a ready one through connecting, handshaking and open. The link's own
 * thread repeats these two calls or, without it, step makes them once. Input is handed over in an
 * EditorPipe under that pipe's lock, and a few other values under slotLock_. A failure of the
 * channel that mainChannel picks sets the status and the retry time.
 */
#include "tweaklink/connector.h"

#include <algorithm>

#include "tweaklink/registry.h"

namespace tweaklink::detail {

namespace {

// The server lists names of at most 255 bytes.
constexpr std::size_t kMaxAppName = 255;
// Past this much unread input the thread stops reading, so a game that stops polling holds
// the server back instead of growing without bound.
constexpr std::size_t kReadChunk = std::size_t(256) << 10;
constexpr std::size_t kChunkLimit = 64;  // chunks of at most kReadChunk each: 16 MiB
// How long the thread sleeps at most before it looks at its stop flag again.
constexpr int kIdleWaitMs = 20;
constexpr auto kGoodbyeWait = std::chrono::milliseconds(200);

// The caller makes sure that four bytes are there from this offset on; 0, 0, 1, 0 reads as 256.
std::int32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::int32_t>(loadBig32(bytes.data() + at));
}

}  // namespace

// Owned jointly by the channel and the detached lookup thread, so either may let go first. The
// thread writes the plain fields before its release store to done, and they are read only after an
// acquire load has seen it.
struct Connector::Lookup {
  std::atomic<bool> done{false};
  bool ok = false;
  net::Address address;
  std::string error;
};

// ---- EditorPipe

bool EditorPipe::send(Writer& out) {
  // Held for the whole loop: closeChannel takes the same lock to clear the socket before it closes
  // the handle, so the handle stays valid while sending.
  std::lock_guard<std::mutex> guard(lock);
  if (socket == net::kNoSocket) return false;
  while (!out.empty()) {
    net::Io io = net::sendSome(socket, out.data(), out.size());
    // A full socket is no failure: if 60 of 100 bytes went out, 40 stay in the writer for the next
    // call.
    if (io.kind == net::Io::wouldBlock) return true;
    if (io.kind != net::Io::moved) return false;
    out.consume(io.bytes);
  }
  return true;
}

// Only shuts the socket down; the connector closes it once cycle sees dropRequested. The flag is
// set first, so it is there when the shutdown wakes the connector.
void EditorPipe::drop() {
  dropRequested.store(true);
  std::lock_guard<std::mutex> guard(lock);
  if (socket != net::kNoSocket) net::shutdownSocket(socket);
}

// ---- Connector

Connector::Connector(const Options& options) : options_(options), delay_(options.retryMin) {
  appName_ = options.appName.substr(0, std::min(options.appName.size(), kMaxAppName));
  app_.isApp = true;
  retryAt_ = Clock::now();
  if (options_.thread) thread_ = std::thread([this] { run(); });
}

Connector::~Connector() { stop(); }

// Can be called again: the exchange, or the joined thread, keeps goodbye from running twice. With
// a thread, goodbye runs there, at the end of run.
void Connector::stop() {
  if (!options_.thread) {
    if (!stop_.exchange(true)) goodbye();
    return;
  }
  if (!thread_.joinable()) return;
  {
    // Without this lock the flag could change between the sleeper's check and its wait, and the
    // notification would be lost until the timeout.
    std::lock_guard<std::mutex> guard(sleepLock_);
    stop_.store(true);
  }
  wake_.notify_all();
  thread_.join();
}

std::shared_ptr<EditorPipe> Connector::takeOpened() {
  std::lock_guard<std::mutex> guard(slotLock_);
  // Moving out leaves the slot null, so each opened pipe is handed out once.
  return std::move(opened_);
}

bool Connector::takeListRequest() {
  std::lock_guard<std::mutex> guard(slotLock_);
  bool requested = listRequested_;
  listRequested_ = false;
  return requested;
}

std::string Connector::problem() const {
  std::lock_guard<std::mutex> guard(slotLock_);
  return problem_;
}

void Connector::note(const std::string& why) {
  std::lock_guard<std::mutex> guard(slotLock_);
  problem_ = why;
}

void Connector::run() {
  while (!stop_.load()) wait(cycle(), true);
  goodbye();
}

void Connector::step() {
  if (!stop_.load(std::memory_order_relaxed)) wait(cycle(), false);
}

Connector::Clock::time_point Connector::cycle() {
  Clock::time_point now = Clock::now();
  Channel& main = mainChannel();
  if (main.phase == Channel::Phase::idle && now >= retryAt_) begin(main, now);
  if (editorWanted_ && editor_.phase == Channel::Phase::idle) {
    // Cleared before begin, which can fail at once, so one request makes one attempt.
    editorWanted_ = false;
    begin(editor_, now);
  }
  advance(app_, now);
  advance(editor_, now);
  if (editor_.pipe && editor_.pipe->dropRequested.load()) fail(editor_, "dropped by the game");
  return now;
}

void Connector::setStatus(Status status) {
  if (status_.exchange(status) != status) signal();
}

void Connector::begin(Channel& c, Clock::time_point now) {
  if (&c == &mainChannel()) setStatus(Status::connecting);
  c.got.clear();
  c.deadline = now + options_.connectTimeout;
  net::Address address;
  if (net::resolveNumeric(options_.server.host, options_.server.port, address)) {
    connectTo(c, address, now);
    return;
  }
  if (!options_.thread) {
    lookUpHere(c, now);
    return;
  }
  // Names may wait on the name service: that happens on a thread of its own, which the
  // connection thread does not wait for.
  c.phase = Channel::Phase::resolving;
  auto lookup = std::make_shared<Lookup>();
  c.lookup = lookup;
  // Copies, because the detached thread may outlive the connector and its options.
  std::string host = options_.server.host;
  int port = options_.server.port;
  std::thread([lookup, host, port] {
    lookup->ok = net::resolve(host, port, lookup->address, lookup->error);
    lookup->done.store(true, std::memory_order_release);
  }).detach();
}

// Without a thread of its own the link asks the game's lookup, or the name service itself.
void Connector::lookUpHere(Channel& c, Clock::time_point now) {
  const std::string& host = options_.server.host;
  net::Address address;
  std::string error;
  bool found;
  if (options_.lookup) {
    // The game's function must return a numeric address; a name fails here and is not passed on to
    // the name service.
    std::string numeric = options_.lookup(host);
    found = net::resolveNumeric(numeric, options_.server.port, address);
    if (!found) error = "the game's lookup gave no numeric address for " + host;
  } else {
    found = net::resolve(host, options_.server.port, address, error);
  }
  if (found) connectTo(c, address, now);
  else fail(c, error);
}

void Connector::connectTo(Channel& c, const net::Address& address, Clock::time_point now) {
  std::string error;
  net::Handle socket = net::startConnect(address, error);
  if (socket == net::kNoSocket) {
    fail(c, error);
    return;
  }
  c.socket = socket;
  c.phase = Channel::Phase::connecting;
  c.deadline = now + options_.connectTimeout;
  // The pipe exists from here on, but opened publishes it only after the handshake, so until then
  // the game cannot send on it.
  if (!c.isApp) {
    c.pipe = std::make_shared<EditorPipe>();
    c.pipe->socket = socket;
  }
}

void Connector::advance(Channel& c, Clock::time_point now) {
  if (c.phase == Channel::Phase::resolving && c.lookup->done.load(std::memory_order_acquire)) {
    // Held locally because fail still reads the error text after closeChannel has reset the
    // channel.
    std::shared_ptr<Lookup> lookup = std::move(c.lookup);
    if (!lookup->ok) {
      fail(c, lookup->error);
      return;
    }
    connectTo(c, lookup->address, now);
    return;
  }
  bool waiting = c.phase == Channel::Phase::resolving || c.phase == Channel::Phase::connecting ||
                 c.phase == Channel::Phase::handshaking;
  if (waiting && now > c.deadline)
    fail(c, "no answer from " + options_.server.host + ":" + std::to_string(options_.server.port));
}

void Connector::wait(Clock::time_point now, bool block) {
  net::Wait waits[2];
  Channel* of[2];
  int count = 0;
  bool backedUp = false;
  for (Channel* c : {&app_, &editor_}) {
    if (c->socket == net::kNoSocket) continue;
    if (c->phase == Channel::Phase::open && !c->isApp) {
      std::lock_guard<std::mutex> guard(c->pipe->lock);
      // A backed-up editor socket is left out of the wait, since its unread input would end every
      // wait at once; the 1 ms limit below looks again soon for room.
      if (c->pipe->received.size() >= kChunkLimit) {
        backedUp = true;
        continue;
      }
    }
    waits[count].socket = c->socket;
    waits[count].forWriting = c->phase == Channel::Phase::connecting;
    of[count++] = c;
  }
  Clock::time_point until = now + std::chrono::milliseconds(backedUp ? 1 : kIdleWaitMs);
  if (mainChannel().phase == Channel::Phase::idle) until = std::min(until, retryAt_);
  for (Channel* c : {&app_, &editor_}) {
    // A lookup has no socket that could end the wait, so it is looked at every 5 ms.
    if (c->phase == Channel::Phase::resolving) until = std::min(until, now + std::chrono::milliseconds(5));
    if (c->phase != Channel::Phase::idle && c->phase != Channel::Phase::open) until = std::min(until, c->deadline);
  }
  auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  int ms = block ? static_cast<int>(std::max<long long>(timeout, 0)) : 0;
  // With no socket to watch, the condition variable does the sleeping, which lets stop end it
  // early.
  if (count == 0) {
    if (!block) return;
    std::unique_lock<std::mutex> sleeping(sleepLock_);
    wake_.wait_for(sleeping, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    return;
  }
  net::waitAny(waits, count, ms);
  Clock::time_point after = Clock::now();
  // A failing app_ can close editor_ too; onReady then finds it idle and does nothing, though its
  // ready flag is set.
  for (int i = 0; i < count; ++i)
    if (waits[i].ready) onReady(*of[i], after);
}

void Connector::onReady(Channel& c, Clock::time_point now) {
  switch (c.phase) {
    case Channel::Phase::connecting: {
      std::string error;
      net::Progress progress = net::connectProgress(c.socket, error);
      if (progress == net::Progress::failed) fail(c, error);
      if (progress != net::Progress::done) return;
      Writer hello;
      hello.putInt(c.isApp ? kTagApp : kTagAge);
      if (c.isApp) hello.putString(appName_);
      net::Io io = net::sendSome(c.socket, hello.data(), hello.size());
      // The greeting is short, so a partial send counts as a failure and no unsent rest has to be
      // kept.
      if (io.kind != net::Io::moved || io.bytes != hello.size()) {
        fail(c, "the handshake could not be sent");
        return;
      }
      c.phase = Channel::Phase::handshaking;
      c.deadline = now + options_.connectTimeout;
      return;
    }
    case Channel::Phase::handshaking: handshake(c, now); return;
    case Channel::Phase::open:
      if (c.isApp) {
        std::uint8_t bytes[256];
        net::Io io = net::receiveSome(c.socket, bytes, sizeof bytes);
        if (io.kind == net::Io::moved) readApp(c, bytes, io.bytes);
        if (io.kind == net::Io::closed || io.kind == net::Io::failed) fail(c, "the server closed the connection");
      } else {
        readEditor(c);
      }
      return;
    default: return;
  }
}

// The reply to 'app' is 0 then 1; to 'age' it is 0. Whatever follows in the same bytes
// already belongs to the service.
void Connector::handshake(Channel& c, Clock::time_point) {
  std::uint8_t bytes[256];
  net::Io io = net::receiveSome(c.socket, bytes, sizeof bytes);
  if (io.kind == net::Io::wouldBlock) return;
  if (io.kind != net::Io::moved) {
    fail(c, "the server closed the connection during the handshake");
    return;
  }
  // The reply may arrive in pieces, so bytes gather here. If an editor reply comes as 10 bytes, 4
  // are the answer and 6 go on to opened.
  c.got.insert(c.got.end(), bytes, bytes + io.bytes);
  std::size_t need = c.isApp ? 8 : 4;
  if (c.got.size() < 4) return;
  if (wordAt(c.got, 0) != 0) {
    fail(c, "the server refused the service");
    return;
  }
  if (c.got.size() < need) return;
  if (c.isApp && wordAt(c.got, 4) != 1) {
    fail(c, "the server answered the client application unexpectedly");
    return;
  }
  std::vector<std::uint8_t> rest(c.got.begin() + static_cast<std::ptrdiff_t>(need), c.got.end());
  c.got.clear();
  opened(c, rest.data(), rest.size());
}

void Connector::opened(Channel& c, const std::uint8_t* rest, std::size_t size) {
  c.phase = Channel::Phase::open;
  if (&c == &mainChannel()) {
    setStatus(Status::connected);
    // A completed handshake, not a mere connect, ends the growth of the retry delay.
    delay_ = options_.retryMin;
    note("");
  }
  if (c.isApp) {
    readApp(c, rest, size);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(slotLock_);
    opened_ = c.pipe;
  }
  signal();
  if (size > 0) deliver(c, Bytes(rest, rest + size));
}

// The client application's connection carries single words: a click in the client list
// asks for an editor connection; 0xFFFF is the server's goodbye.
void Connector::readApp(Channel& c, const std::uint8_t* data, std::size_t size) {
  c.got.insert(c.got.end(), data, data + size);
  std::size_t at = 0;
  // Only whole words are taken: of 10 bytes, two words are read and 2 bytes wait in the buffer for
  // the rest.
  for (; at + 4 <= c.got.size(); at += 4) {
    std::int32_t word = wordAt(c.got, at);
    if (word == kServerClosing) {
      fail(c, "the server is closing");
      // closeChannel has emptied the buffer, so the erase below must not run.
      return;
    }
    if (word != kTagAge) continue;
    if (editor_.phase == Channel::Phase::idle) {
      // The next cycle opens the connection. While one is already under way or open, the click
      // becomes a list request for the game instead.
      editorWanted_ = true;
    } else {
      std::lock_guard<std::mutex> guard(slotLock_);
      listRequested_ = true;
    }
    signal();
  }
  c.got.erase(c.got.begin(), c.got.begin() + static_cast<std::ptrdiff_t>(at));
}

// Each receive goes into a chunk of its own, handed over whole: no copy, no clearing.
void Connector::readEditor(Channel& c) {
  for (;;) {
    Bytes chunk;
    {
      std::lock_guard<std::mutex> guard(c.pipe->lock);
      if (!c.pipe->spare.empty()) {
        chunk = std::move(c.pipe->spare.back());
        c.pipe->spare.pop_back();
      }
    }
    chunk.resize(kReadChunk);
    net::Io io = net::receiveSome(c.socket, chunk.data(), chunk.size());
    if (io.kind == net::Io::wouldBlock) return;
    if (io.kind != net::Io::moved) {
      fail(c, "the server closed the editor connection");
      return;
    }
    chunk.resize(io.bytes);
    deliver(c, std::move(chunk));
    if (io.bytes < kReadChunk) return;  // all there was; the next wait tells of more
  }
}

void Connector::deliver(Channel& c, Bytes chunk) {
  {
    std::lock_guard<std::mutex> guard(c.pipe->lock);
    c.pipe->received.push_back(std::move(chunk));
  }
  signal();
}

void Connector::closeChannel(Channel& c, const std::string& why) {
  if (c.pipe) {
    std::lock_guard<std::mutex> guard(c.pipe->lock);
    // Cleared under the lock before the handle is closed, so send and drop cannot use a closed
    // one. The received chunks stay in the pipe for whoever still holds it.
    c.pipe->socket = net::kNoSocket;
    c.pipe->ended = true;
    c.pipe->why = why;
  }
  net::closeSocket(c.socket);
  c.socket = net::kNoSocket;
  c.pipe.reset();
  c.lookup.reset();
  c.got.clear();
  c.phase = Channel::Phase::idle;
  signal();
}

// A lost client application takes its editor connection along: the server went away.
void Connector::fail(Channel& c, const std::string& why) {
  closeChannel(c, why);
  if (&c != &mainChannel()) return;
  note(why);
  setStatus(Status::disconnected);
  retryAt_ = Clock::now() + delay_;
  // The delay doubles after its use: with retryMin 1 s and retryMax 10 s the waits are 1, 2, 4, 8
  // and then 10 s.
  delay_ = std::min(delay_ * 2, options_.retryMax);
  if (c.isApp && editor_.phase != Channel::Phase::idle)
    closeChannel(editor_, "the client application's connection ended");
  // A request from the lost connection must not open an editor on the next one.
  editorWanted_ = false;
}

// 0xFFFF ends the client application's record; the editor connection was sent its goodbye by
// the game's thread. Each end of the stream is waited for a moment, so the goodbye is read
// before the socket closes.
void Connector::goodbye() {
  if (app_.phase == Channel::Phase::open) {
    Writer bye;
    bye.putInt(kServerClosing);
    net::sendSome(app_.socket, bye.data(), bye.size());
  }
  std::vector<Channel*> open;
  for (Channel* c : {&app_, &editor_}) {
    if (c->phase != Channel::Phase::open) continue;
    // Ends just the sending side, so what the server still sends can be read and its close seen.
    net::shutdownSending(c->socket);
    open.push_back(c);
  }
  Clock::time_point until = Clock::now() + kGoodbyeWait;
  while (!open.empty() && Clock::now() < until) {
    Channel* c = open.back();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (!net::waitReady(c->socket, false, static_cast<int>(std::max<long long>(left, 0)))) break;
    std::uint8_t sink[4096];
    net::Io io = net::receiveSome(c->socket, sink, sizeof sink);
    // Input is thrown away until the server closes its end; one channel is drained at a time,
    // editor_ first if it is open.
    if (io.kind == net::Io::closed || io.kind == net::Io::failed) open.pop_back();
  }
  closeChannel(app_, "the link ended");
  closeChannel(editor_, "the link ended");
  setStatus(Status::disconnected);
}

}  // namespace tweaklink::detail
