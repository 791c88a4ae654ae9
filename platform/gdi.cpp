// Device contexts, pens, brushes, regions and the drawing calls. No windowing system here:
// everything draws into the layer's surfaces.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core.h"
#include "text.h"

namespace kitwin {

namespace {

constexpr int kStockCount = DEFAULT_GUI_FONT + 1;
constexpr int kSysColorCount = 31;

GdiObject makeObject(GdiKind kind, COLORREF color, bool hollow) {
  GdiObject o;
  o.kind = kind;
  o.color = color;
  o.hollow = hollow;
  o.stock = true;
  return o;
}

// Holds 18 slots, indices 0 to 17, built on first use. The array does not move afterwards, so the
// address of a slot can serve as its handle.
std::array<GdiObject, kStockCount>& stocks() {
  static std::array<GdiObject, kStockCount> s = [] {
    std::array<GdiObject, kStockCount> a{};
    a[WHITE_BRUSH] = makeObject(GdiKind::Brush, RGB(255, 255, 255), false);
    a[LTGRAY_BRUSH] = makeObject(GdiKind::Brush, RGB(192, 192, 192), false);
    a[GRAY_BRUSH] = makeObject(GdiKind::Brush, RGB(128, 128, 128), false);
    a[DKGRAY_BRUSH] = makeObject(GdiKind::Brush, RGB(64, 64, 64), false);
    a[BLACK_BRUSH] = makeObject(GdiKind::Brush, RGB(0, 0, 0), false);
    a[NULL_BRUSH] = makeObject(GdiKind::Brush, 0, true);
    a[WHITE_PEN] = makeObject(GdiKind::Pen, RGB(255, 255, 255), false);
    a[BLACK_PEN] = makeObject(GdiKind::Pen, RGB(0, 0, 0), false);
    a[NULL_PEN] = makeObject(GdiKind::Pen, 0, true);
    for (int i = OEM_FIXED_FONT; i <= DEFAULT_GUI_FONT; ++i) a[i] = makeObject(GdiKind::Font, 0, false);
    return a;
  }();
  return s;
}

// The colours are read from GetSysColor once, on first use, and kept from then on.
std::array<GdiObject, kSysColorCount>& sysBrushes() {
  static std::array<GdiObject, kSysColorCount> s = [] {
    std::array<GdiObject, kSysColorCount> a{};
    for (int i = 0; i < kSysColorCount; ++i) a[i] = makeObject(GdiKind::Brush, GetSysColor(i), false);
    return a;
  }();
  return s;
}

// `p` is one of the array's objects (not merely an address inside the array).
template <typename A>
bool within(const A& array, const void* p) {
  // Compares integers because p may point outside the array, where ordering raw pointers has no
  // defined meaning.
  const auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(array.data());
  return at >= start && at < start + sizeof array && (at - start) % sizeof(GdiObject) == 0;
}

// Resolves a handle without dereferencing it, so an unknown value gives null. Small integers are
// tested first because they stand for system colours: 16 means COLOR_BTNFACE (15) plus 1 and
// yields brush 15.
GdiObject* objectOf(HGDIOBJ h) {
  if (!h) return nullptr;
  const auto v = reinterpret_cast<uintptr_t>(h);
  if (v >= 1 && v <= kSysColorCount) return &sysBrushes()[v - 1];  // (HBRUSH)(COLOR_x + 1)
  if (within(stocks(), h) || within(sysBrushes(), h)) return static_cast<GdiObject*>(h);
  auto it = state().objects.find(static_cast<GdiObject*>(h));
  return it == state().objects.end() ? nullptr : it->second.get();
}

// The object's own address is both map key and handle, so it is read before ownership moves into
// the map. Clearing stock is what lets DeleteObject erase it later.
GdiObject* newObject(GdiObject o) {
  o.stock = false;
  auto owned = std::make_unique<GdiObject>(o);
  GdiObject* raw = owned.get();
  state().objects[raw] = std::move(owned);
  return raw;
}

DeviceContext* dcOf(HDC h) {
  auto it = state().dcs.find(h);
  return it == state().dcs.end() ? nullptr : it->second.get();
}

// Moves a DC slot to another object and keeps both selection counts right; DeleteObject relies on
// them. A null next just empties the slot.
void select(GdiObject*& slot, GdiObject* next) {
  if (slot) --slot->selections;
  slot = next;
  if (slot) ++slot->selections;
}

HDC newDc(HWND window) {
  auto dc = std::make_unique<DeviceContext>();
  dc->window = window;
  // Filling the three slots here keeps them non-null for the DC's life, so Rectangle and LineTo
  // use pen and brush without a null check.
  select(dc->pen, &stocks()[BLACK_PEN]);
  select(dc->brush, &stocks()[WHITE_BRUSH]);
  select(dc->font, &stocks()[DEFAULT_GUI_FONT]);
  // A DC handle is a stepped number, not an address. A released handle is therefore not handed out
  // again by the next newDc, and using it late finds no entry.
  state().nextDc += 16;
  HDC h = reinterpret_cast<HDC>(state().nextDc);
  state().dcs[h] = std::move(dc);
  return h;
}

void freeDc(HDC h) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return;
  // Deselect before erasing the DC; otherwise the objects would keep a count above zero and
  // DeleteObject would go on refusing them.
  select(dc->pen, nullptr);
  select(dc->brush, nullptr);
  select(dc->font, nullptr);
  state().dcs.erase(h);
}

// Where a DC may draw right now; empty for the screen DC or a window that is gone.
struct Drawing {
  Target target;
  // Where client point (0, 0) lies on the surface. The clip rectangles are already in surface
  // coordinates.
  POINT origin{};
  explicit operator bool() const { return target.surface && !target.clips.empty(); }
};

// Gives the surface and clips for a DC, rebuilding the cached origin and visible rectangles when
// the geometry stamp differs. A null DC is accepted and gives an empty result.
Drawing drawingOf(DeviceContext* dc) {
  Window* w = dc ? findWindow(dc->window) : nullptr;
  if (!w) return {};
  if (dc->geometry != state().geometry) {
    const RECT client = clientOnSurface(*w);
    dc->origin = {client.left, client.top};
    dc->visible = visibleRects(*w, false);
    // Cuts each visible rectangle to one given in client coordinates. With origin (10, 20), a
    // limit of {0, 0, 50, 50} becomes {10, 20, 60, 70} before intersecting.
    auto limitTo = [&](const RECT& local) {
      const RECT r = offsetBy(local, dc->origin.x, dc->origin.y);
      std::vector<RECT> kept;
      for (const RECT& v : dc->visible)
        if (RECT c = intersect(v, r); !rectEmpty(c)) kept.push_back(c);
      dc->visible.swap(kept);
    };
    // Both limits apply in turn, so a clip region can narrow a paint DC but not widen it past its
    // update rectangle.
    if (dc->paint) limitTo(dc->paintRect);
    if (dc->clip) limitTo(*dc->clip);
    dc->geometry = state().geometry;
  }
  // A child window has no target of its own here: it draws into its top-level window's surface,
  // held in by its clips.
  return Drawing{Target{topLevelOf(w)->surface.get(), dc->visible}, dc->origin};
}

RECT normalized(int l, int t, int r, int b) { return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// What a pattern fill of a rectangle covers on Windows: a negative extent runs back from the
// start, which it includes, so a rectangle given right to left covers right + 1 to left.
RECT patternArea(const RECT& r) {
  // Example: from 10 to 4 gives low 5 and high 11, which covers pixels 5 to 10.
  auto span = [](int from, int to, LONG& low, LONG& high) {
    if (to >= from) {
      low = from;
      high = to;
      return;
    }
    low = clampCoordinate(static_cast<int64_t>(to) + 1);
    // The sum is made in 64 bits because from + 1 would overflow an int at its largest value.
    high = clampCoordinate(static_cast<int64_t>(from) + 1);
  };
  RECT out{};
  span(r.left, r.right, out.left, out.right);
  span(r.top, r.bottom, out.top, out.bottom);
  return out;
}

}  // namespace

GdiObject* stockObject(int index) {
  constexpr int kNoObject = 9, kDefaultPalette = 15;  // no palettes here
  // Slot 9 is left unfilled by stocks(), and its font loop also fills slot 15, so both indices
  // have to be refused here.
  if (index < 0 || index >= kStockCount || index == kNoObject || index == kDefaultPalette) return nullptr;
  return &stocks()[index];
}

void forgetDcsOf(HWND h) {
  // Handles are collected first because freeDc erases from the map this loop walks.
  std::vector<HDC> dead;
  for (auto& [handle, dc] : state().dcs)
    if (dc->window == h) dead.push_back(handle);
  for (HDC d : dead) freeDc(d);
}

// Makes a DC limited to a client rectangle; the caller must free it. The limit has to be set
// before the DC is first drawn with, since drawingOf applies it only when it rebuilds the clips.
HDC paintDc(HWND window, const RECT& limit) {
  HDC h = newDc(window);
  dcOf(h)->paint = true;
  dcOf(h)->paintRect = limit;
  return h;
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

// A null window gives a screen DC: drawing through it has no effect, but it still serves to
// measure text. Each call creates a DC that ReleaseDC must free.
HDC GetDC(HWND h) {
  if (h && !findWindow(h)) return nullptr;
  return newDc(h);
}

int ReleaseDC(HWND, HDC dc) {
  if (!dcOf(dc)) return 0;
  freeDc(dc);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  DeviceContext* d = dcOf(dc);
  return d ? d->window : nullptr;
}

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (!h) {
    // A null window marks every window in full, and rect is ignored.
    forEachWindow([&](Window& w) { invalidate(w, nullptr, erase); });
    return TRUE;
  }
  Window* w = findWindow(h);
  if (!w) return FALSE;
  invalidate(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* rect) {
  Window* w = findWindow(h);
  if (!w) return FALSE;
  validate(*w, rect);
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL erase) {
  Window* w = findWindow(h);
  if (!w) return FALSE;
  // Works from a copy, because the erase handler may change the update area or destroy the window
  // before the result is returned.
  const RECT r = w->update;
  if (rect) *rect = r;
  if (erase && w->erase && !rectEmpty(r)) {
    // Cleared before sending, so a handler that calls GetUpdateRect itself does not set off the
    // same message again.
    w->erase = false;
    HDC dc = paintDc(h, r);
    sendTo(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    freeDc(dc);
  }
  return !rectEmpty(r);
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Window* w = findWindow(h);
  if (!w || !ps) return nullptr;
  drawFrame(*w);
  std::memset(ps, 0, sizeof *ps);
  ps->rcPaint = w->update;
  HDC dc = paintDc(h, w->update);
  ps->hdc = dc;
  // Read before validate, like rcPaint above, because validating marks the window as painted.
  const bool erase = w->erase;
  validate(*w, nullptr);
  // Sent after validate, so an area the handler invalidates is not wiped out by this call. A zero
  // answer means nobody erased, and fErase tells the painter to do so.
  if (erase && !rectEmpty(ps->rcPaint))
    ps->fErase = sendTo(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps) freeDc(ps->hdc);
  return TRUE;
}

BOOL UpdateWindow(HWND h) {
  Window* w = findWindow(h);
  if (!w) return FALSE;
  // Dispatches WM_PAINT directly instead of waiting for the message loop. A window with nothing to
  // update, or one not visible, is skipped and still counts as success.
  if (!rectEmpty(w->update) && visibleOnScreen(w)) {
    MSG m{h, WM_PAINT, 0, 0, GetTickCount(), {}};
    DispatchMessageA(&m);
  }
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  GdiObject o;
  o.kind = GdiKind::Brush;
  o.color = color & 0xffffff;
  return reinterpret_cast<HBRUSH>(newObject(o));
}

// The width is ignored, and of the styles only PS_NULL has an effect; the others draw alike.
HPEN CreatePen(int style, int, COLORREF color) {
  GdiObject o;
  o.kind = GdiKind::Pen;
  o.color = color & 0xffffff;
  o.hollow = style == PS_NULL;
  return reinterpret_cast<HPEN>(newObject(o));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  GdiObject o;
  o.kind = GdiKind::Region;
  o.region = normalized(left, top, right, bottom);
  return reinterpret_cast<HRGN>(newObject(o));
}

HGDIOBJ GetStockObject(int index) { return stockObject(index); }

HBRUSH GetSysColorBrush(int index) {
  return index >= 0 && index < kSysColorCount ? reinterpret_cast<HBRUSH>(&sysBrushes()[index]) : nullptr;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  DeviceContext* dc = dcOf(h);
  GdiObject* o = objectOf(object);
  if (!dc || !o) return nullptr;
  GdiObject** slot = nullptr;
  switch (o->kind) {
    case GdiKind::Brush: slot = &dc->brush; break;
    case GdiKind::Pen: slot = &dc->pen; break;
    case GdiKind::Font: slot = &dc->font; break;
    case GdiKind::Region:
      // A region is not held in a slot: the handle returned is really the region code, so ERROR
      // (0) comes back as null.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(h, reinterpret_cast<HRGN>(o))));
  }
  GdiObject* previous = *slot;
  select(*slot, o);
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = objectOf(object);
  if (!o) return FALSE;
  // Also covers the system colour brushes, which makeObject marks as stock.
  if (o->stock) return TRUE;
  if (o->selections > 0) return FALSE;  // still selected: it stays until it is deselected
  state().objects.erase(o);
  return TRUE;
}

int SelectClipRgn(HDC h, HRGN region) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return ERROR;
  GdiObject* r = region ? objectOf(region) : nullptr;
  if (region && (!r || r->kind != GdiKind::Region)) return ERROR;
  // The rectangle is copied, so the region can be deleted right after selecting it.
  if (r) dc->clip = r->region;
  else dc->clip.reset();
  // An impossible stamp makes the next drawingOf rebuild the clips with the new region.
  dc->geometry = ~0ull;
  return dc->clip && rectEmpty(*dc->clip) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC h, LPRECT rect) {
  DeviceContext* dc = dcOf(h);
  if (!dc || !rect) return ERROR;
  Drawing d = drawingOf(dc);
  RECT box{};
  for (const RECT& r : d.target.clips) box = unite(box, r);
  *rect = rectEmpty(box) ? RECT{} : offsetBy(box, -d.origin.x, -d.origin.y);
  return rectEmpty(box) ? NULLREGION : SIMPLEREGION;
}

int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = dcOf(h);
  GdiObject* b = objectOf(brush);
  if (!dc || !rect || !b || b->kind != GdiKind::Brush) return 0;
  Drawing d = drawingOf(dc);
  // Nothing visible or a hollow brush still returns 1; 0 is kept for bad arguments.
  if (d && !b->hollow) paintFill(d.target, offsetBy(patternArea(*rect), d.origin.x, d.origin.y), pixelOf(b->color));
  return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
  DeviceContext* dc = dcOf(h);
  GdiObject* b = objectOf(brush);
  if (!dc || !rect || !b || b->kind != GdiKind::Brush) return 0;
  Drawing d = drawingOf(dc);
  if (d && !b->hollow) paintFrame(d.target, offsetBy(*rect, d.origin.x, d.origin.y), pixelOf(b->color));
  return 1;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return FALSE;
  Drawing d = drawingOf(dc);
  if (!d) return TRUE;
  const RECT r = offsetBy(normalized(left, top, right, bottom), d.origin.x, d.origin.y);
  // The fill stays one pixel inside, leaving the edge to the pen: (0, 0, 10, 10) fills {1, 1, 9,
  // 9}.
  if (!dc->brush->hollow)
    paintFill(d.target, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, pixelOf(dc->brush->color));
  if (!dc->pen->hollow) paintFrame(d.target, r, pixelOf(dc->pen->color));
  return TRUE;
}

BOOL MoveToEx(HDC h, int x, int y, LPPOINT previous) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return FALSE;
  if (previous) *previous = dc->position;
  // Stored in client coordinates, so the position stays right if the window moves before LineTo.
  dc->position = {clampCoordinate(x), clampCoordinate(y)};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return FALSE;
  Drawing d = drawingOf(dc);
  x = clampCoordinate(x);
  y = clampCoordinate(y);
  if (d && !dc->pen->hollow)
    paintLine(d.target, dc->position.x + d.origin.x, dc->position.y + d.origin.y, x + d.origin.x, y + d.origin.y,
              pixelOf(dc->pen->color));
  // The position advances even when nothing was drawn, so a chain of LineTo calls keeps its shape.
  dc->position = {x, y};
  return TRUE;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  DeviceContext* dc = dcOf(h);
  if (!dc) return static_cast<COLORREF>(-1);
  Drawing d = drawingOf(dc);
  if (d) paintPixel(d.target, clampCoordinate(x) + d.origin.x, clampCoordinate(y) + d.origin.y, pixelOf(color));
  return color & 0xffffff;
}

