// Held connections on Windows. A listening socket selected through KitSelectListening has
// its connections accepted here and held until each has sent its first 4 bytes or closed;
// only then is the owner's message posted, so the server never waits in a handshake read on
// a client that connected and stayed silent. Notifications reach a message-only window.
#include <kitwin.h>

#include <algorithm>
#include <vector>

#include "connections.h"

namespace {

constexpr int kHandshakeBytes = 4;
constexpr UINT kListeningEvent = WM_APP + 0x4B0;
constexpr UINT kHeldEvent = WM_APP + 0x4B1;
constexpr UINT_PTR kSilenceTimer = 1;
constexpr UINT kSilenceCheckMs = 500;

struct Held {
  SOCKET socket = INVALID_SOCKET;
  DWORD since = 0;
  bool ready = false;
};

struct Listening {
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  UINT message = 0;
  std::vector<Held> held;
};

std::vector<Listening> listeners;
int silentTimeoutMs = 30000;
HWND helper = nullptr;
KitPeerFilter peerFilter = nullptr;

// A connection the peer filter refuses is closed at once.
SOCKET acceptAllowed(SOCKET listening) {
  for (;;) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    SOCKET c = accept(listening, reinterpret_cast<sockaddr*>(&peer), &length);
    if (c == INVALID_SOCKET || !peerFilter || peerFilter(reinterpret_cast<sockaddr*>(&peer), length)) return c;
    closesocket(c);
  }
}

Listening* listenerOf(SOCKET s) {
  for (Listening& l : listeners)
    if (l.socket == s) return &l;
  return nullptr;
}

void stopWatching(SOCKET s) { WSAAsyncSelect(s, helper, 0, 0); }

void closeHeld(Held& h) {
  stopWatching(h.socket);
  closesocket(h.socket);
  h.socket = INVALID_SOCKET;
}

// Spoken (4 bytes waiting) or ended (closed, reset): either way the server may take it.
bool hasSpoken(SOCKET s) {
  u_long waiting = 0;
  if (ioctlsocket(s, FIONREAD, &waiting) != 0) return true;
  if (waiting >= kHandshakeBytes) return true;
  char byte;
  int n = recv(s, &byte, 1, MSG_PEEK);
  return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

bool anyReady(const Listening& l) {
  return std::any_of(l.held.begin(), l.held.end(), [](const Held& h) { return h.ready; });
}

void announce(const Listening& l) {
  if (l.window && anyReady(l)) PostMessageA(l.window, l.message, static_cast<WPARAM>(l.socket), FD_ACCEPT);
}

// Every waiting connection is taken and held: Windows sets sockets no descriptor limit.
void acceptWaiting(Listening& l) {
  for (;;) {
    SOCKET c = acceptAllowed(l.socket);
    if (c == INVALID_SOCKET) break;
    // The accepted socket inherits the listening socket's selection; it gets its own.
    WSAAsyncSelect(c, helper, kHeldEvent, FD_READ | FD_CLOSE);
    l.held.push_back(Held{c, GetTickCount(), hasSpoken(c)});
  }
}

void refresh(Listening& l) {
  for (Held& h : l.held)
    if (!h.ready) h.ready = hasSpoken(h.socket);
}

void dropSilent() {
  DWORD now = GetTickCount();
  for (Listening& l : listeners) {
    size_t before = l.held.size();
    for (Held& h : l.held)
      if (!h.ready && now - h.since >= static_cast<DWORD>(silentTimeoutMs)) closeHeld(h);
    std::erase_if(l.held, [](const Held& h) { return h.socket == INVALID_SOCKET; });
    if (l.held.size() < before) acceptWaiting(l);
  }
}

void onHeldEvent(SOCKET s) {
  for (Listening& l : listeners) {
    for (Held& h : l.held) {
      if (h.socket != s || h.ready) continue;
      h.ready = hasSpoken(s);
      if (h.ready) announce(l);
      return;
    }
  }
}

LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kListeningEvent:
      if (Listening* l = listenerOf(static_cast<SOCKET>(wParam))) {
        acceptWaiting(*l);
        announce(*l);
      }
      return 0;
    case kHeldEvent: onHeldEvent(static_cast<SOCKET>(wParam)); return 0;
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

void setBlocking(SOCKET s) {
  u_long nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
}

}  // namespace

namespace kitwin32 {

void dropHeldConnections() {
  for (Listening& l : listeners) {
    for (Held& h : l.held) closeHeld(h);
    WSAAsyncSelect(l.socket, helper, 0, 0);
  }
  listeners.clear();
}

bool isHelperWindow(HWND window) { return window && window == helper; }

}  // namespace kitwin32

extern "C" {

int KitSelectListening(SOCKET listening, HWND window, UINT message) {
  Listening* l = listenerOf(listening);
  if (!window) {
    if (!l) return 0;
    for (Held& h : l->held) closeHeld(h);
    WSAAsyncSelect(listening, helper, 0, 0);
    std::erase_if(listeners, [&](const Listening& x) { return x.socket == listening; });
    return 0;
  }
  if (WSAAsyncSelect(listening, helperWindow(), kListeningEvent, FD_ACCEPT) != 0) return SOCKET_ERROR;
  if (!l) {
    listeners.push_back(Listening{listening, nullptr, 0, {}});
    l = &listeners.back();
  }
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
  refresh(*l);
  return anyReady(*l) ? 1 : 0;
}

int KitAcceptConnection(SOCKET listening) {
  Listening* l = listenerOf(listening);
  if (!l) {
    SOCKET c = acceptAllowed(listening);
    return c == INVALID_SOCKET ? -1 : static_cast<int>(c);
  }
  acceptWaiting(*l);
  refresh(*l);
  auto found = std::find_if(l->held.begin(), l->held.end(), [](const Held& h) { return h.ready; });
  if (found == l->held.end()) return -1;
  SOCKET c = found->socket;
  l->held.erase(found);
  // The selection must end before the socket can be made blocking again, as accept gives it.
  stopWatching(c);
  setBlocking(c);
  acceptWaiting(*l);
  announce(*l);
  return static_cast<int>(c);
}

void KitSetSilentTimeout(int milliseconds) { silentTimeoutMs = milliseconds; }

void KitSetPeerFilter(KitPeerFilter filter) { peerFilter = filter; }

}  // extern "C"
