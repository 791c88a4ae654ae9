#include "host/preview/pngfile.h"

#ifdef _WIN32
#include "host/preview/storedpng.h"
#else
#include <png.h>
#include <zlib.h>
#endif

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace inspect {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

#ifdef _WIN32
// No libpng for the Windows build: stored blocks, the same pixels in a bigger file.
bool encode(FILE* file, const gx::Picture& picture) { return writeStoredPng(file, picture); }
#else
// libpng reports faults by longjmp; everything it needs lives outside the jump's scope.
bool encodeRows(FILE* file, const gx::Picture& picture, const std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, kPngCompressionLevel);
  png_set_compression_strategy(png, Z_RLE);
  // Runs only, no row filters: filtering and the full match search cost more time than
  // they save bytes (a third of the time for a fifth more bytes, on painted textures).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool encode(FILE* file, const gx::Picture& picture) {
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  auto* base = reinterpret_cast<png_bytep>(const_cast<gx::Rgba*>(picture.texels.data()));
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = base + y * static_cast<size_t>(picture.width) * 4;
  return encodeRows(file, picture, rows);
}
#endif

}  // namespace

bool writePng(const std::string& path, const gx::Picture& picture, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0) {
    error = "empty picture";
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool encoded = encode(file.get(), picture);
  bool closed = std::fclose(file.release()) == 0;
  if (!encoded || !closed) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace inspect
