// The event wait and the asynchronous socket selection. The kernel tells which descriptors
// have news (epoll); nothing else is looked at, so a thousand quiet connections cost nothing.
// Entries live in a table indexed by descriptor; an event carries the entry's generation, so
// one for a descriptor that was closed and reused is told apart. After each step that can
// run other code (a socket's handler) the entry is looked up again.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "core.h"
#include "events.h"
#include "kit/kitwin.h"
#include "present.h"

namespace kitwin {

namespace {

constexpr int kHandshakeBytes = 4;
// Descriptors kept free of held connections, for the files and connections being served.
constexpr int kDescriptorReserve = 16;
// At the descriptor limit the listening socket is tried again this often.
constexpr int kAcceptRetryMs = 200;
// Accepts per turn of the wait; the rest come in the next turn, so input is never starved.
constexpr int kMaxAcceptsPerTurn = 4096;
constexpr int kEventBatch = 256;

enum class Kind : uint8_t { None, Socket, Held };

// A listening socket selected for FD_ACCEPT: the connections it holds until they speak.
struct Listener {
  std::list<int> silent;  // not yet spoken, oldest first
  std::deque<int> ready;  // spoken (or closed), in that order
  bool stalled = false;   // out of descriptors: not watched until one may be free
  bool stallReported = false;
  uint64_t retryAt = 0;
  // FD_ACCEPT is due: a connection became ready, or one was taken and more may wait. A
  // program that leaves them untaken hears again only of a new one, so it cannot spin.
  bool due = false;
};

struct Entry {
  Kind kind = Kind::None;
  uint32_t generation = 0;
  uint32_t interest = 0;  // what epoll watches now; 0: not in the set
  // A selected socket, or one with a handler.
  HWND window = nullptr;
  UINT message = 0;
  long events = 0;
  bool posted = false;  // a message is out and not yet handled
  long pending = 0;     // events that came while it was out
  WORD pendingError = 0;
  bool ended = false;          // the end was seen: FD_CLOSE goes out once, and nothing more comes
  int waitingWhenHandled = 0;  // bytes a plain selection's handler left unread
  dev_t device = 0;
  ino_t inode = 0;
  KitSocketHandler handler = nullptr;
  void* context = nullptr;
  int wants = 0;
  std::unique_ptr<Listener> listener;
  // A held connection.
  int heldBy = -1;
  uint64_t since = 0;
  std::list<int>::iterator place{};
  bool silent = false;  // in its listener's silent list, at `place`
};

// A deque: growing it keeps every entry where it was, so references held across a new
// entry (a listener's, while it accepts) stay good.
std::deque<Entry> table;
std::vector<int> listeners;  // descriptors of the entries that hold connections
uint32_t generations = 0;
int epollFd = -1;
int silentTimeoutMs = 30000;
int waitDepth = 0;
KitPeerFilter peerFilter = nullptr;
// Descriptors held while connections are accepted and let go when none is left, so the
// program still has a few for its own work at the limit (a file a service opens; the
// sanitizers' probes need a pipe).
std::vector<int> spares;
constexpr size_t kSpares = 2;

bool takeSpares() {
  while (spares.size() < kSpares) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    spares.push_back(fd);
  }
  return true;
}

void releaseSpares() {
  for (int fd : spares) ::close(fd);
  spares.clear();
}

int epollSet() {
  if (epollFd < 0) epollFd = epoll_create1(EPOLL_CLOEXEC);
  return epollFd;
}

Entry* entryOf(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= table.size() || table[fd].kind == Kind::None) return nullptr;
  return &table[fd];
}

Entry* socketEntry(int fd) {
  Entry* e = entryOf(fd);
  return e && e->kind == Kind::Socket ? e : nullptr;
}

Entry& newEntry(int fd, Kind kind) {
  if (static_cast<size_t>(fd) >= table.size()) table.resize(static_cast<size_t>(fd) + 1);
  Entry& e = table[fd];
  e = Entry{};
  e.kind = kind;
  e.generation = ++generations;
  return e;
}

