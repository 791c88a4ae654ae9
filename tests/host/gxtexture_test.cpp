// The tiled texture formats decoded texel by texel: single texels of known bytes, gradients
// laid out in tiles by a writer of the test's own, every CMPR index in both colour modes,
// sizes that are not whole tiles, mip levels and data that ends early.
#include "host/preview/gxtexture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gx::Rgba;

// The `int{}` conversions make the channels print as numbers, since a stream writes a byte-sized
// integer as a character.
std::string show(const Rgba& c) {
  std::ostringstream text;
  text << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a} << ")";
  return text.str();
}

// Compares texels row by row. A wrong count ends this helper before the loop can index past either
// list, but the calling test goes on. The message turns a position into column and row: texel 10
// of a picture 9 wide is reported as 1,1.
void expectTexels(const gx::Picture& p, const std::vector<Rgba>& want) {
  ASSERT_EQ(p.texels.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(p.texels[i], want[i]) << "texel " << i % p.width << "," << i / p.width << ": " << show(p.texels[i])
                                    << " instead of " << show(want[i]);
  }
}

// A tile of 32 (or 64) bytes starting with `first`, the rest zero.
std::vector<uint8_t> tileStarting(std::vector<uint8_t> first, size_t bytes = 32) {
  // The padding makes the tile whole. A tile that lacks bytes is left out of the decoded picture,
  // so a case could not list just its leading bytes.
  first.resize(bytes, 0);
  return first;
}

