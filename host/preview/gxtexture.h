// Texture pictures in the target platform's tiled layouts, turned into RGBA rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gx {

// The file's format codes (the host keeps them as they are for these).
enum Format : int { kI4 = 0, kI8 = 1, kIA4 = 2, kIA8 = 3, kRGB565 = 4, kRGB5A3 = 5, kRGBA8 = 6, kCMPR = 14 };

// The format's short name ("I4", ..., "CMPR"), or nullptr for a code without one.
const char* formatName(int code);
bool isDecodable(int code);

// A tile's size in texels and bytes; {0, 0, 0} for a code that is not decodable.
struct Tile {
  int width, height, bytes;
};
Tile tileOf(int code);

// One mip level: its size in texels, where its bytes start in the picture data and how
// many it takes padded to whole tiles.
struct Level {
  int width, height;
  uint64_t offset, bytes;
};
// The levels of a picture: each after the last, sizes halved and rounded down (at least 1).
std::vector<Level> levelsOf(int code, int width, int height, int count);

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// One decoded level: width x height texels, rows top to bottom, cropped from the tiles.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgba> texels;
  uint64_t tilesNeeded = 0;
  uint64_t tilesDecoded = 0;  // whole tiles the data held; the rest is transparent black
  bool complete() const { return tilesDecoded == tilesNeeded; }
};

// Decodes one level from its bytes, which may be fewer than the level needs.
Picture decodeLevel(int code, std::span<const uint8_t> data, int width, int height);
// The same into a picture whose memory is reused: fresh pages cost more than decoding.
void decodeLevelInto(int code, std::span<const uint8_t> data, int width, int height, Picture& p);

}  // namespace gx
