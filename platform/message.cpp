// Sent and posted messages, the queue with its generated WM_PAINT and WM_TIMER, timers, and
// the default window procedure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "events.h"
#include "kit/kitwin.h"
#include "present.h"

namespace kitwin {

namespace {

// SetTimer raises shorter intervals to this. With an interval of 0 a timer would be due at every
// check.
constexpr UINT kMinTimerMs = 10;

bool inRange(UINT message, UINT first, UINT last) {
  // 0 and 0 mean no limits, as in PeekMessage.
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  // A filter takes messages of exactly that window, not those of its children.
  return (!filter || m.hwnd == filter) && inRange(m.message, first, last);
}

void stamp(MSG& m) {
  m.time = static_cast<DWORD>(nowMs());
  m.pt = state().cursor;
}

// The first window in painting order that is shown (with its ancestors) and has a region
// to paint. Only windows that invalidate listed can have one.
Window* findPaintWindow(HWND filter) {
  std::vector<HWND>& list = state().paintList;
  Window* found = nullptr;
  size_t kept = 0;
  // Compacts the list while searching: destroyed windows and those with nothing left to paint drop
  // out, the rest move down to `kept`, which never passes the read position.
  for (HWND h : list) {
    Window* w = findWindow(h);
    if (!w) continue;
    if (rectEmpty(w->update)) {
      // Lets a later invalidation list the window again.
      w->paintListed = false;
      continue;
    }
    // Kept before the filter and visibility tests, so a hidden window keeps its place until it is
    // shown.
    list[kept++] = h;
    if ((filter && h != filter) || !visibleOnScreen(w)) continue;
    if (!found || paintsBefore(*w, *found)) found = w;
  }
  list.resize(kept);
  return found;
}

void markDueTimers() {
  const uint64_t now = nowMs();
  for (Timer& t : state().timers)
    if (!t.pending && t.due <= now) {
      t.pending = true;
      // Counted from now, not from the missed time, so ticks do not pile up: a 100 ms timer due at
      // 1000 and checked at 1350 gives one tick and is next due at 1450.
      t.due = now + t.interval;
    }
}

// Takes the oldest match. Input not yet translated is skipped, since it has neither a window nor a
// message to compare.
bool takePosted(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  auto& q = state().queue;
  for (size_t i = 0; i < q.size(); ++i)
    if (!q[i].raw && matches(q[i].msg, filter, first, last)) {
      *out = q[i].msg;
      if (remove) q.erase(q.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

// Input finds its window only when it is its turn, and only for an unfiltered read.
bool takeInput(MSG* out, bool remove) {
  auto& q = state().queue;
  for (size_t i = 0; i < q.size(); ++i) {
    if (!q[i].raw) continue;
    // Copied, because the entry is erased before the translation runs.
    RawInput raw = *q[i].raw;
    q.erase(q.begin() + static_cast<long>(i));
    std::optional<MSG> m = translateRaw(raw);
    if (!m) {
      // Input that yields no message is dropped and the same index is looked at again. At index 0
      // this wraps round, and the loop's increment brings it back to 0.
      --i;
      continue;
    }
    stamp(*m);
    // A peek puts the translated message back in the same place, so the next read returns it as it
    // is and the input is not translated twice.
    if (!remove) q.insert(q.begin() + static_cast<long>(i), QueueItem{*m, std::nullopt});
    *out = *m;
    return true;
  }
  return false;
}

bool inputWaiting() {
  const auto& q = state().queue;
  return std::any_of(q.begin(), q.end(), [](const QueueItem& i) { return i.raw.has_value(); });
}

// As on Windows, posted messages come before input. Sockets post their notices the moment
// their condition holds there; here they are looked at before input is handed out, so
// bytes that came before a click are announced before the click.
bool takePostedOrInput(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (takePosted(out, filter, first, last, remove)) return true;
  const bool unfiltered = !filter && first == 0 && last == 0;
  // A filtered read leaves raw input in the queue, because its window and message are not known
  // until it is translated.
  if (!unfiltered || !inputWaiting()) return false;
  if (announceSockets() > 0 && takePosted(out, filter, first, last, remove)) return true;
  return takeInput(out, remove);
}

// The order is the priority: posted messages, input, quit, paint, timers. A quit waits until the
// reads before it find nothing, and timers wait while a window still needs painting.
bool takeMessage(MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (takePostedOrInput(out, filter, first, last, remove)) return true;
  State& s = state();
  if (s.quit && inRange(WM_QUIT, first, last)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, 0, {}};
    stamp(*out);
    if (remove) s.quit = false;
    return true;
  }
  if (inRange(WM_PAINT, first, last))
    if (Window* w = findPaintWindow(filter)) {
      // The frame is drawn before the window gets its WM_PAINT. Nothing is removed for this
      // message: it comes back until the update region is validated.
      drawFrame(*w);
      *out = MSG{w->handle, WM_PAINT, 0, 0, 0, {}};
      stamp(*out);
      return true;
    }
  if (inRange(WM_TIMER, first, last)) {
    markDueTimers();
    for (Timer& t : s.timers)
      if (t.pending && (!filter || t.window == filter)) {
        *out = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), 0, {}};
        stamp(*out);
        if (remove) t.pending = false;
        return true;
      }
  }
  return false;
}

LRESULT copyText(const std::string& text, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (!out || size == 0) return 0;
  // `size` includes the terminator: "Save" into 3 bytes gives "Sa" and returns 2.
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// BeginPaint and EndPaint with nothing between them validate the window, which stops its WM_PAINT
// from repeating.
LRESULT paintDefault(HWND h) {
  PAINTSTRUCT ps;
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
  return 0;
}

LRESULT eraseDefault(Window& w, HDC dc) {
  HBRUSH brush = w.cls ? w.cls->background : nullptr;
  // 0 tells the caller that the background has not been erased.
  if (!brush) return 0;
  RECT client;
  GetClientRect(w.handle, &client);
  FillRect(dc, &client, brush);
  return 1;
}

}  // namespace

uint64_t nowMs() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  // Starts at 1000 on the first call, so no time is ever 0.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1000;
}

LRESULT sendTo(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keeps the Window alive through the call, even if its procedure destroys it.
  std::shared_ptr<Window> keep = holdWindow(w.handle);
  if (!keep) return 0;
  WNDPROC proc = w.proc;
  return proc ? proc(w.handle, message, wParam, lParam) : DefWindowProcA(w.handle, message, wParam, lParam);
}

void postRaw(const RawInput& raw) {
  auto& q = state().queue;
  // Moves that nobody has seen yet collapse into the latest one.
  if (raw.kind == RawKind::MouseMove && !q.empty() && q.back().raw && q.back().raw->kind == RawKind::MouseMove) {
    q.back().raw = raw;
    return;
  }
  q.push_back(QueueItem{MSG{}, raw});
}

void dropMessagesFor(HWND h) {
  auto& q = state().queue;
  // Raw input stays, as it belongs to no window until it is translated.
  q.erase(std::remove_if(q.begin(), q.end(), [h](const QueueItem& i) { return !i.raw && i.msg.hwnd == h; }), q.end());
}

void dropTimersFor(HWND h) {
  auto& t = state().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer& x) { return x.window == h; }), t.end());
}