uint64_t eventData(int fd, const Entry& e) {
  return (static_cast<uint64_t>(e.generation) << 32) | static_cast<uint32_t>(fd);
}

// A descriptor closed behind the layer's back has left the set already; one reused has not
// joined it: both are mended here.
void watch(int fd, Entry& e, uint32_t interest) {
  if (interest == e.interest) return;
  epoll_event ev{};
  ev.events = interest;
  ev.data.u64 = eventData(fd, e);
  if (interest == 0) {
    epoll_ctl(epollSet(), EPOLL_CTL_DEL, fd, &ev);
  } else if (epoll_ctl(epollSet(), e.interest ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
    epoll_ctl(epollSet(), errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &ev);
  }
  e.interest = interest;
}

uint32_t socketInterest(const Entry& e) {
  const uint32_t in = EPOLLIN, rdhup = EPOLLRDHUP, out = EPOLLOUT;
  if (e.listener) return (e.events & FD_ACCEPT) && !e.listener->stalled ? in : 0;
  if (e.handler) {
    uint32_t interest = 0;
    if (e.wants & KIT_SOCKET_READABLE) interest |= in | rdhup;
    if (e.wants & KIT_SOCKET_WRITABLE) interest |= out;
    return interest;
  }
  // A plain selection is looked at again once its message has been handled.
  if (e.posted || e.ended || !(e.events & (FD_READ | FD_CLOSE))) return 0;
  return (e.events & FD_READ ? in : 0) | rdhup;
}

void rewatch(int fd, Entry& e) { watch(fd, e, socketInterest(e)); }

void closeHeld(int fd) {
  Entry* e = entryOf(fd);
  if (e && e->kind == Kind::Held) {
    watch(fd, *e, 0);
    *e = Entry{};
  }
  ::close(fd);
}

void releaseHeld(Listener& l) {
  for (int fd : l.silent) closeHeld(fd);
  for (int fd : l.ready) closeHeld(fd);
  l.silent.clear();
  l.ready.clear();
}

void drop(int fd) {
  Entry* e = entryOf(fd);
  if (!e || e->kind != Kind::Socket) return;
  watch(fd, *e, 0);
  if (e->listener) {
    releaseHeld(*e->listener);
    std::erase(listeners, fd);
  }
  table[fd] = Entry{};
}

// The selection ends; a handler, if any, goes on reading for its owner.
void endSelection(int fd, Entry& e) {
  if (!e.handler) {
    drop(fd);
    return;
  }
  e.window = nullptr;
  e.message = 0;
  e.events = 0;
  e.posted = false;
  e.pending = 0;
  rewatch(fd, e);
}

bool sameSocket(int fd, const Entry& e) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_dev == e.device && st.st_ino == e.inode;
}

bool isListening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on;
}

// The entry for socket `fd`, made fresh when the descriptor now names another socket.
Entry* socketFor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return nullptr;
  Entry* e = socketEntry(fd);
  if (e && e->device == st.st_dev && e->inode == st.st_ino) return e;
  if (e) drop(fd);
  if (Entry* held = entryOf(fd)) *held = Entry{};  // a held connection's number, reused
  Entry& fresh = newEntry(fd, Kind::Socket);
  fresh.device = st.st_dev;
  fresh.inode = st.st_ino;
  return &fresh;
}

void setLowWater(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes); }

void post(int fd, Entry& e, long event, WORD error) {
  e.posted = true;
  PostMessageA(e.window, e.message, static_cast<WPARAM>(fd), MAKELPARAM(event, error));
}

long firstEvent(long events) {
  if (events & FD_READ) return FD_READ;
  if (events & FD_ACCEPT) return FD_ACCEPT;
  return events & FD_CLOSE;
}

