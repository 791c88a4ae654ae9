// The layer's one typeface, Liberation Sans through FreeType, with a glyph cache per size.
#pragma once

#include <windows.h>

#include <string_view>

#include "paint.h"

namespace kitwin {

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height() const { return ascent + descent; }
};

class Font {
 public:
  // A face at `pixelSize`; without the font file every glyph is an empty box of fixed advance.
  explicit Font(int pixelSize);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontMetrics& metrics() const { return metrics_; }
  SIZE extent(std::string_view text);
  // Draws `text` with its cell's top left at (x, y) and returns the advance.
  int draw(const Target& t, int x, int y, std::string_view text, uint32_t color);
  bool loaded() const { return face_ != nullptr; }

 private:
  struct Glyph;
  const Glyph& glyph(unsigned char c);
  void* face_ = nullptr;
  FontMetrics metrics_;
  Glyph* cache_ = nullptr;  // 256 entries, filled on first use
};

// The font of DEFAULT_GUI_FONT: "W" measures 11 x 13 pixels.
Font& guiFont();
// The file the layer reads its typeface from.
const char* fontPath();

}  // namespace kitwin
