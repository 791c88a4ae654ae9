/*
 * Measures text and blends it into a surface, one byte per character, with glyphs rendered by
 * FreeType. Measuring and drawing both go through the same cache, which renders a glyph on first
 * use and keeps it for the font's lifetime, so both use the same advances. Without a usable face
 * the metrics and advances are fixed substitutes and nothing is drawn, yet layout still works.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kitwin {

namespace {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Digits 6 pixels wide: a float's "%.4f" of 100 or -99 fits the editor's number boxes.
constexpr int kGuiFontPixels = 11;
constexpr int kMissingAdvance = 6;

}  // namespace

const char* fontPath() {
  const char* over = std::getenv("KIT_FONT");
  return over && *over ? over : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
}

struct Font::Glyph {
  bool ready = false;
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;
};

Font::Font(int pixelSize) {
  cache_ = new Glyph[256];
  FT_Face face = nullptr;
  // Each step needs the one before. If only the sizing fails, `face` is already open and the else
  // branch must release it.
  if (library() && FT_New_Face(library(), fontPath(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, pixelSize) == 0) {
    face_ = face;
    // Rounded from the design units: FreeType's hinted metrics round both outwards.
    const double scale = static_cast<double>(pixelSize) / face->units_per_EM;
    metrics_.ascent = static_cast<int>(face->ascender * scale + 0.5);
    // Descenders are negative in the font, so the sign is turned: -500 of 2048 units at 11 pixels
    // gives 2.69, rounded to 3.
    metrics_.descent = static_cast<int>(-face->descender * scale + 0.5);
  } else {
    if (face) FT_Done_Face(face);
    std::fprintf(stderr, "windows layer: cannot load font %s; text is drawn as boxes\n", fontPath());
    metrics_.ascent = pixelSize;
    metrics_.descent = pixelSize / 4;
  }
}

Font::~Font() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  delete[] cache_;
}

const Font::Glyph& Font::glyph(unsigned char c) {
  Glyph& g = cache_[c];
  if (g.ready) return g;
  // Set before loading, so a character that fails is not tried again.
  g.ready = true;
  FT_Face face = static_cast<FT_Face>(face_);
  if (!face || FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
    g.advance = kMissingAdvance;
    return g;
  }
  const FT_GlyphSlot slot = face->glyph;
  // Advances come in 64ths of a pixel; adding 32 rounds to the nearest: 420 becomes 452 >> 6 = 7.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(slot->bitmap.width);
  g.rows = static_cast<int>(slot->bitmap.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
  // Copied because the next load reuses the slot. Source rows lie `pitch` bytes apart, the copy's
  // exactly `width`, which draw() passes as its pitch.
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      g.coverage[static_cast<size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
  return g;
}

SIZE Font::extent(std::string_view text) {
  SIZE s{0, metrics_.height()};
  for (char c : text) s.cx += glyph(static_cast<unsigned char>(c)).advance;
  return s;
}

int Font::draw(const Target& t, int x, int y, std::string_view text, uint32_t color) {
  const int baseline = y + metrics_.ascent;
  int pen = x;
  for (char c : text) {
    if (pen > t.surface->width) break;  // the rest lies beyond the surface
    const Glyph& g = glyph(static_cast<unsigned char>(c));
    if (!g.coverage.empty())
      paintCoverage(t, pen + g.left, baseline - g.top, g.coverage.data(), g.width, g.rows, g.width, color);
    pen += g.advance;
  }
  // Less than extent() gives when the loop stopped at the surface's edge.
  return pen - x;
}

Font& guiFont() {
  static Font font(kGuiFontPixels);
  return font;
}

}  // namespace kitwin
