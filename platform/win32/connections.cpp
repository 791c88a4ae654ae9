// Held connections on Winsock's notices. A listening socket selected through
// KitSelectListening has its connections accepted and held (platform/held) by a message-only
// window; the owner's message is posted once one has spoken.
#include <kitwin.h>

#include <algorithm>
#include <list>

#include "connections.h"
#include "platform/held/heldconnections.h"
#include "platform/held/heldsystem.h"

namespace {

constexpr UINT kListeningEvent = WM_APP + 0x4B0;
constexpr UINT kHeldEvent = WM_APP + 0x4B1;
constexpr UINT_PTR kSilenceTimer = 1;
constexpr UINT kSilenceCheckMs = 500;
// Windows sets sockets no descriptor limit: a turn takes the whole backlog.
constexpr int kAcceptsPerTurn = 1 << 30;

struct Listening {
  explicit Listening(SOCKET s) : held(s) {}
  kitheld::HeldConnections held;
  HWND window = nullptr;
  UINT message = 0;
};

// A list: a listener keeps its place while others come and go.
std::list<Listening> listeners;
HWND helper = nullptr;

Listening* listenerOf(SOCKET s) {
  for (Listening& l : listeners)
    if (l.held.listening() == s) return &l;
  return nullptr;
}

void announce(const Listening& l) {
  if (l.window && l.held.anyReady())
    PostMessageA(l.window, l.message, static_cast<WPARAM>(l.held.listening()), FD_ACCEPT);
}

// Told only of a connection that became ready: a program that takes none is not told again.
template <typename Step>
void announcingNew(Listening& l, Step step) {
  const size_t before = l.held.readyCount();
  step();
  if (l.held.readyCount() > before) announce(l);
}

void acceptWaiting(Listening& l) { l.held.acceptWaiting(kAcceptsPerTurn); }

void dropSilent() {
  for (Listening& l : listeners) announcingNew(l, [&] { l.held.dropSilent(); });
}

// FD_CLOSE: the peer ended, whatever bytes it left.
void onHeldEvent(SOCKET s, bool ended) {
  for (Listening& l : listeners) {
    bool held = false;
    announcingNew(l, [&] { held = l.held.lookAgain(s, ended); });
    if (held) return;
  }
}

LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kListeningEvent:
      if (Listening* l = listenerOf(static_cast<SOCKET>(wParam))) announcingNew(*l, [&] { acceptWaiting(*l); });
      return 0;
    case kHeldEvent: onHeldEvent(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam) == FD_CLOSE); return 0;
    case WM_TIMER: dropSilent(); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND helperWindow() {
  if (helper && IsWindow(helper)) return helper;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = helperProc;
  windowClass.lpszClassName = "KitHeldConnections";
  RegisterClassA(&windowClass);
  helper = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetTimer(helper, kSilenceTimer, kSilenceCheckMs, nullptr);
  return helper;
}

void stopWatching(SOCKET s) { WSAAsyncSelect(s, helper, 0, 0); }

void forget(SOCKET listening) {
  stopWatching(listening);
  listeners.remove_if([&](const Listening& l) { return l.held.listening() == listening; });
}

}  // namespace

// Held connections on Winsock: each has its own selection, whose notices reach the helper.
namespace kitheld::sys {

Accepted accept(SOCKET listening, SOCKET& connection, sockaddr_storage& peer, int& length) {
  connection = ::accept(listening, reinterpret_cast<sockaddr*>(&peer), &length);
  if (connection != INVALID_SOCKET) return Accepted::Connection;
  const int error = WSAGetLastError();
  return error == WSAEMFILE || error == WSAENOBUFS ? Accepted::OutOfDescriptors : Accepted::None;
}

bool hasSpoken(SOCKET s, int bytes) {
  u_long waiting = 0;
  if (ioctlsocket(s, FIONREAD, &waiting) != 0) return true;
  if (waiting >= static_cast<u_long>(bytes)) return true;
  char byte;
  const int n = recv(s, &byte, 1, MSG_PEEK);
  return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

// The accepted socket inherits the listening socket's selection; it gets its own.
void watch(SOCKET, SOCKET s) { WSAAsyncSelect(s, helper, kHeldEvent, FD_READ | FD_CLOSE); }

void unwatch(SOCKET s) { stopWatching(s); }

void close(SOCKET s) {
  stopWatching(s);
  closesocket(s);
}

// The selection must end before the socket can be made blocking again.
void handOver(SOCKET s) {
  stopWatching(s);
  u_long nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
}

bool shortOfDescriptors(SOCKET) { return false; }

uint64_t nowMs() { return GetTickCount64(); }

}  // namespace kitheld::sys

namespace kitwin32 {

void dropHeldConnections() {
  while (!listeners.empty()) forget(listeners.front().held.listening());
  kitheld::resetPolicy();
}

bool isHelperWindow(HWND window) { return window && window == helper; }

}  // namespace kitwin32

extern "C" {

int KitSelectListening(SOCKET listening, HWND window, UINT message) {
  if (!window) {
    if (listenerOf(listening)) forget(listening);
    return 0;
  }
  if (WSAAsyncSelect(listening, helperWindow(), kListeningEvent, FD_ACCEPT) != 0) return SOCKET_ERROR;
  Listening* l = listenerOf(listening);
  if (!l) l = &listeners.emplace_back(listening);
  l->window = window;
  l->message = message;
  return 0;
}

int KitConnectionWaiting(SOCKET listening) {
  Listening* l = listenerOf(listening);
  if (!l) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listening, &set);
    timeval now{0, 0};
    return select(0, &set, nullptr, nullptr, &now) > 0 ? 1 : 0;
  }
  acceptWaiting(*l);
  // Winsock's notices may still be on their way: every held connection is looked at.
  l->held.lookAtAll();
  return l->held.anyReady() ? 1 : 0;
}

int KitAcceptConnection(SOCKET listening) {
  Listening* l = listenerOf(listening);
  if (!l) {
    SOCKET c = kitheld::acceptAllowed(listening);
    return c == INVALID_SOCKET ? -1 : static_cast<int>(c);
  }
  acceptWaiting(*l);
  l->held.lookAtAll();
  SOCKET c = l->held.take();
  if (c == INVALID_SOCKET) return -1;
  acceptWaiting(*l);
  announce(*l);
  return static_cast<int>(c);
}

void KitSetSilentTimeout(int milliseconds) { kitheld::setSilentTimeout(milliseconds); }

void KitSetPeerFilter(KitPeerFilter filter) { kitheld::setPeerFilter(filter); }

}  // extern "C"
