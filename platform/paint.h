// Pixel primitives over a 32-bit surface. Every primitive clips once against the given
// rectangles and then runs its inner loops unclipped. Rectangles exclude their right and
// bottom edges everywhere in the layer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace kitwin {

// 0x00RRGGBB pixels, row-major, no padding. A surface without pixels has its window's size
// and takes no drawing: nothing looks at it (see KitKeepPixels).
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  RECT dirty{};              // changed since last presented
  unsigned changeCount = 0;  // bumped by every change, for screenshot writers

  // Keeps what fits of the old pixels; new ones are light grey.
  void resize(int w, int h, bool withPixels);
  bool holdsPixels() const { return !pixels.empty(); }
  uint32_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  void touch(const RECT& r);
};

// Where a primitive may draw: the surface and the visible rectangles, in surface coordinates.
struct Target {
  Surface* surface = nullptr;
  std::span<const RECT> clips;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, straight alpha
};

inline uint32_t pixelOf(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF colorOf(uint32_t p) { return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff); }

// Farther than any surface reaches; coordinates are kept within it.
constexpr int64_t kFarAway = 1 << 28;
int clampCoordinate(int64_t v);

bool rectEmpty(const RECT& r);
RECT intersect(const RECT& a, const RECT& b);
RECT unite(const RECT& a, const RECT& b);
RECT offsetBy(RECT r, int dx, int dy);
// The parts of `from` outside `cut`, appended to `out` (at most four).
void subtract(const RECT& from, const RECT& cut, std::vector<RECT>& out);
// Every rectangle of `rects` minus `cut`.
std::vector<RECT> subtractAll(const std::vector<RECT>& rects, const RECT& cut);

void paintFill(const Target& t, const RECT& r, uint32_t color);
void paintFrame(const Target& t, const RECT& r, uint32_t color);
// From (x0, y0) towards (x1, y1); the end point is left out.
void paintLine(const Target& t, int x0, int y0, int x1, int y1, uint32_t color);
void paintPixel(const Target& t, int x, int y, uint32_t color);
// Blends `coverage` (0..255 per pixel, `pitch` bytes a row) in `color` with its top left at (x, y).
void paintCoverage(const Target& t, int x, int y, const uint8_t* coverage, int w, int h, int pitch, uint32_t color);
// Draws `image` scaled to w x h at (x, y), blending by its alpha.
void paintImage(const Target& t, int x, int y, const Image& image, int w, int h);
// Moves the pixels of `area` by (dx, dy) within `area`; only destination pixels inside the clips change.
void paintScroll(const Target& t, const RECT& area, int dx, int dy);

}  // namespace kitwin