COLORREF GetPixel(HDC h, int x, int y) {
  Drawing d = drawingOf(dcOf(h));
  if (!d || !d.target.surface->holdsPixels()) return static_cast<COLORREF>(-1);
  const POINT p{clampCoordinate(x) + d.origin.x, clampCoordinate(y) + d.origin.y};
  // A pixel is read only if a clip rectangle holds it, so pixels of covered parts are not
  // reported.
  for (const RECT& r : d.target.clips)
    if (PtInRect(&r, p)) return colorOf(d.target.surface->row(p.y)[p.x]);
  return static_cast<COLORREF>(-1);  // CLR_INVALID: outside what the DC can reach
}

int SetBkMode(HDC h, int mode) {
  DeviceContext* dc = dcOf(h);
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->bkMode, mode);
}

int GetBkMode(HDC h) {
  DeviceContext* dc = dcOf(h);
  return dc ? dc->bkMode : 0;
}

COLORREF SetBkColor(HDC h, COLORREF color) {
  DeviceContext* dc = dcOf(h);
  // Stored colours have 24 bits, so the failure value of all ones cannot be mistaken for a
  // previous colour.
  return dc ? std::exchange(dc->bkColor, color & 0xffffff) : static_cast<COLORREF>(-1);
}

COLORREF SetTextColor(HDC h, COLORREF color) {
  DeviceContext* dc = dcOf(h);
  return dc ? std::exchange(dc->textColor, color & 0xffffff) : static_cast<COLORREF>(-1);
}

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int length) {
  DeviceContext* dc = dcOf(h);
  if (!dc || !text || length < 0) return FALSE;
  Drawing d = drawingOf(dc);
  if (!d) return TRUE;
  const std::string_view s(text, static_cast<size_t>(length));
  Font& f = guiFont();
  const int px = clampCoordinate(x) + d.origin.x, py = clampCoordinate(y) + d.origin.y;
  // The background box goes down first; painted later it would cover the text.
  if (dc->bkMode == OPAQUE) {
    const SIZE e = f.extent(s);
    paintFill(d.target, {px, py, px + e.cx, py + e.cy}, pixelOf(dc->bkColor));
  }
  f.draw(d.target, px, py, s, pixelOf(dc->textColor));
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int length, LPSIZE size) {
  if (!dcOf(h) || !size || length < 0 || (!text && length > 0)) return FALSE;
  // No text has no extent either way, as on Windows: not even a line's height.
  *size = length == 0 ? SIZE{0, 0} : guiFont().extent(std::string_view(text, static_cast<size_t>(length)));
  return TRUE;
}

