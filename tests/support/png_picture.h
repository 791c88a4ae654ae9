// A PNG file read into memory as 0x00RRGGBB pixels, row by row, for tests that look at
// screenshots.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB

  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  // Pixels of `colour` in the columns [left, right).
  int count(uint32_t colour, int left, int right) const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = left; x < right && x < width; ++x) n += at(x, y) == colour;
    return n;
  }
  // Pixels within `tolerance` of `colour` in every channel, in the columns [left, right):
  // the ink of anti-aliased text, whose pixels of full cover are few.
  int countNear(uint32_t colour, int tolerance, int left, int right) const {
    auto close = [&](uint32_t c, int shift) {
      int a = static_cast<int>((c >> shift) & 0xFF), b = static_cast<int>((colour >> shift) & 0xFF);
      return a - b <= tolerance && b - a <= tolerance;
    };
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = left; x < right && x < width; ++x) {
        uint32_t c = at(x, y);
        n += close(c, 16) && close(c, 8) && close(c, 0);
      }
    return n;
  }
};

// Nothing when the file is missing, unreadable or not a whole PNG (it may still be written).
inline std::optional<Picture> readPng(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  p.rgb.reserve(bytes.size() / 3);
  for (size_t i = 0; i + 2 < bytes.size(); i += 3)
    p.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
  return p;
}

// The same file as RGBA bytes, four a pixel, row by row, for tests that look at alpha.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

inline std::optional<RgbaPicture> readPngRgba(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}