// One message at a time: what comes while one is out waits for it to be handled.
bool notify(int fd, Entry& e, long events, WORD error = 0) {
  events &= e.events;
  if (!events || !e.window) return false;
  if (e.posted) {
    e.pending |= events;
    if (error) e.pendingError = error;
    return false;
  }
  const long first = firstEvent(events);
  post(fd, e, first, error);
  e.pending = (e.pending | events) & ~first;
  return true;
}

// ---- held connections

// Read again now and then: the program may raise its limit.
int descriptorLimit() {
  static int limit = 0;
  static uint64_t readAt = 0;
  const uint64_t now = nowMs();
  if (limit == 0 || now - readAt > 1000) {
    rlimit r{};
    limit = getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY
                ? 1 << 20
                : static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
    readAt = now;
  }
  return limit;
}

void markReady(Listener& l, int fd, Entry& held) {
  if (!held.silent) return;
  l.silent.erase(held.place);
  held.place = {};
  held.silent = false;
  watch(fd, held, 0);
  l.ready.push_back(fd);
  l.due = true;
}

// A connection has spoken once its first bytes are there, or it ended.
bool hasSpoken(int fd) {
  char head[kHandshakeBytes];
  const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
  if (n >= kHandshakeBytes || n == 0) return true;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Closes the oldest connection still silent. One whose bytes came after the wait last looked
// has spoken: it is ready, not dropped.
bool dropOldestSilent(Listener& l) {
  while (!l.silent.empty()) {
    const int fd = l.silent.front();
    Entry* held = entryOf(fd);
    if (held && hasSpoken(fd)) {
      markReady(l, fd, *held);
      continue;
    }
    l.silent.pop_front();
    closeHeld(fd);
    return true;
  }
  return false;
}

void hold(int listening, Listener& l, int fd) {
  Entry& held = newEntry(fd, Kind::Held);
  held.heldBy = listening;
  held.since = nowMs();
  held.place = l.silent.insert(l.silent.end(), fd);
  held.silent = true;
  if (hasSpoken(fd)) {
    markReady(l, fd, held);
    return;
  }
  // Readable only once the first bytes are all there, so the wait does not wake for a
  // partial handshake.
  setLowWater(fd, kHandshakeBytes);
  watch(fd, held, EPOLLIN | EPOLLRDHUP);
}

void stall(int fd, Entry& e) {
  Listener& l = *e.listener;
  if (!l.stalled) {
    l.stalled = true;
    l.retryAt = nowMs() + kAcceptRetryMs;
    rewatch(fd, e);
  }
  if (!l.stallReported) {
    l.stallReported = true;
    notify(fd, e, FD_ACCEPT, WSAEMFILE);
  }
}

// Takes every connection waiting in the backlog. Under descriptor pressure the oldest
// silent ones make room; with none left to drop the socket waits for a descriptor.
void acceptWaiting(int fd, Entry& e) {
  Listener& l = *e.listener;
  if (!takeSpares()) {
    releaseSpares();
    stall(fd, e);
    return;
  }
  for (int taken = 0; taken < kMaxAcceptsPerTurn; ++taken) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (dropOldestSilent(l)) continue;
        releaseSpares();
        stall(fd, e);
      }
      return;
    }
    if (l.stalled || l.stallReported) {
      l.stalled = false;
      l.stallReported = false;
      rewatch(fd, e);
    }
    if (peerFilter && !peerFilter(reinterpret_cast<sockaddr*>(&peer), static_cast<int>(length))) {
      ::close(c);
      continue;
    }
    if (c >= descriptorLimit() - kDescriptorReserve) dropOldestSilent(l);
    hold(fd, l, c);
  }
}

void announceReady(int fd, Entry& e) {
  Listener& l = *e.listener;
  if (!l.ready.empty() && l.due && notify(fd, e, FD_ACCEPT)) l.due = false;
}

// A held connection silent for too long is closed; the oldest are at the front.
void dropSilent(Listener& l) {
  const uint64_t now = nowMs();
  while (!l.silent.empty()) {
    const int fd = l.silent.front();
    Entry* held = entryOf(fd);
    if (held && now - held->since < static_cast<uint64_t>(silentTimeoutMs)) break;
    if (held && hasSpoken(fd)) {
      markReady(l, fd, *held);
      continue;
    }
    l.silent.pop_front();
    closeHeld(fd);
  }
}

