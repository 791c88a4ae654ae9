// The parts the layer draws itself: borders, title bars with their close button, and scroll
// bars with arrows, track and thumb; and what a press on them does.
#include <algorithm>

#include "core.h"
#include "text.h"

namespace kitwin {

namespace {

constexpr uint32_t kFace = 0xc0c0c0, kShadow = 0x808080, kHighlight = 0xffffff, kDark = 0x404040;
constexpr uint32_t kBlack = 0x000000, kTrack = 0xe0e0e0, kBorder = 0x404040;
constexpr uint32_t kActiveCaption = 0x000080, kInactiveCaption = 0x808080;
constexpr uint32_t kActiveText = 0xffffff, kInactiveText = 0xc0c0c0;
constexpr int kArrowSize = 16;
// Also the shortest track that gets a thumb at all, which keeps the lower bound of the clamp in
// layoutBar from exceeding its upper bound.
constexpr int kMinThumb = 8;

// Where the parts of one scroll bar lie along its length. The one place that maps positions
// to pixels and back.
struct BarLayout {
  int length = 0;
  // Length of each arrow button. This and the other pixel fields count from the start of the bar,
  // not from the window or the screen.
  int arrow = 0;
  int trackStart = 0;
  int trackEnd = 0;
  long long span = 0;  // positions beyond the minimum
  // False when there is nothing to scroll or the track is too short; thumbStart and thumbLength
  // then stay 0 and must not be used for hit tests.
  bool hasThumb = false;
  int thumbStart = 0;
  int thumbLength = 0;
};

// In 64 bits: a range may run from INT_MIN to INT_MAX.
long long rangeSize(const ScrollBar& b) { return static_cast<long long>(b.max) - b.min + 1; }

long long positionSpan(const ScrollBar& b) { return std::max(0LL, rangeSize(b) - 1 - (b.page ? b.page - 1LL : 0)); }

// Works in pixels along the bar, so one function serves both directions. For length 100, range
// 0..99 and page 10, the arrows take 16 each and the track runs from 16 to 84. The proportional
// thumb would be 68 * 10 / 100 = 6, raised to 8. At position 90 it starts at 16 + 90 * 60 / 90 =
// 76 and ends exactly at 84.
BarLayout layoutBar(const ScrollBar& b, int length) {
  BarLayout l;
  l.length = length;
  // A bar shorter than two full arrows is split between them: length 20 gives two arrows of 10 and
  // an empty track.
  l.arrow = std::min(kArrowSize, length / 2);
  l.trackStart = l.arrow;
  l.trackEnd = length - l.arrow;
  const int track = l.trackEnd - l.trackStart;
  l.span = positionSpan(b);
  l.hasThumb = l.span > 0 && track >= kMinThumb;
  if (!l.hasThumb) return l;
  l.thumbLength =
      b.page ? std::clamp(static_cast<int>(static_cast<long long>(track) * b.page / rangeSize(b)), kMinThumb, track)
             : std::min(kArrowSize, track);
  // During a drag the thumb follows trackPos, while pos keeps the value the window last set. The
  // subtraction is in 64 bits because the distance from min may not fit an int.
  const long long pos = static_cast<long long>(b.tracking ? b.trackPos : b.pos) - b.min;
  // The early return above guarantees a span greater than zero here, so the division cannot fail.
  l.thumbStart = l.trackStart + static_cast<int>(pos * (track - l.thumbLength) / l.span);
  return l;
}

// The inverse of the thumbStart formula in layoutBar, rounded to the nearest position. With the
// 100 pixel bar described there, a thumb start of 46 is offset 30 of 60, and (30 * 90 + 30) / 60
// gives 45. A pointer dragged past either end is held at the first or last position.
int positionAt(const ScrollBar& b, const BarLayout& l, int thumbStart) {
  const int room = l.trackEnd - l.trackStart - l.thumbLength;
  if (room <= 0) return b.min;
  const long long offset = std::clamp(thumbStart - l.trackStart, 0, room);
  return static_cast<int>(b.min + (offset * l.span + room / 2) / room);
}

// The upper limit is min plus the span, not max: in range 0..99 with page 10, a request for 95
// becomes 90.
int clampPosition(const ScrollBar& b, int pos) {
  return static_cast<int>(std::clamp<long long>(pos, b.min, b.min + positionSpan(b)));
}

void raisedBox(const Target& t, RECT r) {
  paintFill(t, r, kFace);
  paintFill(t, {r.left, r.top, r.right - 1, r.top + 1}, kHighlight);
  paintFill(t, {r.left, r.top, r.left + 1, r.bottom - 1}, kHighlight);
  paintFill(t, {r.left, r.bottom - 1, r.right, r.bottom}, kDark);
  paintFill(t, {r.right - 1, r.top, r.right, r.bottom}, kDark);
  paintFill(t, {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, kShadow);
  paintFill(t, {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, kShadow);
}

// A small solid triangle centred in `r`, pointing up, down, left or right.
void arrow(const Target& t, RECT r, int direction, uint32_t color) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    // For up and left the triangle widens as i grows, with strips of 1, 3, 5 and 7 pixels; for
    // down and right it narrows in the reverse order.
    const int half = direction == 0 || direction == 2 ? i : 3 - i;
    if (direction <= 1) paintFill(t, {cx - half, cy - 2 + i, cx + half + 1, cy - 1 + i}, color);
    else paintFill(t, {cx - 2 + i, cy - half, cx - 1 + i, cy + half + 1}, color);
  }
}

void drawBar(const Target& t, const ScrollBar& b, RECT r, bool vertical) {
  if (rectEmpty(r)) return;
  const int length = vertical ? r.bottom - r.top : r.right - r.left;
  const BarLayout l = layoutBar(b, length);
  auto part = [&](int from, int to) {
    return vertical ? RECT{r.left, r.top + from, r.right, r.top + to}
                    : RECT{r.left + from, r.top, r.left + to, r.bottom};
  };
  paintFill(t, r, kTrack);
  // Without a thumb the arrows are drawn grey, the sign that the bar has nothing to scroll.
  const uint32_t ink = l.hasThumb ? kBlack : kShadow;
  raisedBox(t, part(0, l.arrow));
  arrow(t, part(0, l.arrow), vertical ? 0 : 2, ink);
  raisedBox(t, part(l.trackEnd, length));
  arrow(t, part(l.trackEnd, length), vertical ? 1 : 3, ink);
  if (l.hasThumb) raisedBox(t, part(l.thumbStart, l.thumbStart + l.thumbLength));
}

void drawCaption(const Target& t, const Window& w, const Parts& p, POINT o) {
  const bool active = state().active == w.handle;
  const RECT cap = offsetBy(p.caption, o.x, o.y);
  paintFill(t, cap, active ? kActiveCaption : kInactiveCaption);
  const RECT close = offsetBy(p.closeButton, o.x, o.y);
  // The title gets its own clips, ending two pixels before the close button, so a long title is
  // cut off there.
  std::vector<RECT> textClips;
  for (const RECT& c : t.clips) {
    RECT r = intersect(c, {cap.left, cap.top, close.left - 2, cap.bottom});
    if (!rectEmpty(r)) textClips.push_back(r);
  }
  Font& f = guiFont();
  const int ty = cap.top + (cap.bottom - cap.top - f.metrics().height()) / 2;
  f.draw(Target{t.surface, textClips}, cap.left + 4, ty, w.title, active ? kActiveText : kInactiveText);
  raisedBox(t, close);
  for (int i = 0; i < 7; ++i) {  // the cross
    const int x = close.left + 4 + i, y = close.top + 3 + i;
    paintFill(t, {x, y, x + 2, y + 1}, kBlack);
    paintFill(t, {x, close.top + 9 - i, x + 2, close.top + 10 - i}, kBlack);
  }
}

void drawEdge(const Target& t, const Window& w, RECT inner) {
  auto frame = [&](RECT r, uint32_t topLeft, uint32_t bottomRight) {
    paintFill(t, {r.left, r.top, r.right, r.top + 1}, topLeft);
    paintFill(t, {r.left, r.top, r.left + 1, r.bottom}, topLeft);
    paintFill(t, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    paintFill(t, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  };
  // The client edge is two rings and needs two pixels around `inner`; the static edge needs one.
  // If both styles are set, only the client edge is drawn.
  if (w.exStyle & WS_EX_CLIENTEDGE) {
    RECT outer{inner.left - 2, inner.top - 2, inner.right + 2, inner.bottom + 2};
    frame(outer, kShadow, kHighlight);
    frame({outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1}, kDark, kFace);
  } else if (w.exStyle & WS_EX_STATICEDGE) {
    frame({inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1}, kShadow, kHighlight);
  }
}

// The edge is drawn around the scroll bars as well as the client area, so drawEdge needs the
// rectangle that holds them all.
RECT barsAndClient(const Parts& p) { return unite(unite(p.client, p.vbar), unite(p.hbar, p.corner)); }

// Takes a handle and looks it up again, because an earlier scroll message may have destroyed the
// window. MAKEWPARAM keeps only the low 16 bits of `pos`, so 70000 arrives as 4464; during
// SB_THUMBTRACK a handler can get the full value from GetScrollInfo with SIF_TRACKPOS.
void sendScroll(HWND h, bool vertical, int code, int pos) {
  if (Window* w = findWindow(h)) sendTo(*w, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

bool isThumb(FrameDrag::Part p) { return p == FrameDrag::VThumb || p == FrameDrag::HThumb; }
bool isVertical(FrameDrag::Part p) {
  return p == FrameDrag::VArrowUp || p == FrameDrag::VArrowDown || p == FrameDrag::VPage || p == FrameDrag::VThumb;
}

// Where the bar of a dragged thumb starts on the screen, and its length.
bool barOnScreen(Window& w, bool vertical, int& start, int& length) {
  RECT outer;
  GetWindowRect(w.handle, &outer);
  const Parts p = partsOf(w);
  const RECT bar = vertical ? p.vbar : p.hbar;
  if (rectEmpty(bar)) return false;
  start = vertical ? outer.top + bar.top : outer.left + bar.left;
  length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  return true;
}

// One id serves both the first delay and the repeats: setting a timer again with the same window
// and id replaces the old one.
constexpr UINT_PTR kRepeatTimer = 0xFFFFFF01;
constexpr UINT kRepeatDelayMs = 400;
constexpr UINT kRepeatEveryMs = 50;

// Where the pointer is along the bar the drag started on, and that bar's layout.
bool pointerOnBar(Window& w, bool vertical, int& along, BarLayout& layout) {
  int start = 0, length = 0;
  if (!barOnScreen(w, vertical, start, length)) return false;
  const POINT p = state().cursor;
  along = (vertical ? p.y : p.x) - start;
  layout = layoutBar(vertical ? w.vbar : w.hbar, length);
  // The layout is filled in even when the pointer is off the bar, but not when there is no bar;
  // callers read it only after a true result.
  return along >= 0 && along < length;
}

// A held arrow or track keeps scrolling, as long as the pointer stays on the part pressed
// (on the track: until the thumb reaches the pointer).
void CALLBACK repeatScroll(HWND h, UINT, UINT_PTR, DWORD) {
  const FrameDrag& d = state().drag;
  Window* w = findWindow(h);
  // SB_LINEUP is 0, so a negative code stands for no repeat. This test also ends a timer that was
  // armed again after its drag had finished.
  if (!w || d.window != h || d.repeatCode < 0) {
    KillTimer(h, kRepeatTimer);
    return;
  }
  const bool vertical = isVertical(d.part);
  int along = 0;
  BarLayout l;
  bool still = pointerOnBar(*w, vertical, along, l);
  switch (d.repeatCode) {
    case SB_LINEUP: still = still && along < l.arrow; break;
    case SB_LINEDOWN: still = still && along >= l.trackEnd; break;
    // Each page moves the thumb nearer, and the layout is computed afresh on every tick, so
    // scrolling stops once the thumb covers the pointer instead of swinging back and forth around
    // it.
    case SB_PAGEUP: still = still && l.hasThumb && along >= l.arrow && along < l.thumbStart; break;
    case SB_PAGEDOWN: still = still && l.hasThumb && along < l.trackEnd && along >= l.thumbStart + l.thumbLength; break;
  }
  if (still) sendScroll(h, vertical, d.repeatCode, 0);
  // Armed again even when nothing was sent, so scrolling resumes if the pointer comes back to the
  // pressed part. The window is looked up first because its scroll handler may have destroyed it.
  if (findWindow(h)) SetTimer(h, kRepeatTimer, kRepeatEveryMs, repeatScroll);
}

// Scrolls once at the press, then waits the longer delay before repeating. Once the message is
// sent, only the handle is used, since the handler may destroy the window.
void startRepeat(HWND h, FrameDrag& drag, bool vertical, int code) {
  drag.repeatCode = code;
  sendScroll(h, vertical, code, 0);
  if (findWindow(h)) SetTimer(h, kRepeatTimer, kRepeatDelayMs, repeatScroll);
}

// `along` is the distance in pixels from the start of the bar. The arrows are tested first, then
// the track on either side of the thumb, so what remains for the last branch is the thumb itself.
bool pressBar(Window& w, bool vertical, int along, FrameDrag& drag) {
  ScrollBar& b = vertical ? w.vbar : w.hbar;
  const Parts p = partsOf(w);
  const RECT bar = vertical ? p.vbar : p.hbar;
  const BarLayout l = layoutBar(b, vertical ? bar.bottom - bar.top : bar.right - bar.left);
  drag.window = w.handle;
  using P = FrameDrag;
  if (along < l.arrow) {
    drag.part = vertical ? P::VArrowUp : P::HArrowUp;
    startRepeat(w.handle, drag, vertical, SB_LINEUP);
  } else if (along >= l.trackEnd) {
    drag.part = vertical ? P::VArrowDown : P::HArrowDown;
    startRepeat(w.handle, drag, vertical, SB_LINEDOWN);
  } else if (!l.hasThumb) {
    // A track without a thumb has nowhere to scroll, so no page message goes out; the press is
    // still recorded, and its release sends SB_ENDSCROLL.
    drag.part = vertical ? P::VPage : P::HPage;
  } else if (along < l.thumbStart || along >= l.thumbStart + l.thumbLength) {
    drag.part = vertical ? P::VPage : P::HPage;
    startRepeat(w.handle, drag, vertical, along < l.thumbStart ? SB_PAGEUP : SB_PAGEDOWN);
  } else {
    drag.part = vertical ? P::VThumb : P::HThumb;
    // The distance from the thumb's start to the pointer. moveFrameDrag subtracts it, so the thumb
    // does not jump to the pointer on the first move.
    drag.grab = along - l.thumbStart;
    b.tracking = true;
    // Starting from the current position means that a press without movement sends no
    // SB_THUMBTRACK.
    b.trackPos = b.pos;
    markFrameDirty(w);
  }
  return true;
}

}  // namespace

ScrollBar* barOf(Window& w, int bar) {
  if (bar == SB_VERT) return &w.vbar;
  if (bar == SB_HORZ) return &w.hbar;
  return nullptr;
}

void drawFrame(Window& w) {
  if (!w.frameDirty) return;
  // The mark is cleared even if nothing is visible below, so the frame has to be marked again when
  // the window is uncovered.
  w.frameDirty = false;
  std::vector<RECT> vis = visibleRects(w, true);
  if (vis.empty()) return;
  Window* top = topLevelOf(&w);
  const Parts p = partsOf(w);
  const RECT outer = windowOnSurface(w);
  const POINT o{outer.left, outer.top};
  // Only the frame: the client area belongs to the window's own painting.
  vis = subtractAll(vis, offsetBy(p.client, o.x, o.y));
  const Target t{top->surface.get(), vis};
  if (w.style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)) paintFrame(t, outer, kBorder);
  if (!rectEmpty(p.caption)) drawCaption(t, w, p, o);
  drawEdge(t, w, offsetBy(barsAndClient(p), o.x, o.y));
  drawBar(t, w.vbar, offsetBy(p.vbar, o.x, o.y), true);
  drawBar(t, w.hbar, offsetBy(p.hbar, o.x, o.y), false);
  if (!rectEmpty(p.corner)) paintFill(t, offsetBy(p.corner, o.x, o.y), kFace);
}

// A window that is hidden leaves the list; it is listed again when shown, since showing
// marks its frame.
void drawFrames() {
  std::vector<Window*> due;
  for (HWND h : state().frameList) {
    Window* w = findWindow(h);
    if (!w) continue;
    // Cleared for every live window before the list is emptied, so that flag and list agree and a
    // later mark can list the window again.
    w->frameListed = false;
    if (w->frameDirty && (w->style & WS_VISIBLE)) due.push_back(w);
  }
  state().frameList.clear();
  std::sort(due.begin(), due.end(), [](const Window* a, const Window* b) { return paintsBefore(*a, *b); });
  for (Window* w : due) drawFrame(*w);
}

// `at` is relative to the window's outer top left corner, as the parts are. Returns false when the
// point is on none of the parts handled here, with `drag` reset all the same.
bool pressFrame(Window& w, POINT at, FrameDrag& drag) {
  const Parts p = partsOf(w);
  drag = FrameDrag{};
  // Tested before the caption, because the button lies on the caption strip and would otherwise
  // start a move.
  if (PtInRect(&p.closeButton, at)) {
    drag = FrameDrag{FrameDrag::Close, w.handle, 0, 0};
    return true;
  }
  if (PtInRect(&p.caption, at)) {
    drag = FrameDrag{FrameDrag::Caption, w.handle, at.x, at.y};
    return true;
  }
  if (PtInRect(&p.vbar, at)) return pressBar(w, true, at.y - p.vbar.top, drag);
  if (PtInRect(&p.hbar, at)) return pressBar(w, false, at.x - p.hbar.left, drag);
  return false;
}

void moveFrameDrag(POINT screen) {
  FrameDrag& d = state().drag;
  Window* w = findWindow(d.window);
  if (!w) return;
  if (d.part == FrameDrag::Caption) {
    SetWindowPos(w->handle, nullptr, screen.x - d.grab, screen.y - d.grabY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (!isThumb(d.part)) return;
  const bool vertical = d.part == FrameDrag::VThumb;
  int start = 0, length = 0;
  if (!barOnScreen(*w, vertical, start, length)) return;
  ScrollBar& b = vertical ? w->vbar : w->hbar;
  // The pointer is turned into the thumb start it implies: distance along the bar minus the grab
  // offset. Only the track and thumb length of the layout matter here, not where the thumb is now.
  const int pos = positionAt(b, layoutBar(b, length), (vertical ? screen.y : screen.x) - start - d.grab);
  // Several pixels can map to one position; moves among them send nothing.
  if (pos == b.trackPos) return;
  b.trackPos = pos;
  markFrameDirty(*w);
  // Sent last: trackPos must already be stored for a handler that asks GetScrollInfo, and neither
  // `w` nor `b` may be used after the handler has run.
  sendScroll(w->handle, vertical, SB_THUMBTRACK, pos);
}

void releaseFrameDrag(POINT screen) {
  moveFrameDrag(screen);  // the release point counts as the last move
  const FrameDrag d = state().drag;
  // The drag is copied and cleared before any of the messages below, so their handlers find no
  // drag in progress.
  state().drag = FrameDrag{};
  // Looked up only after the last move, whose SB_THUMBTRACK handler may have destroyed the window.
  Window* w = findWindow(d.window);
  if (!w) return;
  if (d.repeatCode >= 0) KillTimer(d.window, kRepeatTimer);
  if (d.part == FrameDrag::Close) {
    RECT outer;
    GetWindowRect(w->handle, &outer);
    const Parts p = partsOf(*w);
    // Releasing the button away from the close box cancels the close.
    if (PtInRect(&p.closeButton, POINT{screen.x - outer.left, screen.y - outer.top})) sendTo(*w, WM_CLOSE, 0, 0);
    return;
  }
  if (d.part == FrameDrag::Caption) return;
  const bool vertical = isVertical(d.part);
  if (isThumb(d.part)) {
    ScrollBar& b = vertical ? w->vbar : w->hbar;
    // From here the thumb is drawn at pos again. Nothing here copies trackPos into pos, so the
    // thumb falls back to its old place unless the window sets the new position itself.
    b.tracking = false;
    markFrameDirty(*w);
    sendScroll(w->handle, vertical, SB_THUMBPOSITION, b.trackPos);
  }
  sendScroll(d.window, vertical, SB_ENDSCROLL, 0);
}

}  // namespace kitwin

using namespace kitwin;

namespace {

// Gives null for an unknown window and for any bar code other than SB_VERT and SB_HORZ. When the
// result is not null, `owner` is not null either.
ScrollBar* findBar(HWND h, int bar, Window** owner = nullptr) {
  Window* w = findWindow(h);
  if (owner) *owner = w;
  return w ? barOf(*w, bar) : nullptr;
}

void redrawBar(Window* w, BOOL redraw) {
  if (w && redraw) markFrameDirty(*w);
}

DWORD styleOfBar(int bar) { return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL; }

// As on Windows, a window's own bar whose range and page leave nothing to scroll is hidden,
// and shown again (made, if the window had none) once they leave something; a change of the
// page alone shows nothing, and SIF_DISABLENOSCROLL keeps the bar.
void showBarAsNeeded(Window& w, int bar, const ScrollBar& b, UINT mask) {
  // Range 0..9 with page 10 needs no bar, since 0 < 9 - 9 is false; with page 9 it does, since 0 <
  // 9 - 8. The 64-bit arithmetic keeps page 0 from wrapping around.
  const bool needed = b.min < static_cast<long long>(b.max) - std::max<long long>(b.page - 1LL, 0);
  const DWORD style = styleOfBar(bar);
  const bool shown = w.style & style;
  if (needed == shown) return;
  if (!needed && (mask & SIF_DISABLENOSCROLL)) return;
  if (needed && (mask & (SIF_RANGE | SIF_PAGE)) == SIF_PAGE) return;
  // Has to be taken before the style changes, because frameChanged is given the old client area.
  const RECT clientBefore = partsOf(w).client;
  w.style = needed ? w.style | style : w.style & ~style;
  frameChanged(w, clientBefore);
}

// Range and page as SetScrollInfo takes them; the position is pulled into the range.
void setRangeAndPage(Window& w, int bar, ScrollBar& b, UINT mask, int min, int max, UINT page) {
  const int oldMin = b.min, oldMax = b.max;
  const UINT oldPage = b.page;
  if (mask & SIF_RANGE) {
    b.min = min;
    // A reversed range collapses to a single position: min 5 and max 2 become 5..5.
    b.max = std::max(min, max);
  }
  if (mask & SIF_PAGE) b.page = page;
  // Done whatever the mask says, since a smaller range alone can make the old page too large.
  // Going from 0..99 with page 50 to 0..9 cuts the page to 10, and the clamp below then moves the
  // position to 0.
  b.page = static_cast<UINT>(std::min<long long>(b.page, rangeSize(b)));
  b.pos = clampPosition(b, b.pos);
  if (b.min != oldMin || b.max != oldMax || b.page != oldPage) showBarAsNeeded(w, bar, b, mask);
}

}  // namespace

extern "C" {

int SetScrollInfo(HWND h, int bar, LPCSCROLLINFO info, BOOL redraw) {
  Window* w = nullptr;
  ScrollBar* b = findBar(h, bar, &w);
  if (!b || !info) return 0;
  // Stored unclamped for the moment; setRangeAndPage clamps it against the new range and page, so
  // a call that sets all three is not limited by the old ones.
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  setRangeAndPage(*w, bar, *b, info->fMask, info->nMin, info->nMax, info->nPage);
  redrawBar(w, redraw);
  return b->pos;
}

BOOL GetScrollInfo(HWND h, int bar, LPSCROLLINFO info) {
  ScrollBar* b = findBar(h, bar);
  if (!b || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->tracking ? b->trackPos : b->pos;
  return TRUE;
}

// Returns the previous position, so 0 can mean either failure or a position that was 0.
int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
  Window* w = nullptr;
  ScrollBar* b = findBar(h, bar, &w);
  if (!b) return 0;
  const int old = b->pos;
  b->pos = clampPosition(*b, pos);
  redrawBar(w, redraw);
  return old;
}

int GetScrollPos(HWND h, int bar) {
  ScrollBar* b = findBar(h, bar);
  return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int min, int max, BOOL redraw) {
  Window* w = nullptr;
  ScrollBar* b = findBar(h, bar, &w);
  if (!b || min > max) return FALSE;
  // The mask holds SIF_RANGE alone, so the 0 passed as page is ignored and the bar keeps its page,
  // cut down if the new range is smaller.
  setRangeAndPage(*w, bar, *b, SIF_RANGE, min, max, 0);
  redrawBar(w, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, int* min, int* max) {
  ScrollBar* b = findBar(h, bar);
  if (!b) return FALSE;
  if (min) *min = b->min;
  if (max) *max = b->max;
  return TRUE;
}

BOOL ScrollWindow(HWND h, int dx, int dy, const RECT* area, const RECT* clip) {
  Window* w = findWindow(h);
  if (!w) return FALSE;
  // Any move past the far coordinates scrolls everything away; clamped, no sum below overflows.
  dx = clampCoordinate(dx);
  dy = clampCoordinate(dy);
  RECT client;
  GetClientRect(h, &client);
  const RECT scrolled = area ? intersect(*area, client) : client;
  // `scrolled` is what moves, `limit` is where pixels may change; both are in client coordinates,
  // and `o` converts them to the surface.
  const RECT limit = intersect(scrolled, clip ? intersect(*clip, client) : client);
  const RECT onSurface = clientOnSurface(*w);
  const POINT o{onSurface.left, onSurface.top};
  std::vector<RECT> vis = visibleRects(*w, false);
  if (!vis.empty()) {
    std::vector<RECT> clips;
    for (const RECT& v : vis)
      if (RECT c = intersect(v, offsetBy(limit, o.x, o.y)); !rectEmpty(c)) clips.push_back(c);
    paintScroll(Target{topLevelOf(w)->surface.get(), clips}, offsetBy(scrolled, o.x, o.y), dx, dy);
  }
  // Repaint what the move uncovered, and what came from pixels that were not visible.
  std::vector<RECT> stale;
  // The strip left behind: in a client area 100 high with dy = -10, the moved rectangle covers -10
  // to 90, so 90 to 100 needs painting.
  subtract(limit, offsetBy(scrolled, dx, dy), stale);
  std::vector<RECT> unseen{intersect(limit, offsetBy(scrolled, dx, dy))};
  // Each visible rectangle is brought back to client coordinates and moved with the scroll. What
  // it covers there received real pixels; what remains came from hidden places and must be
  // painted. If nothing is visible, the whole landing area remains.
  for (const RECT& v : vis) unseen = subtractAll(unseen, offsetBy(v, dx - o.x, dy - o.y));
  stale.insert(stale.end(), unseen.begin(), unseen.end());
  // An area still waiting for paint was copied unpainted, so its new place needs painting too.
  if (!rectEmpty(w->update)) stale.push_back(intersect(offsetBy(w->update, dx, dy), limit));
  for (const RECT& r : stale) invalidate(*w, &r, true);
  // Children move only when the whole client area scrolls. Their rectangles are shifted directly,
  // without going through SetWindowPos.
  if (!area)
    for (Window* c : w->children) {
      c->rect = offsetBy(c->rect, dx, dy);
      touchGeometry();
    }
  return TRUE;
}

}  // extern "C"
