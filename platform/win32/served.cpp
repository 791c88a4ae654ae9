// Connections served by their own handler on Windows (KitSetSocketHandler), as the layer's
// event wait serves them: Winsock posts each such connection's FD_READ, FD_WRITE and FD_CLOSE
// to a message-only window, which calls the handler for what it watches and hands the events
// it returns to the program's selection. That selection hears one message at a time: the
// window sends it (SendMessage), so it knows when the program has handled it, and what came
// meanwhile follows then.
#include <kitwin.h>

#include <cstdint>
#include <deque>
#include <unordered_map>

#include "connections.h"

namespace {

constexpr UINT kNotice = WM_APP + 0x4C0;   // Winsock's: wParam the socket, lParam the event
constexpr UINT kLook = WM_APP + 0x4C1;     // ours: wParam the socket, lParam what to look for
constexpr UINT kDeliver = WM_APP + 0x4C2;  // ours: the next program message is due

struct Served {
  KitSocketHandler handler = nullptr;
  void* context = nullptr;
  int wants = 0;
  uint64_t generation = 0;
  // The program's selection.
  HWND window = nullptr;
  UINT message = 0;
  long events = 0;
  bool delivering = false;  // a program message is out and not yet handled
  long pending = 0;         // what happened meanwhile
};

struct Delivery {
  SOCKET socket;
  uint64_t generation;
  HWND window;
  UINT message;
  LPARAM event;
};

std::unordered_map<SOCKET, Served> table;
std::deque<Delivery> deliveries;
uint64_t generations = 0;
HWND helper = nullptr;

HWND helperWindow();

Served* entryOf(SOCKET s) {
  auto it = table.find(s);
  return it == table.end() ? nullptr : &it->second;
}

Served& entryFor(SOCKET s) {
  Served* e = entryOf(s);
  if (e) return *e;
  Served& fresh = table[s];
  fresh.generation = ++generations;
  return fresh;
}

void queueDelivery(SOCKET s, uint64_t generation, HWND window, UINT message, long event) {
  deliveries.push_back({s, generation, window, message, MAKELPARAM(event, 0)});
  PostMessageA(helperWindow(), kDeliver, 0, 0);
}

// One program message at a time; FD_READ goes before FD_CLOSE, as the bytes came first.
void notify(SOCKET s, Served& e, long events) {
  events &= e.events;
  if (!events || !e.window) return;
  if (e.delivering) {
    e.pending |= events;
    return;
  }
  const long first = events & FD_READ ? FD_READ : events & FD_CLOSE;
  e.delivering = true;
  e.pending = events & ~first;
  queueDelivery(s, e.generation, e.window, e.message, first);
}

void serve(SOCKET s, int ready) {
  Served* e = entryOf(s);
  if (!e || !e->handler || !(ready &= e->wants)) return;
  const uint64_t generation = e->generation;
  const HWND window = e->window;
  const UINT message = e->message;
  const long selected = e->events;
  const long events = e->handler(s, ready, e->context);
  Served* now = entryOf(s);
  if (now && now->generation == generation) {
    notify(s, *now, events);
    return;
  }
  // The handler closed the socket: the end is still told.
  if ((events & selected) && window)
    queueDelivery(s, generation, window, message, selected & FD_CLOSE ? FD_CLOSE : FD_READ);
}

void deliverNext() {
  if (deliveries.empty()) return;
  const Delivery d = deliveries.front();
  deliveries.pop_front();
  if (IsWindow(d.window)) SendMessageA(d.window, d.message, static_cast<WPARAM>(d.socket), d.event);
  Served* e = entryOf(d.socket);
  if (!e || e->generation != d.generation) return;
  e->delivering = false;
  if (const long pending = e->pending) {
    e->pending = 0;
    notify(d.socket, *e, pending);
  }
}

// Winsock tells a condition once and again only after the next read or write; a handler
// that starts watching again looks for itself.
void lookAgain(SOCKET s, int ready) { PostMessageA(helperWindow(), kLook, static_cast<WPARAM>(s), ready); }

int readyOf(long event) {
  int ready = 0;
  if (event & (FD_READ | FD_CLOSE)) ready |= KIT_SOCKET_READABLE;
  if (event & FD_WRITE) ready |= KIT_SOCKET_WRITABLE;
  return ready;
}

LRESULT CALLBACK helperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kNotice: serve(static_cast<SOCKET>(wParam), readyOf(WSAGETSELECTEVENT(lParam))); return 0;
    case kLook: serve(static_cast<SOCKET>(wParam), static_cast<int>(lParam)); return 0;
    case kDeliver: deliverNext(); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND helperWindow() {
  if (helper && IsWindow(helper)) return helper;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = helperProc;
  windowClass.lpszClassName = "KitServedConnections";
  RegisterClassA(&windowClass);
  helper = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return helper;
}

// Winsock's own selection for the program, or none.
int selectPlainly(SOCKET s, const Served& e) {
  if (e.window && e.events) return WSAAsyncSelect(s, e.window, e.message, e.events);
  return WSAAsyncSelect(s, helperWindow(), 0, 0);
}

}  // namespace