void retryStalled(int fd, Entry& e) {
  Listener& l = *e.listener;
  if (!l.stalled || nowMs() < l.retryAt) return;
  l.stalled = false;
  rewatch(fd, e);
  acceptWaiting(fd, e);
}

// Milliseconds until the next held connection is due to be dropped or a stalled socket tried.
int nextListenerDeadline() {
  int best = -1;
  const uint64_t now = nowMs();
  auto limit = [&](uint64_t at) {
    const int ms = at > now ? static_cast<int>(std::min<uint64_t>(at - now, 1 << 30)) : 0;
    if (best < 0 || ms < best) best = ms;
  };
  for (int fd : listeners) {
    Entry* e = socketEntry(fd);
    if (!e || !e->listener) continue;
    if (!e->listener->silent.empty())
      if (Entry* held = entryOf(e->listener->silent.front()))
        limit(held->since + static_cast<uint64_t>(silentTimeoutMs));
    if (e->listener->stalled) limit(e->listener->retryAt);
  }
  return best;
}

void tendListeners() {
  for (size_t i = 0; i < listeners.size(); ++i) {
    const int fd = listeners[i];
    Entry* e = socketEntry(fd);
    if (!e || !e->listener) continue;
    dropSilent(*e->listener);
    retryStalled(fd, *e);
    if ((e = socketEntry(fd)) && e->listener) announceReady(fd, *e);
  }
}

// ---- reported events

// What a plain selection's socket reports now: FD_READ while bytes wait, FD_CLOSE once it ended.
long plainEvent(int fd) {
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return FD_READ;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return FD_CLOSE;
}

