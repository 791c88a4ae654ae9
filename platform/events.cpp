// The event wait and the asynchronous socket selection. Selected sockets live in a table
// indexed by descriptor; after each step that can run other code the entry is looked up
// again, since a handler may have changed or dropped it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core.h"
#include "events.h"
#include "kit/kitwin.h"
#include "present.h"

namespace kitwin {

namespace {

constexpr int kHandshakeBytes = 4;
constexpr size_t kMaxStaged = 64;

// A connection accepted by the layer that waits for its first bytes before it is announced.
struct Staged {
  int fd = -1;
  uint64_t since = 0;
  bool ready = false;
};

struct Selection {
  bool used = false;
  HWND window = nullptr;
  UINT message = 0;
  long events = 0;
  bool posted = false;     // a message is out and not yet handled
  bool ended = false;      // the end was seen: FD_CLOSE goes out once, and nothing more comes
  int waitingWhenHandled = 0;  // bytes left unread when its last message had been handled
  dev_t device = 0;
  ino_t inode = 0;
  bool listening = false;
  std::vector<Staged> staged;
};

std::vector<Selection> table;
int silentTimeoutMs = 30000;
int waitDepth = 0;

Selection* selectionOf(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= table.size() || !table[fd].used) return nullptr;
  return &table[fd];
}

void closeStaged(Selection& s) {
  for (Staged& c : s.staged) ::close(c.fd);
  s.staged.clear();
}

void drop(int fd) {
  if (Selection* s = selectionOf(fd)) {
    closeStaged(*s);
    *s = Selection{};
  }
}

// The descriptor still names the socket that was selected (it may have been closed and reused).
bool sameSocket(int fd, const Selection& s) {
  struct stat st{};
  return fstat(fd, &st) == 0 && st.st_dev == s.device && st.st_ino == s.inode;
}

bool isListening(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on;
}

int bytesWaiting(int fd) {
  int waiting = 0;
  return ::ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : 0;
}

void setLowWater(int fd, int bytes) { setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes); }

void post(int fd, Selection& s, long event) {
  s.posted = true;
  PostMessageA(s.window, s.message, static_cast<WPARAM>(fd), MAKELPARAM(event, 0));
}

// What a connected socket reports now: FD_READ while bytes wait, FD_CLOSE once it has ended.
long connectedEvent(int fd) {
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return FD_READ;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return FD_CLOSE;
}

void acceptInto(int fd, Selection& s) {
  while (s.staged.size() < kMaxStaged) {
    // The listening socket may be blocking: accept only what is already there.
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 1 || !(waiting.revents & POLLIN)) return;
    int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return;
    // Readable only once the first bytes are all there, so the wait does not spin on a
    // partial handshake.
    setLowWater(c, kHandshakeBytes);
    s.staged.push_back(Staged{c, nowMs(), false});
  }
}

// A peer that closed after fewer bytes than a handshake has spoken all it will.
bool peerEnded(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void checkStaged(Selection& s) {
  const uint64_t now = nowMs();
  for (auto it = s.staged.begin(); it != s.staged.end();) {
    if (!it->ready) {
      char head[kHandshakeBytes];
      ssize_t n = ::recv(it->fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
      it->ready = n >= kHandshakeBytes || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                  peerEnded(it->fd);
    }
    if (!it->ready && now - it->since >= static_cast<uint64_t>(silentTimeoutMs)) {
      ::close(it->fd);
      it = s.staged.erase(it);
      continue;
    }
    ++it;
  }
}

bool anyReady(const Selection& s) {
  return std::any_of(s.staged.begin(), s.staged.end(), [](const Staged& c) { return c.ready; });
}

struct PollSet {
  std::vector<pollfd> fds;
  int timeoutMs = -1;
  void limit(int ms) {
    if (ms >= 0 && (timeoutMs < 0 || ms < timeoutMs)) timeoutMs = ms;
  }
};

void addSockets(PollSet& p) {
  const uint64_t now = nowMs();
  for (size_t fd = 0; fd < table.size(); ++fd) {
    Selection& s = table[fd];
    if (!s.used) continue;
    if (s.listening) {
      // With the staging full a waiting connection stays in the backlog; polling for it
      // would wake the wait at once, over and over, until a silent client is dropped.
      if ((s.events & FD_ACCEPT) && s.staged.size() < kMaxStaged) p.fds.push_back({static_cast<int>(fd), POLLIN, 0});
      for (const Staged& c : s.staged) {
        if (c.ready) continue;
        p.fds.push_back({c.fd, POLLIN | POLLRDHUP, 0});
        p.limit(static_cast<int>(std::max<int64_t>(0, static_cast<int64_t>(c.since + silentTimeoutMs) - static_cast<int64_t>(now))));
      }
      continue;
    }
    if (s.posted || s.ended) continue;
    short events = POLLRDHUP;
    if (s.events & FD_READ) events |= POLLIN;
    p.fds.push_back({static_cast<int>(fd), events, 0});
  }
}

int serviceSockets() {
  int found = 0;
  for (size_t fd = 0; fd < table.size(); ++fd) {
    Selection* s = selectionOf(static_cast<int>(fd));
    if (!s) continue;
    if (!sameSocket(static_cast<int>(fd), *s)) {
      drop(static_cast<int>(fd));
      continue;
    }
    if (s->listening) {
      if (s->events & FD_ACCEPT) acceptInto(static_cast<int>(fd), *s);
      checkStaged(*s);
      if (!s->posted && anyReady(*s)) {
        post(static_cast<int>(fd), *s, FD_ACCEPT);
        ++found;
      }
      continue;
    }
    if (s->posted || s->ended) continue;
    const long event = connectedEvent(static_cast<int>(fd));
    s = selectionOf(static_cast<int>(fd));
    if (!s) continue;
    if (event == FD_CLOSE) s->ended = true;
    if (!(event & s->events)) continue;
    post(static_cast<int>(fd), *s, event);
    ++found;
  }
  return found;
}

}  // namespace

void forgetSocketsOf(HWND h) {
  for (size_t fd = 0; fd < table.size(); ++fd)
    if (table[fd].used && table[fd].window == h) drop(static_cast<int>(fd));
}

void socketMessageHandled(const MSG& m) {
  const int fd = static_cast<int>(m.wParam);
  Selection* s = selectionOf(fd);
  if (!s || s->window != m.hwnd || s->message != m.message) return;
  s->posted = false;
  s->waitingWhenHandled = s->listening ? 0 : bytesWaiting(fd);
}

// Windows posts FD_READ again only after a read; bytes a handler left unread are not news,
// and announcing them before every input would hold the input up for as long as they stay.
int announceSockets() {
  int found = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const int fd = static_cast<int>(i);
    Selection* s = selectionOf(fd);
    if (!s || s->listening || s->posted || s->ended || !sameSocket(fd, *s)) continue;
    const long event = connectedEvent(fd);
    if (event == FD_READ && bytesWaiting(fd) == s->waitingWhenHandled) continue;
    if (event == FD_CLOSE) s->ended = true;
    if (!(event & s->events)) continue;
    post(fd, *s, event);
    ++found;
  }
  return found;
}