// Milliseconds until the next timer is due, 0 when one already is, -1 when there are none.
int nextTimerDelay() {
  int best = -1;
  const uint64_t now = nowMs();
  for (const Timer& t : state().timers) {
    int d = t.pending ? 0 : static_cast<int>(t.due > now ? t.due - now : 0);
    if (best < 0 || d < best) best = d;
  }
  return best;
}

bool messageWaiting() {
  State& s = state();
  if (!s.queue.empty() || s.quit || findPaintWindow(nullptr)) return true;
  return nextTimerDelay() == 0;
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

DWORD GetTickCount(void) { return static_cast<DWORD>(nowMs()); }

LRESULT SendMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(h);
  return w ? sendTo(*w, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (h && !findWindow(h)) return FALSE;
  MSG m{h, message, wParam, lParam, 0, {}};
  stamp(m);
  state().queue.push_back(QueueItem{m, std::nullopt});
  return TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND filter, UINT first, UINT last, UINT remove) {
  MSG m{};
  if (!takeMessage(&m, filter, first, last, remove & PM_REMOVE)) {
    // Sockets are looked at only by the wait, so a handler that leaves its data unread
    // cannot keep a PeekMessage loop busy for ever.
    readDisplay();
    if (!takeMessage(&m, filter, first, last, remove & PM_REMOVE)) {
      // Finished drawing is presented once the queue is empty, so a burst of messages is shown in
      // one go.
      presentAll();
      return FALSE;
    }
  }
  if (msg) *msg = m;
  return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND filter, UINT first, UINT last) {
  MSG m{};
  while (!takeMessage(&m, filter, first, last, true)) {
    // Must come before the wait, or what was just drawn would stay unseen until the next event.
    presentAll();
    KitWaitForEvents(-1);
  }
  if (msg) *msg = m;
  return m.message != WM_QUIT;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // The character the key produced rides in the scan code bits.
  const unsigned char ch = static_cast<unsigned char>((msg->lParam >> 16) & 0xff);
  if (!ch) return FALSE;
  MSG c = *msg;
  c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = ch;
  // Goes to the front so that the character follows its key press directly, ahead of keys already
  // queued. An lParam of 0x00410001 gives 'A'.
  state().queue.push_front(QueueItem{c, std::nullopt});
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a callback bypasses the window procedure, so it works without a window too.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  // Held until the end, so the call after the handler is still made when the handler destroys its
  // window.
  auto w = holdWindow(msg->hwnd);
  if (!w) return 0;
  // As on Windows, a paint handler that validates nothing gets WM_PAINT again.
  LRESULT r = sendTo(*w, msg->message, msg->wParam, msg->lParam);
  socketMessageHandled(*msg);
  return r;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(h, message, wParam, lParam) : DefWindowProcA(h, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  state().quit = true;
  state().quitCode = exitCode;
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (h && !findWindow(h)) return 0;
  // Without a window the caller's id is ignored and a fresh one is given out; the result is what
  // KillTimer needs.
  if (!h) id = ++state().nextTimerId;
  const UINT interval = std::max(elapseMs, kMinTimerMs);
  for (Timer& t : state().timers)
    if (t.window == h && t.id == id) {
      // Setting a timer again restarts it and drops a tick not yet delivered.
      t = Timer{h, id, interval, nowMs() + interval, proc, false};
      return h ? 1 : id;
    }
  state().timers.push_back(Timer{h, id, interval, nowMs() + interval, proc, false});
  // Never 0 for success. A window timer set with id 0 returns 1 but is stored under 0, and
  // KillTimer must be given that 0.
  return h ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& t = state().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.window == h && x.id == id; });
  if (it == t.end()) return FALSE;
  // A pending tick goes with the timer, so no WM_TIMER is generated for it afterwards.
  t.erase(it);
  return TRUE;
}

// Shows no box and does not wait: it prints the text and answers at once. The low four bits of
// `type` hold the button set; sets not listed get IDOK.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::printf("%s: %s\n", caption ? caption : "Message", text ? text : "");
  std::fflush(stdout);
  switch (type & 0xf) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE: return IDIGNORE;
    case MB_RETRYCANCEL: return IDRETRY;
  }
  return IDOK;
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = findWindow(h);
  if (!w) return 0;
  switch (message) {
    // A 0 here would make the creation of the window fail.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: return paintDefault(h);
    case WM_ERASEBKGND: return eraseDefault(*w, reinterpret_cast<HDC>(wParam));
    case WM_SETTEXT:
      w->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
      markFrameDirty(*w);
      if (w->presented && presenter()) presenter()->setTitle(h, w->title.c_str());
      return TRUE;
    case WM_GETTEXT: return copyText(w->title, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->title.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_MOUSEWHEEL:
      // A wheel turn the window leaves unhandled goes up to its parent and scrolls nothing;
      // keys stay where they are, as on Windows.
      if (w->isChild()) return sendTo(*w->parent, message, wParam, lParam);
      return 0;
  }
  return 0;
}

}  // extern "C"