TEST(GxTextureTest, OneTexelOfEachFormatWidensItsChannels) {
  struct Case {
    const char* why;
    int format;
    std::vector<uint8_t> bytes;
    std::vector<Rgba> texels;  // the top row's first texels, width = their count
  };
  // Expected channels repeat their top bits to fill 8. In RGB5A3, 0x3ABC has its top bit clear, so
  // alpha is the 3 bits 011, giving 3<<5 | 3<<2 | 3>>1 = 109, and the nibbles A, B, C become 0xAA,
  // 0xBB, 0xCC. 0x8021 has it set: red 0, green 1 and blue 1 in 5 bits each, so 0, 8, 8 and
  // opaque.
  const Case cases[] = {
      {"I4: first texel in the high nibble, 4 bits repeated",
       gx::kI4,
       tileStarting({0xA5}),
       {{0xAA, 0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x55}}},
      {"I8 gives the byte in all four channels",
       gx::kI8,
       tileStarting({0x7F, 0x00}),
       {{0x7F, 0x7F, 0x7F, 0x7F}, {0, 0, 0, 0}}},
      {"IA4: high nibble alpha, low nibble intensity", gx::kIA4, tileStarting({0x3C}), {{0xCC, 0xCC, 0xCC, 0x33}}},
      {"IA8: first byte alpha, second intensity", gx::kIA8, tileStarting({0x40, 0x90}), {{0x90, 0x90, 0x90, 0x40}}},
      {"RGB565: red, green, blue and a grey of 5 and 6 bits",
       gx::kRGB565,
       tileStarting({0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10}),
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {132, 130, 132, 255}}},
      {"RGB5A3: top bit set is 5:5:5 opaque, else 3-bit alpha and 4:4:4",
       gx::kRGB5A3,
       tileStarting({0xFC, 0x00, 0x7F, 0x00, 0x3A, 0xBC, 0x80, 0x21}),
       {{255, 0, 0, 255}, {255, 0, 0, 255}, {0xAA, 0xBB, 0xCC, 109}, {0, 8, 8, 255}}},
      {"RGBA8: AR pairs first, GB pairs 32 bytes on",
       gx::kRGBA8,
       [] {
         std::vector<uint8_t> t(64, 0);
         // Texel 0 takes alpha 0x11 and red 0x22 from bytes 0 and 1, then green 0x33 and blue 0x44
         // from bytes 32 and 33. Texel 1 does the same two bytes further on in each half.
         t[0] = 0x11, t[1] = 0x22, t[32] = 0x33, t[33] = 0x44;
         t[2] = 0x80, t[3] = 0x01, t[34] = 0x02, t[35] = 0x03;
         return t;
       }(),
       {{0x22, 0x33, 0x44, 0x11}, {0x01, 0x02, 0x03, 0x80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The picture is one row, just as wide as the listed texels, so the tile's zero padding is
    // cropped away and needs no expected values.
    int width = static_cast<int>(c.texels.size());
    gx::Picture p = gx::decodeLevel(c.format, c.bytes, width, 1);
    expectTexels(p, c.texels);
    EXPECT_TRUE(p.complete());
  }
}

// Lays out raw texel values in a format's tiles as the layout describes it, independent of
// the decoder: tiles left to right, top to bottom, texels likewise, big-endian words.
std::vector<uint8_t> tiled(int format, int width, int height, const std::function<uint32_t(int, int)>& raw) {
  // Only the tile's width and height come from the gx code; the order of texels and the packing of
  // bytes are spelled out here.
  gx::Tile t = gx::tileOf(format);
  // Rounds up to whole tiles: 9 texels in tiles 8 wide need (9 + 7) / 8 = 2.
  int across = (width + t.width - 1) / t.width, down = (height + t.height - 1) / t.height;
  std::vector<uint8_t> out;
  for (int ty = 0; ty < down; ++ty) {
    for (int tx = 0; tx < across; ++tx) {
      std::vector<uint32_t> texels;
      for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
          int px = tx * t.width + x, py = ty * t.height + y;
          // Texels of an edge tile that lie outside the picture are stored as 0, and `raw` is not
          // called for them. Leaving them out would shift every later byte.
          texels.push_back(px < width && py < height ? raw(px, py) : 0);
        }
      }
      // Two texels share a byte, the first in the high nibble: 0xA then 0x5 gives 0xA5. The raw
      // values must stay below 16, or the second would spill into the first.
      if (format == gx::kI4) {
        for (size_t i = 0; i < texels.size(); i += 2)
          out.push_back(static_cast<uint8_t>(texels[i] << 4 | texels[i + 1]));
      } else if (format == gx::kI8 || format == gx::kIA4) {
        for (uint32_t v : texels) out.push_back(static_cast<uint8_t>(v));
      } else if (format == gx::kRGBA8) {
        // A raw value is alpha, red, green, blue from the top byte down. The tile is written in
        // two passes, first the alpha and red of all its texels, then their green and blue, so one
        // texel's bytes lie 32 apart.
        for (uint32_t v : texels)
          out.push_back(static_cast<uint8_t>(v >> 24)), out.push_back(static_cast<uint8_t>(v >> 16));
        for (uint32_t v : texels) out.push_back(static_cast<uint8_t>(v >> 8)), out.push_back(static_cast<uint8_t>(v));
      } else {
        for (uint32_t v : texels) out.push_back(static_cast<uint8_t>(v >> 8)), out.push_back(static_cast<uint8_t>(v));
      }
    }
  }
  return out;
}

// Takes `count` bits of `v` from `shift` up and widens them to 8 by repeating the high bits, so
// that 0 stays 0 and the largest value becomes 255. Five bits of 16 give 128 | 4 = 132. A count of
// 8 falls to the default and passes unchanged.
uint8_t bits(uint32_t v, int shift, int count) {
  uint32_t x = v >> shift & ((1u << count) - 1);
  switch (count) {
    case 3: return static_cast<uint8_t>(x << 5 | x << 2 | x >> 1);
    case 4: return static_cast<uint8_t>(x << 4 | x);
    case 5: return static_cast<uint8_t>(x << 3 | x >> 2);
    case 6: return static_cast<uint8_t>(x << 2 | x >> 4);
    default: return static_cast<uint8_t>(x);
  }
}

