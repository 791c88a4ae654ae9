/*
 * Draws fills, lines, glyph coverage, images and scrolls into a Surface, an array of 32-bit
 * pixels, and supplies the rectangle arithmetic for clipping. A primitive takes a Target, cuts its
 * shape to each clip rectangle and to the surface bounds, writes the pixels left over and reports
 * them through `touch`. That grows the surface's dirty box and change count. Rectangles leave out
 * their right and bottom edges. A surface without pixels has empty bounds, so primitives do
 * nothing on it.
 */
#include "paint.h"

#include <algorithm>
#include <cstdlib>

namespace kitwin {

void Surface::resize(int w, int h, bool withPixels) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  std::vector<uint32_t> next;
  if (withPixels) {
    // The new area starts as 0xc0c0c0, and the part both sizes share is copied over it. This has
    // to happen while `width` and `height` still describe the old pixels.
    next.assign(static_cast<size_t>(w) * h, 0xc0c0c0);
    if (holdsPixels())
      for (int y = 0; y < std::min(h, height); ++y)
        std::copy_n(row(y), std::min(w, width), next.data() + static_cast<size_t>(y) * w);
  }
  pixels.swap(next);
  width = w;
  height = h;
  touch({0, 0, w, h});
}

void Surface::touch(const RECT& r) {
  if (rectEmpty(r)) return;
  // One bounding box, so two small changes far apart also mark what lies between them.
  dirty = rectEmpty(dirty) ? r : unite(dirty, r);
  ++changeCount;
}

bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give all zeros instead of an inverted rectangle.
  if (rectEmpty(r)) return RECT{};
  return r;
}

RECT unite(const RECT& a, const RECT& b) {
  // Empty rectangles are left out, or an all-zero one would stretch the result to the origin.
  if (rectEmpty(a)) return b;
  if (rectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Coordinates far outside any surface are pulled in, so sums never overflow.
int clampCoordinate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kFarAway, kFarAway)); }

RECT offsetBy(RECT r, int dx, int dy) {
  return {clampCoordinate(static_cast<int64_t>(r.left) + dx), clampCoordinate(static_cast<int64_t>(r.top) + dy),
          clampCoordinate(static_cast<int64_t>(r.right) + dx), clampCoordinate(static_cast<int64_t>(r.bottom) + dy)};
}

// Top and bottom strips take the full width, left and right ones just the height of the cut, so
// the pieces never overlap. Cutting {2,3,5,6} from {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10},
// {0,3,2,6} and {5,3,10,6}.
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

// Where a primitive may change pixels: nowhere on a surface without them.
static RECT surfaceBounds(const Surface& s) { return s.holdsPixels() ? RECT{0, 0, s.width, s.height} : RECT{}; }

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
  // The sides leave out the first and last row, which the two fills above have already drawn.
  paintFill(t, {r.left, r.top + 1, r.left + 1, r.bottom - 1}, color);
  paintFill(t, {r.right - 1, r.top + 1, r.right, r.bottom - 1}, color);
}

void paintPixel(const Target& t, int x, int y, uint32_t color) { paintFill(t, {x, y, x + 1, y + 1}, color); }

void paintLine(const Target& t, int x0, int y0, int x1, int y1, uint32_t color) {
  if (x0 == x1 && y0 == y1) return;
  if (x0 == x1 || y0 == y1) {  // the common case: one fill per axis-aligned line
    // The start is drawn and the end is not, in either direction: x from 2 to 5 fills 2, 3 and 4,
    // and from 5 to 2 fills 5, 4 and 3.
    RECT r = x0 == x1 ? RECT{x0, std::min(y0, y1 + 1), x0 + 1, std::max(y0 + 1, y1)}
                      : RECT{std::min(x0, x1 + 1), y0, std::max(x0 + 1, x1), y0 + 1};
    paintFill(t, r, color);
    return;
  }
  // Step i along the major axis puts the minor coordinate at the nearest pixel, halves
  // rounding up. Computing it directly lets each clip rectangle visit only its own steps.
  const bool xMajor = std::abs(static_cast<int64_t>(x1) - x0) >= std::abs(static_cast<int64_t>(y1) - y0);
  const int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1, b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
  const int64_t major = std::abs(a1 - a0), minor = std::abs(b1 - b0);
  const int64_t sa = a1 > a0 ? 1 : -1, sb = b1 > b0 ? 1 : -1;
  for (const RECT& clip : t.clips) {
    const RECT c = intersect(clip, surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    const int64_t lo = xMajor ? c.left : c.top, hi = (xMajor ? c.right : c.bottom) - 1;
    // Turns the clip's extent along the major axis into step numbers. When the line runs
    // backwards, the far edge of the clip is reached first, so the two ends swap.
    int64_t first = sa > 0 ? lo - a0 : a0 - hi, last = sa > 0 ? hi - a0 : a0 - lo;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, major - 1);  // the end point stays out
    for (int64_t i = first; i <= last; ++i) {
      // From (0,0) to (4,2) the steps 0 to 3 give y = 0, 1, 1, 2. Step 1 lies at 0.5 and goes to
      // 1.
      const int64_t a = a0 + sa * i, b = b0 + sb * ((2 * i * minor + major) / (2 * major));
      const int64_t x = xMajor ? a : b, y = xMajor ? b : a;
      // The step range bounds the major axis alone; the minor coordinate can still fall outside
      // the clip.
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) t.surface->row(static_cast<int>(y))[x] = color;
    }
    if (first <= last) t.surface->touch(c);
  }
}

static uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 0) return dst;
  if (a >= 255) return src & 0xffffff;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned d = (dst >> shift) & 0xff, s = (src >> shift) & 0xff;
    // Adding 127 rounds to the nearest value: 192 under 0 at alpha 128 gives (192 * 127 + 127) /
    // 255 = 96.
    out |= ((d * (255 - a) + s * a + 127) / 255) << shift;
  }
  return out;
}

void paintCoverage(const Target& t, int x, int y, const uint8_t* coverage, int w, int h, int pitch, uint32_t color) {
  RECT box{x, y, x + w, y + h};
  // The clip rectangles must not overlap here: a pixel in two of them would be blended twice.
  for (const RECT& clip : t.clips) {
    RECT c = intersect(intersect(box, clip), surfaceBounds(*t.surface));
    if (rectEmpty(c)) continue;
    for (int py = c.top; py < c.bottom; ++py) {
      // Shifted back by `x`, so `src[px]` can be indexed with the surface column. `pitch` is the
      // distance in bytes between coverage rows.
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
        // Takes the nearest source pixel without smoothing: an image 2 wide drawn 4 wide uses
        // columns 0, 0, 1, 1.
        uint32_t s = src[(px - x) * image.width / w];
        // The top byte is the alpha. `blend` multiplies the colour by it, so the image's colours
        // must not be premultiplied.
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
  // Source and destination overlap, so copying straight from the surface could read pixels already
  // overwritten.
  std::vector<uint32_t> snapshot(static_cast<size_t>(w) * (a.bottom - a.top));
  for (int y = a.top; y < a.bottom; ++y)
    std::copy_n(t.surface->row(y) + a.left, w, snapshot.data() + static_cast<size_t>(y - a.top) * w);
  // Pixels moved out of the area are lost, and the strip left behind keeps its old content for the
  // caller to repaint: with 10 rows and dy = -3, rows 0-6 are written and rows 7-9 stay.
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