int readyBits(uint32_t reported) {
  int ready = 0;
  if (reported & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ready |= KIT_SOCKET_READABLE;
  if (reported & (EPOLLOUT | EPOLLHUP | EPOLLERR)) ready |= KIT_SOCKET_WRITABLE;
  return ready;
}

int handlerEvent(int fd, Entry& e, uint32_t reported) {
  const HWND window = e.window;
  const UINT message = e.message;
  const long selected = e.events;
  const uint32_t generation = e.generation;
  const long events = e.handler(fd, readyBits(reported), e.context);
  Entry* now = socketEntry(fd);
  if (now && now->generation == generation) return notify(fd, *now, events) ? 1 : 0;
  // The handler closed the socket: the end is still told.
  if (!(events & selected) || !window) return 0;
  PostMessageA(window, message, static_cast<WPARAM>(fd), MAKELPARAM(selected & FD_CLOSE ? FD_CLOSE : FD_READ, 0));
  return 1;
}

int bytesWaiting(int fd) {
  int waiting = 0;
  return ::ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : 0;
}

// Set while the sockets are looked at before input is handed out (announceSockets).
bool beforeInput = false;

int plainSocketEvent(int fd, Entry& e) {
  if (!sameSocket(fd, e)) {
    drop(fd);
    return 0;
  }
  const long event = plainEvent(fd);
  // Bytes a handler left unread are no news ahead of input: Windows posts FD_READ again only
  // after a read, and announcing them before every input would hold the input up. The wait
  // still tells them (the kernel reports them again there).
  if (beforeInput && event == FD_READ && bytesWaiting(fd) == e.waitingWhenHandled) return 0;
  if (event == FD_CLOSE) e.ended = true;
  const bool posted = notify(fd, e, event);
  rewatch(fd, e);
  return posted ? 1 : 0;
}

int heldEvent(int fd, Entry& held, uint32_t reported) {
  if (!held.silent) return 0;  // found ready since the kernel reported it
  Entry* owner = socketEntry(held.heldBy);
  if (!owner || !owner->listener) {
    closeHeld(fd);
    return 0;
  }
  if (!(reported & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && !hasSpoken(fd)) return 0;
  markReady(*owner->listener, fd, held);
  return 0;  // announced once the listener's turn comes
}

int serviceEvent(const epoll_event& ev) {
  const int fd = static_cast<int>(ev.data.u64 & 0xffffffffu);
  const uint32_t generation = static_cast<uint32_t>(ev.data.u64 >> 32);
  Entry* e = entryOf(fd);
  if (!e || e->generation != generation) return 0;
  if (e->kind == Kind::Held) return heldEvent(fd, *e, ev.events);
  if (e->listener) {
    acceptWaiting(fd, *e);
    return 0;
  }
  if (e->handler) return handlerEvent(fd, *e, ev.events);
  return plainSocketEvent(fd, *e);
}

int serviceSockets() {
  if (epollFd < 0) return 0;
  int found = 0;
  epoll_event events[kEventBatch];
  for (int batch = 0; batch < 64; ++batch) {
    const int n = epoll_wait(epollFd, events, kEventBatch, 0);
    for (int i = 0; i < n; ++i) found += serviceEvent(events[i]);
    if (n < kEventBatch) break;
  }
  tendListeners();
  return found;
}

}  // namespace

void forgetSocketsOf(HWND h) {
  for (size_t fd = 0; fd < table.size(); ++fd) {
    Entry& e = table[fd];
    if (e.kind == Kind::Socket && e.window == h) endSelection(static_cast<int>(fd), e);
  }
}

// An accepted connection taken lets FD_ACCEPT come again at once for the next one, so a
// burst is taken message after message within one turn of the program's loop.
void socketMessageHandled(const MSG& m) {
  const int fd = static_cast<int>(m.wParam);
  Entry* e = socketEntry(fd);
  if (!e || e->window != m.hwnd || e->message != m.message || !e->posted) return;
  e->posted = false;
  if (e->listener) {
    if (!e->listener->ready.empty() && e->listener->due) {
      e->pending &= ~FD_ACCEPT;
      if (notify(fd, *e, FD_ACCEPT)) e->listener->due = false;
    } else if (e->pending) {
      const long pending = e->pending;
      const WORD error = e->pendingError;
      e->pending = 0;
      e->pendingError = 0;
      notify(fd, *e, pending, error);
    }
    return;
  }
  if (!e->handler) e->waitingWhenHandled = bytesWaiting(fd);
  if (e->pending) {
    const long pending = e->pending;
    e->pending = 0;
    notify(fd, *e, pending);
  }
  rewatch(fd, *e);
}

// Windows posts a socket's notice the moment its condition holds; here the sockets the kernel
// reports are looked at before input is handed out, so bytes that came before a click are
// announced before it.
int announceSockets() {
  if (waitDepth > 0) return 0;
  beforeInput = true;
  const int found = serviceSockets();
  beforeInput = false;
  return found;
}

void resetSockets() {
  for (size_t fd = 0; fd < table.size(); ++fd) drop(static_cast<int>(fd));
  for (size_t fd = 0; fd < table.size(); ++fd)
    if (table[fd].kind == Kind::Held) closeHeld(static_cast<int>(fd));
  silentTimeoutMs = 30000;
  peerFilter = nullptr;
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events) {
  Entry* e = socketFor(s);
  if (!e) return SOCKET_ERROR;
  if (!window || events == 0) {
    endSelection(s, *e);
    return 0;
  }
  if (!findWindow(window)) {
    if (!e->handler && !e->window) table[s] = Entry{};
    return SOCKET_ERROR;
  }
  const bool sameTarget = e->window == window && e->message == message;
  e->window = window;
  e->message = message;
  e->events = events;
  if (!sameTarget) {
    e->posted = false;
    e->pending = 0;
  }
  if ((events & FD_ACCEPT) && !e->listener && isListening(s)) {
    // As Windows does, the selected socket becomes non-blocking: the layer accepts in a loop.
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    e->listener = std::make_unique<Listener>();
    listeners.push_back(s);
  }
  rewatch(s, *e);
  return 0;
}

int closesocket(SOCKET s) {
  if (s < 0) return SOCKET_ERROR;
  drop(s);
  // A descriptor is free again: a listening socket waiting for one may go on.
  for (int fd : listeners)
    if (Entry* l = socketEntry(fd); l && l->listener && l->listener->stalled) l->listener->retryAt = 0;
  return ::close(s) == 0 ? 0 : SOCKET_ERROR;
}

int KitSetSocketHandler(SOCKET s, KitSocketHandler handler, void* context) {
  Entry* e = socketFor(s);
  if (!e || e->listener) return SOCKET_ERROR;
  e->handler = handler;
  e->context = context;
  e->wants = handler ? KIT_SOCKET_READABLE : 0;
  if (!handler && !e->window) {
    drop(s);
    return 0;
  }
  rewatch(s, *e);
  return 0;
}

int KitWatchSocket(SOCKET s, int ready) {
  Entry* e = socketEntry(s);
  if (!e || !e->handler) return SOCKET_ERROR;
  e->wants = ready;
  rewatch(s, *e);
  return 0;
}

int KitSocketHandledBy(SOCKET s, void* context) {
  Entry* e = socketEntry(s);
  return e && e->handler && e->context == context ? 1 : 0;
}

void KitSetPeerFilter(KitPeerFilter filter) { peerFilter = filter; }

int KitNextTimerDelay(void) { return nextTimerDelay(); }

void KitSetSilentTimeout(int ms) { silentTimeoutMs = std::max(ms, 1); }

int KitWaitForEvents(int timeoutMs) {
  if (waitDepth > 0) return 0;
  ++waitDepth;
  presentAll();  // what was drawn shows before the program sleeps
  int timeout = messageWaiting() ? 0 : timeoutMs;
  auto limit = [&](int ms) {
    if (ms >= 0 && (timeout < 0 || ms < timeout)) timeout = ms;
  };
  limit(nextTimerDelay());
  limit(nextListenerDeadline());
  pollfd fds[2];
  nfds_t count = 0;
  Presenter* display = presenter();
  if (display) fds[count++] = {display->connectionFd(), POLLIN, 0};
  if (epollFd >= 0) fds[count++] = {epollFd, POLLIN, 0};
  // A signal ends the wait early; the caller's loop decides what it means.
  if (timeout != 0 || count > 0) ::poll(fds, count, timeout);
  const size_t before = state().queue.size();
  if (display) display->dispatchEvents();
  int found = static_cast<int>(state().queue.size() - std::min(before, state().queue.size()));
  found += serviceSockets();
  --waitDepth;
  return found + (nextTimerDelay() == 0 ? 1 : 0);
}

int KitAcceptConnection(SOCKET listening) {
  Entry* e = socketEntry(listening);
  if (!e || !e->listener || !(e->events & FD_ACCEPT)) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    for (;;) {
      const int fd = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (fd < 0 || !peerFilter || peerFilter(reinterpret_cast<sockaddr*>(&peer), static_cast<int>(length))) return fd;
      ::close(fd);
      length = sizeof peer;
    }
  }
  Listener& l = *e->listener;
  if (l.ready.empty()) return -1;
  const int fd = l.ready.front();
  l.ready.pop_front();
  if (Entry* held = entryOf(fd)) {
    watch(fd, *held, 0);
    *held = Entry{};
  }
  l.due = true;
  setLowWater(fd, 1);
  // Handed over blocking, as accept would give it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int KitConnectionWaiting(SOCKET listening) {
  Entry* e = socketEntry(listening);
  if (!e || !e->listener || !(e->events & FD_ACCEPT)) {
    pollfd p{listening, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
  }
  if (e->listener->ready.empty()) {
    acceptWaiting(listening, *e);
    if (!(e = socketEntry(listening)) || !e->listener) return 0;
  }
  return e->listener->ready.empty() ? 0 : 1;
}

}  // extern "C"