namespace kitwin32 {

void dropServedSockets() {
  for (auto& [s, e] : table) WSAAsyncSelect(s, helperWindow(), 0, 0);
  table.clear();
  deliveries.clear();
}

bool isServedHelper(HWND window) { return window && window == helper; }

// The handlers run for what Winsock has told, as the layer's wait runs them: the bytes are in
// the streams' buffers then, and only the program's messages wait for the loop.
int serveSocketNotices() {
  if (!helper) return 0;
  int served = 0;
  MSG m;
  while (PeekMessageA(&m, helper, kNotice, kLook, PM_REMOVE)) {
    helperProc(m.hwnd, m.message, m.wParam, m.lParam);
    ++served;
  }
  return served;
}

}  // namespace kitwin32

extern "C" {

int KitSetSocketHandler(SOCKET s, KitSocketHandler handler, void* context) {
  if (s == INVALID_SOCKET) return SOCKET_ERROR;
  Served& e = entryFor(s);
  e.handler = handler;
  e.context = context;
  e.wants = handler ? KIT_SOCKET_READABLE : 0;
  if (!handler) {
    const int result = selectPlainly(s, e);
    if (!e.window) table.erase(s);
    return result == 0 ? 0 : SOCKET_ERROR;
  }
  if (WSAAsyncSelect(s, helperWindow(), kNotice, FD_READ | FD_WRITE | FD_CLOSE) != 0) return SOCKET_ERROR;
  lookAgain(s, KIT_SOCKET_READABLE);  // bytes that came before
  return 0;
}

int KitWatchSocket(SOCKET s, int ready) {
  Served* e = entryOf(s);
  if (!e || !e->handler) return SOCKET_ERROR;
  const int added = ready & ~e->wants;
  e->wants = ready;
  if (added) lookAgain(s, added);
  return 0;
}

int KitSocketHandledBy(SOCKET s, void* context) {
  Served* e = entryOf(s);
  return e && e->handler && e->context == context ? 1 : 0;
}

int KitSelectSocket(SOCKET s, HWND window, UINT message, long events) {
  if (s == INVALID_SOCKET) return SOCKET_ERROR;
  if (events & FD_ACCEPT) return KitSelectListening(s, window, message);
  Served& e = entryFor(s);
  if (!window || !events) {
    window = nullptr;
    message = 0;
    events = 0;
  }
  if (e.window != window || e.message != message) {
    e.delivering = false;
    e.pending = 0;
  }
  e.window = window;
  e.message = message;
  e.events = events;
  if (e.handler) return 0;  // the handler's notices feed it
  const int result = selectPlainly(s, e);
  if (!e.window) table.erase(s);
  return result == 0 ? 0 : SOCKET_ERROR;
}

int KitCloseSocket(SOCKET s) {
  if (s == INVALID_SOCKET) return SOCKET_ERROR;
  table.erase(s);
  KitSelectListening(s, nullptr, 0);
  return closesocket(s);
}

}  // extern "C"