BOOL DrawIconEx(HDC h, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  DeviceContext* dc = dcOf(h);
  const Image* image = iconImage(icon);
  if (!dc || !image || !(flags & DI_NORMAL)) return FALSE;
  Drawing d = drawingOf(dc);
  if (!d) return TRUE;
  constexpr int kLargestIcon = 4096;
  // Zero or less picks the image's own size; larger requests are capped at 4096.
  width = width <= 0 ? image->width : std::min(width, kLargestIcon);
  height = height <= 0 ? image->height : std::min(height, kLargestIcon);
  x = clampCoordinate(x);
  y = clampCoordinate(y);
  if ((flags & DI_NORMAL) == DI_NORMAL) {
    paintImage(d.target, x + d.origin.x, y + d.origin.y, *image, width, height);
    return TRUE;
  }
  // One half alone: the image without its mask, or the mask as a black shape.
  Image half = *image;
  for (uint32_t& p : half.argb) {
    // Alpha 128 and up counts as opaque. For 0x80FF0000 the image half gives 0xFFFF0000 and the
    // mask half 0xFF000000; the loop alters a copy, so the shared icon keeps its pixels.
    const bool opaque = (p >> 24) >= 128;
    p = (flags & DI_IMAGE) ? (p | 0xff000000u) : (opaque ? 0xff000000u : 0);
  }
  paintImage(d.target, x + d.origin.x, y + d.origin.y, half, width, height);
  return TRUE;
}

BOOL DrawIcon(HDC h, int x, int y, HICON icon) { return DrawIconEx(h, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

// ---- rectangles

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL IsRectEmpty(const RECT* r) { return !r || rectEmpty(*r); }
BOOL PtInRect(const RECT* r, POINT p) {
  // Right and bottom are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 10).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = offsetBy(*r, dx, dy);
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  *r = {r->left - dx, r->top - dy, r->right + dx, r->bottom + dy};
  return TRUE;
}
BOOL IntersectRect(LPRECT into, const RECT* a, const RECT* b) {
  if (!into || !a || !b) return FALSE;
  *into = intersect(*a, *b);
  return !rectEmpty(*into);
}
BOOL UnionRect(LPRECT into, const RECT* a, const RECT* b) {
  if (!into || !a || !b) return FALSE;
  *into = unite(*a, *b);
  return !rectEmpty(*into);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  // A null on either side gives FALSE, even when both are null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT into, const RECT* from) {
  if (!into || !from) return FALSE;
  *into = *from;
  return TRUE;
}

}  // extern "C"
