// Texture images of a KMB file and the header that names an image wherever one is used.
#pragma once

#include <cstdint>

#include "hostkit/shape.h"
#include "meshgate/kmbinput.h"

constexpr int kTextureNameBytes = 64;

class TextureHeader {
 public:
  char name[kTextureNameBytes + 1] = {};
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t format = 0;
  uint16_t mipLevels = 0;
  uint16_t value5 = 0;
  uint16_t value6 = 0;

  static constexpr int kFileBytes = kTextureNameBytes + 6 * 2;
  // Reads and prints the texture line.
  void read(KmbInput& in);
};

// One picture; the shape's image keeps pointers to its name and pixels, so it is kept.
class PictureRecord {
 public:
  ChunkTag tag;
  int dataSize = 0;
  TextureHeader header;
  int imageSize = 0;
  int paletteSize = 0;
  uint8_t* pixels = nullptr;
  uint8_t* palette = nullptr;

  static constexpr int kMinFileBytes = 4 + 4 + TextureHeader::kFileBytes + 4 + 4;
  void read(KmbInput& in);
  void convertInto(TexImg& image);
};

// Reads `count` pictures and makes them the shape's image table; nothing changes when the
// file ends before the last one.
void readPictures(KmbInput& in, BaseShape* shape, int count);