// What a raw texel value should become.
Rgba expected(int format, uint32_t v) {
  switch (format) {
    case gx::kI4: return {bits(v, 0, 4), bits(v, 0, 4), bits(v, 0, 4), bits(v, 0, 4)};
    case gx::kI8: return {bits(v, 0, 8), bits(v, 0, 8), bits(v, 0, 8), bits(v, 0, 8)};
    case gx::kIA4: return {bits(v, 0, 4), bits(v, 0, 4), bits(v, 0, 4), bits(v, 4, 4)};
    case gx::kIA8: return {bits(v, 0, 8), bits(v, 0, 8), bits(v, 0, 8), bits(v, 8, 8)};
    case gx::kRGB565: return {bits(v, 11, 5), bits(v, 5, 6), bits(v, 0, 5), 255};
    case gx::kRGB5A3:
      // The top bit picks the layout for each texel by itself, so both kinds can occur in one
      // picture.
      if (v & 0x8000) return {bits(v, 10, 5), bits(v, 5, 5), bits(v, 0, 5), 255};
      return {bits(v, 8, 4), bits(v, 4, 4), bits(v, 0, 4), bits(v, 12, 3)};
    case gx::kRGBA8: return {bits(v, 16, 8), bits(v, 8, 8), bits(v, 0, 8), bits(v, 24, 8)};
    default: return {};
  }
}

TEST(GxTextureTest, GradientsComeOutOfTheirTilesCroppedToTheirSize) {
  struct Format {
    int code;
    uint32_t range;  // raw values run over 0 .. range-1
  };
  // The RGBA8 range stops one short of 2^32, which a `uint32_t` cannot hold; the raw value
  // 0xFFFFFFFF is therefore not produced.
  const Format formats[] = {{gx::kI4, 16},        {gx::kI8, 256},       {gx::kIA4, 256},          {gx::kIA8, 65536},
                            {gx::kRGB565, 65536}, {gx::kRGB5A3, 65536}, {gx::kRGBA8, 0xFFFFFFFFu}};
  struct Size {
    int width, height;
  };
  // For I8, with tiles of 8 x 4, these give a part of one tile, a second tile downwards, a spill
  // in both directions, and exact fits of two tiles down and two across.
  const Size sizes[] = {{1, 1}, {3, 5}, {9, 7}, {8, 8}, {16, 4}};
  for (const Format& f : formats) {
    for (const Size& s : sizes) {
      std::ostringstream trace;
      trace << gx::formatName(f.code) << " " << s.width << "x" << s.height;
      SCOPED_TRACE(trace.str());
      auto raw = [&](int x, int y) {
        // Computed in 64 bits so that the products do not wrap before the modulo. Both multipliers
        // are odd, so neighbouring texels differ even in the smallest range: for I4 a step in x
        // adds 1 and a step in y adds 7, modulo 16. A texel decoded to a neighbour's place
        // therefore shows up.
        uint64_t v = static_cast<uint64_t>(x) * 0x9E3779B1u + static_cast<uint64_t>(y) * 0x85EBCA77u + 12345;
        return static_cast<uint32_t>(v % f.range);
      };
      std::vector<uint8_t> data = tiled(f.code, s.width, s.height, raw);
      // Checks the size `levelsOf` computes against the bytes the writer really produced, before
      // anything is decoded from them.
      ASSERT_EQ(data.size(), gx::levelsOf(f.code, s.width, s.height, 1)[0].bytes);
      // The data is in tile order, but the expected texels are listed in picture order, row by
      // row.
      std::vector<Rgba> want;
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) want.push_back(expected(f.code, raw(x, y)));
      gx::Picture p = gx::decodeLevel(f.code, data, s.width, s.height);
      EXPECT_TRUE(p.complete());
      expectTexels(p, want);
    }
  }
}

// An eight-byte CMPR block: two colours and a byte of indices per row.
std::vector<uint8_t> cmprBlock(uint16_t c0, uint16_t c1, std::array<uint8_t, 4> rows) {
  // Both colours are stored high byte first. Each row byte holds four 2-bit indices: 0x1B is 00 01
  // 10 11, so indices 0, 1, 2, 3 from left to right.
  return {static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(c1),
          rows[0],
          rows[1],
          rows[2],
          rows[3]};
}

