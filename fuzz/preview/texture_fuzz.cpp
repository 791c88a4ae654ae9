// Decodes any bytes as a texture: a format, a size and a level count from the first six
// bytes, the rest the picture data, which may be short. Checks what every decoded level
// must hold: its size, its tile counts, and transparent black beyond the tiles it had.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "host/preview/gxtexture.h"

namespace {

// The named codes and a few without a name.
constexpr int kCodes[] = {0, 1, 2, 3, 4, 5, 6, 14, 7, 13, 15, -1};
constexpr int kMaxSide = 512;

void check(bool holds) {
  if (!holds) std::abort();
}

void checkLevel(int code, const gx::Level& level, std::span<const uint8_t> data) {
  gx::Picture p = gx::decodeLevel(code, data, level.width, level.height);
  if (!gx::isDecodable(code)) {
    check(p.texels.empty());
    return;
  }
  check(p.width == level.width && p.height == level.height);
  check(p.texels.size() == static_cast<size_t>(level.width) * level.height);
  check(p.tilesDecoded <= p.tilesNeeded);
  gx::Tile t = gx::tileOf(code);
  check(p.tilesNeeded * static_cast<uint64_t>(t.bytes) == level.bytes);
  check(p.complete() == (data.size() >= level.bytes));
  uint64_t across = (static_cast<uint64_t>(level.width) + t.width - 1) / t.width;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      uint64_t tile = static_cast<uint64_t>(y / t.height) * across + static_cast<uint64_t>(x / t.width);
      if (tile >= p.tilesDecoded) check(p.texels[static_cast<size_t>(y) * p.width + x] == gx::Rgba{0, 0, 0, 0});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  int code = kCodes[data[0] % std::size(kCodes)];
  int width = 1 + (data[1] | data[2] << 8) % kMaxSide;
  int height = 1 + (data[3] | data[4] << 8) % kMaxSide;
  int count = 1 + data[5] % 12;
  std::span<const uint8_t> pixels(data + 6, size - 6);
  for (const gx::Level& level : gx::levelsOf(code, width, height, count)) {
    std::span<const uint8_t> own =
        level.offset < pixels.size() ? pixels.subspan(level.offset) : std::span<const uint8_t>{};
    checkLevel(code, level, own.first(std::min<size_t>(own.size(), level.bytes)));
  }
  return 0;
}
