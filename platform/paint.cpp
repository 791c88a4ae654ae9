#include "paint.h"

#include <algorithm>
#include <cstdlib>

namespace kitwin {

void Surface::resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<uint32_t> next(static_cast<size_t>(w) * h, 0xc0c0c0);
  for (int y = 0; y < std::min(h, height); ++y)
    std::copy_n(row(y), std::min(w, width), next.data() + static_cast<size_t>(y) * w);
  pixels.swap(next);
  width = w;
  height = h;
  touch({0, 0, w, h});
}

void Surface::touch(const RECT& r) {
  if (rectEmpty(r)) return;
  dirty = rectEmpty(dirty) ? r : unite(dirty, r);
  ++changeCount;
}

bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (rectEmpty(r)) return RECT{};
  return r;
}

RECT unite(const RECT& a, const RECT& b) {
  if (rectEmpty(a)) return b;
  if (rectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT offsetBy(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

void subtract(const RECT& from, const RECT& cut, std::vector<RECT>& out) {
  RECT c = intersect(from, cut);
  if (rectEmpty(c)) {
    if (!rectEmpty(from)) out.push_back(from);
    return;
  }
  if (from.top < c.top) out.push_back({from.left, from.top, from.right, c.top});
  if (c.bottom < from.bottom) out.push_back({from.left, c.bottom, from.right, from.bottom});
  if (from.left < c.left) out.push_back({from.left, c.top, c.left, c.bottom});
  if (c.right < from.right) out.push_back({c.right, c.top, from.right, c.bottom});
}

std::vector<RECT> subtractAll(const std::vector<RECT>& rects, const RECT& cut) {
  std::vector<RECT> out;
  for (const RECT& r : rects) subtract(r, cut, out);
  return out;
}

static RECT surfaceBounds(const Surface& s) { return {0, 0, s.width, s.height}; }

void paintFill(const Target& t, const RECT& r, uint32_t color) {
  for (const RECT& clip : t.clips) {
    RECT c = intersect(intersect(r, clip), surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    const int w = c.right - c.left;
    for (int y = c.top; y < c.bottom; ++y) std::fill_n(t.surface->row(y) + c.left, w, color);
    t.surface->touch(c);
  }
}

void paintFrame(const Target& t, const RECT& r, uint32_t color) {
  if (rectEmpty(r)) return;
  paintFill(t, {r.left, r.top, r.right, r.top + 1}, color);
  paintFill(t, {r.left, r.bottom - 1, r.right, r.bottom}, color);
  paintFill(t, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, color);
  paintFill(t, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, color);
}

void paintPixel(const Target& t, int x, int y, uint32_t color) {
  paintFill(t, {x, y, x + 1, y + 1}, color);
}

void paintLine(const Target& t, int x0, int y0, int x1, int y1, uint32_t color) {
  if (x0 == x1 || y0 == y1) {  // the common case: one fill per axis-aligned line
    RECT r = x0 == x1 ? RECT{x0, std::min(y0, y1 + 1), x0 + 1, std::max(y0 + 1, y1)}
                      : RECT{std::min(x0, x1 + 1), y0, std::max(x0 + 1, x1), y0 + 1};
    if (x0 == x1 && y0 == y1) return;
    paintFill(t, r, color);
    return;
  }
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  RECT bounds{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
  for (const RECT& clip : t.clips) {
    RECT c = intersect(intersect(bounds, clip), surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    int x = x0, y = y0, e = err;
    while (x != x1 || y != y1) {
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) t.surface->row(y)[x] = color;
      int e2 = 2 * e;
      if (e2 >= dy) { e += dy; x += sx; }
      if (e2 <= dx) { e += dx; y += sy; }
    }
    t.surface->touch(c);
  }
}

static uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 0) return dst;
  if (a >= 255) return src & 0xffffff;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned d = (dst >> shift) & 0xff, s = (src >> shift) & 0xff;
    out |= ((d * (255 - a) + s * a + 127) / 255) << shift;
  }
  return out;
}

void paintCoverage(const Target& t, int x, int y, const uint8_t* coverage, int w, int h, int pitch,
                   uint32_t color) {
  RECT box{x, y, x + w, y + h};
  for (const RECT& clip : t.clips) {
    RECT c = intersect(intersect(box, clip), surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    for (int py = c.top; py < c.bottom; ++py) {
      const uint8_t* src = coverage + static_cast<size_t>(py - y) * pitch - x;
      uint32_t* dst = t.surface->row(py);
      for (int px = c.left; px < c.right; ++px) dst[px] = blend(dst[px], color, src[px]);
    }
    t.surface->touch(c);
  }
}

void paintImage(const Target& t, int x, int y, const Image& image, int w, int h) {
  if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) return;
  RECT box{x, y, x + w, y + h};
  for (const RECT& clip : t.clips) {
    RECT c = intersect(intersect(box, clip), surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    for (int py = c.top; py < c.bottom; ++py) {
      const uint32_t* src = image.argb.data() + static_cast<size_t>((py - y) * image.height / h) * image.width;
      uint32_t* dst = t.surface->row(py);
      for (int px = c.left; px < c.right; ++px) {
        uint32_t s = src[(px - x) * image.width / w];
        dst[px] = blend(dst[px], s, s >> 24);
      }
    }
    t.surface->touch(c);
  }
}

void paintScroll(const Target& t, const RECT& area, int dx, int dy) {
  RECT a = intersect(area, surfaceBounds(*t.surface));
  if (rectEmpty(a)) return;
  const int w = a.right - a.left;
  std::vector<uint32_t> snapshot(static_cast<size_t>(w) * (a.bottom - a.top));
  for (int y = a.top; y < a.bottom; ++y)
    std::copy_n(t.surface->row(y) + a.left, w, snapshot.data() + static_cast<size_t>(y - a.top) * w);
  RECT moved = intersect(a, offsetBy(a, dx, dy));
  for (const RECT& clip : t.clips) {
    RECT c = intersect(moved, clip);
    if (rectEmpty(c)) continue;
    for (int y = c.top; y < c.bottom; ++y) {
      const uint32_t* src = snapshot.data() + static_cast<size_t>(y - dy - a.top) * w - a.left - dx;
      std::copy(src + c.left, src + c.right, t.surface->row(y) + c.left);
    }
    t.surface->touch(c);
  }
}

}  // namespace kitwin