void resetSockets() {
  for (size_t fd = 0; fd < table.size(); ++fd) drop(static_cast<int>(fd));
  silentTimeoutMs = 30000;
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events) {
  if (s < 0) return SOCKET_ERROR;
  struct stat st{};
  if (fstat(s, &st) != 0 || !S_ISSOCK(st.st_mode)) return SOCKET_ERROR;
  if (!window || events == 0) {
    drop(s);
    return 0;
  }
  if (!findWindow(window)) return SOCKET_ERROR;
  if (static_cast<size_t>(s) >= table.size()) table.resize(static_cast<size_t>(s) + 1);
  Selection& sel = table[s];
  const bool sameTarget = sel.used && sel.window == window && sel.message == message;
  if (!sel.used || !sameSocket(s, sel)) {
    drop(s);
    sel.used = true;
    sel.device = st.st_dev;
    sel.inode = st.st_ino;
    sel.listening = isListening(s);
  }
  sel.window = window;
  sel.message = message;
  sel.events = events;
  if (!sameTarget) sel.posted = false;
  return 0;
}

int KitNextTimerDelay(void) { return nextTimerDelay(); }

void KitSetSilentTimeout(int ms) { silentTimeoutMs = std::max(ms, 1); }

int KitWaitForEvents(int timeoutMs) {
  if (waitDepth > 0) return 0;
  ++waitDepth;
  presentAll();  // what was drawn shows before the program sleeps
  PollSet p;
  p.timeoutMs = messageWaiting() ? 0 : timeoutMs;
  p.limit(nextTimerDelay());
  Presenter* display = presenter();
  if (display) p.fds.push_back({display->connectionFd(), POLLIN, 0});
  addSockets(p);
  // A signal ends the wait early; the caller's loop decides what it means.
  if (p.timeoutMs != 0 || !p.fds.empty()) ::poll(p.fds.data(), p.fds.size(), p.timeoutMs);
  const size_t before = state().queue.size();
  if (display) display->dispatchEvents();
  int found = static_cast<int>(state().queue.size() - std::min(before, state().queue.size()));
  found += serviceSockets();
  --waitDepth;
  return found + (nextTimerDelay() == 0 ? 1 : 0);
}

int KitAcceptConnection(SOCKET listening) {
  Selection* s = selectionOf(listening);
  if (!s || !(s->events & FD_ACCEPT) || !sameSocket(listening, *s)) return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  checkStaged(*s);
  auto it = std::find_if(s->staged.begin(), s->staged.end(), [](const Staged& c) { return c.ready; });
  if (it == s->staged.end()) return -1;
  const int fd = it->fd;
  s->staged.erase(it);
  setLowWater(fd, 1);
  // Handed over blocking, as accept would give it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int KitConnectionWaiting(SOCKET listening) {
  Selection* s = selectionOf(listening);
  if (!s || !(s->events & FD_ACCEPT) || !sameSocket(listening, *s)) {
    pollfd p{listening, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) ? 1 : 0;
  }
  acceptInto(listening, *s);
  checkStaged(*s);
  return anyReady(*s) ? 1 : 0;
}

}  // extern "C"