TEST(GxTextureTest, CmprBlocksGiveEveryIndexInBothColourModes) {
  // Rows: indices 0 1 2 3, then 3 2 1 0, first texel in the top bits.
  const std::array<uint8_t, 4> rows = {0x1B, 0xE4, 0x1B, 0xE4};
  struct Case {
    const char* why;
    uint16_t c0, c1;
    Rgba colours[4];
  };
  // The order of the two words, compared as plain numbers, picks the mode. With 0xF800 first,
  // index 2 has red (2 * 255 + 0) / 3 = 170 and index 3 has 85. With 0x001F first, index 2 is the
  // half, 255 / 2 = 127, and index 3 is transparent.
  const Case cases[] = {
      // 0xF800 red (255,0,0), 0x001F blue (0,0,255): thirds per channel, integer division.
      {"first word greater: two thirds between, all opaque",
       0xF800,
       0x001F,
       {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
      {"first word not greater: the half and transparent black",
       0x001F,
       0xF800,
       {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
      {"equal words count as not greater",
       0x8410,
       0x8410,
       {{132, 130, 132, 255}, {132, 130, 132, 255}, {132, 130, 132, 255}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> tile;
    // A 4 x 4 picture shows only the first block, but a CMPR tile holds four, and the tile must be
    // whole to be decoded.
    for (int b = 0; b < 4; ++b) {
      std::vector<uint8_t> block = cmprBlock(c.c0, c.c1, rows);
      tile.insert(tile.end(), block.begin(), block.end());
    }
    gx::Picture p = gx::decodeLevel(gx::kCMPR, tile, 4, 4);
    std::vector<Rgba> want;
    const int index[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 2, 3}, {3, 2, 1, 0}};
    for (const auto& row : index)
      for (int i : row) want.push_back(c.colours[i]);
    expectTexels(p, want);
  }
}

TEST(GxTextureTest, CmprTilesHoldFourBlocksAndAreCroppedAtTheEdge) {
  // 9 x 7 texels: 2 x 1 tiles, each of four solid blocks of their own colour (index 0 only).
  std::vector<uint16_t> colours;
  std::vector<uint8_t> data;
  for (int tile = 0; tile < 2; ++tile) {
    for (int block = 0; block < 4; ++block) {
      // Here n runs from 1 to 8 and no field carries into the next: 8 * 0x0841 = 0x4208, which is
      // red 8, green 16 and blue 8 in their 5, 6 and 5 bits.
      auto colour = static_cast<uint16_t>(0x0841 * (tile * 4 + block + 1));  // r, g, b = n each, in 5:6:5
      colours.push_back(colour);
      std::vector<uint8_t> b = cmprBlock(colour, 0, {0, 0, 0, 0});
      data.insert(data.end(), b.begin(), b.end());
    }
  }
  gx::Picture p = gx::decodeLevel(gx::kCMPR, data, 9, 7);
  ASSERT_TRUE(p.complete());
  std::vector<Rgba> want;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 9; ++x) {
      // Seven rows fit in one row of tiles, so x alone picks the tile. Within it the blocks run
      // left to right, then down: x = 5, y = 6 is tile 0, block 1 * 2 + 1 = 3. Column 8 is all
      // that remains of tile 1, so only its blocks 0 and 2 are seen.
      int tile = x / 8, block = (y / 4) * 2 + (x % 8) / 4;
      want.push_back(expected(gx::kRGB565, colours[static_cast<size_t>(tile * 4 + block)]));
    }
  }
  expectTexels(p, want);
}

TEST(GxTextureTest, MipLevelsFollowEachOtherEachPaddedToWholeTiles) {
  struct Case {
    const char* why;
    int format, width, height, count;
    std::vector<gx::Level> levels;
  };
  // Each level lists width, height, offset and bytes. Sides halve rounding down but not below 1,
  // and each offset is the sum of the sizes before it. For I8 9 x 7 the first level takes 4 tiles
  // of 32 bytes, so the second, 4 x 3, starts at 128 and still fills a tile of its own.
  const Case cases[] = {
      {"I8 9x7: 2x2 tiles, then 4x3, 2x1, 1x1 in a tile each",
       gx::kI8,
       9,
       7,
       4,
       {{9, 7, 0, 128}, {4, 3, 128, 32}, {2, 1, 160, 32}, {1, 1, 192, 32}}},
      {"RGBA8 8x2 halves to 4x1, then 2x1 and 1x1",
       gx::kRGBA8,
       8,
       2,
       4,
       {{8, 2, 0, 128}, {4, 1, 128, 64}, {2, 1, 192, 64}, {1, 1, 256, 64}}},
      {"CMPR 16x16: 4 tiles, then one each",
       gx::kCMPR,
       16,
       16,
       3,
       {{16, 16, 0, 128}, {8, 8, 128, 32}, {4, 4, 160, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<gx::Level> got = gx::levelsOf(c.format, c.width, c.height, c.count);
    ASSERT_EQ(got.size(), c.levels.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].width, c.levels[i].width) << i;
      EXPECT_EQ(got[i].height, c.levels[i].height) << i;
      EXPECT_EQ(got[i].offset, c.levels[i].offset) << i;
      EXPECT_EQ(got[i].bytes, c.levels[i].bytes) << i;
    }
  }
  // The second level of an RGB565 8x8 picture decodes from its own bytes.
  auto level0 = [](int x, int y) { return static_cast<uint32_t>(x + 8 * y); };
  // These values start at 0xF000, while those of the first level end at 63, so texels read from
  // the wrong level cannot match.
  auto level1 = [](int x, int y) { return static_cast<uint32_t>(0xF000 + x + 4 * y); };
  std::vector<uint8_t> data = tiled(gx::kRGB565, 8, 8, level0);
  std::vector<uint8_t> second = tiled(gx::kRGB565, 4, 4, level1);
  data.insert(data.end(), second.begin(), second.end());
  // The first level takes 8 * 8 texels of 2 bytes, so this one lies at offset 128. The decoder is
  // handed only that slice and knows nothing of the level before it.
  gx::Level l = gx::levelsOf(gx::kRGB565, 8, 8, 2)[1];
  gx::Picture p = gx::decodeLevel(gx::kRGB565, std::span(data).subspan(l.offset, l.bytes), l.width, l.height);
  std::vector<Rgba> want;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) want.push_back(expected(gx::kRGB565, level1(x, y)));
  expectTexels(p, want);
}

TEST(GxTextureTest, ShortDataDecodesItsWholeTilesAndLeavesTheRestTransparent) {
  // Raw values start at 1, so no decoded texel can be mistaken for the transparent black of an
  // undecoded one.
  auto raw = [](int x, int y) { return static_cast<uint32_t>(1 + x + 9 * y); };
  std::vector<uint8_t> data = tiled(gx::kI8, 9, 7, raw);  // 2 x 2 tiles of 8 x 4
  data.resize(2 * 32 + 20);                               // two tiles and part of the third
  gx::Picture p = gx::decodeLevel(gx::kI8, data, 9, 7);
  EXPECT_EQ(p.tilesNeeded, 4u);
  EXPECT_EQ(p.tilesDecoded, 2u);
  EXPECT_FALSE(p.complete());
  // The two whole tiles are the upper pair, covering rows 0 to 3 across the full width. The 20
  // bytes of the third tile are not decoded, so rows 4 to 6 stay transparent from edge to edge.
  std::vector<Rgba> want;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) want.push_back(y < 4 ? expected(gx::kI8, raw(x, y)) : Rgba{0, 0, 0, 0});
  expectTexels(p, want);

  // With no data at all the picture still has its full size, 3 * 5 = 15 transparent texels.
  gx::Picture none = gx::decodeLevel(gx::kCMPR, {}, 3, 5);
  EXPECT_EQ(none.tilesDecoded, 0u);
  expectTexels(none, std::vector<Rgba>(15, Rgba{0, 0, 0, 0}));
}

TEST(GxTextureTest, CodesWithoutANameAreNotDecoded) {
  // The refused codes lie on both sides of the accepted 14, so a plain upper limit would not pass.
  for (int code : {-1, 7, 8, 9, 10, 11, 12, 13, 15, 65535}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(gx::formatName(code), nullptr);
    EXPECT_FALSE(gx::isDecodable(code));
    // 64 bytes fill even the largest tile, so the empty result comes from the code and not from a
    // lack of data.
    std::vector<uint8_t> bytes(64, 0xFF);
    EXPECT_TRUE(gx::decodeLevel(code, bytes, 4, 4).texels.empty());
  }
  for (int code : {0, 1, 2, 3, 4, 5, 6, 14}) EXPECT_TRUE(gx::isDecodable(code)) << code;
}

}  // namespace
