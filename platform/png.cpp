/*
 * Converts between PNG data and the layer's 32-bit pixels through libpng's png_image interface.
 * Decoding reads the header first to learn the size, then fills a buffer of exactly that size; a
 * failure at either step yields nullopt, not a partial image.
 */
#include "png.h"

#include <png.h>

#include <cstring>

namespace kitwin {

std::optional<Image> decodePng(const unsigned char* bytes, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.argb.resize(static_cast<size_t>(out.width) * out.height);
  if (!png_image_finish_read(&image, nullptr, out.argb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

bool writePng(const char* path, const Surface& surface) {
  if (!path || surface.width <= 0 || surface.height <= 0 || !surface.holdsPixels()) return false;
  std::vector<uint32_t> opaque(surface.pixels.size());
  // Surface pixels hold zero in the top byte, which PNG_FORMAT_BGRA takes as alpha: 0x00123456
  // would be written fully transparent, so it goes out as 0xff123456.
  for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = surface.pixels[i] | 0xff000000u;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width);
  image.height = static_cast<png_uint_32>(surface.height);
  image.format = PNG_FORMAT_BGRA;
  return png_image_write_to_file(&image, path, 0, opaque.data(), 0, nullptr) != 0;
}

}  // namespace kitwin
