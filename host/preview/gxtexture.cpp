/*
 * Turns texture data stored tile by tile into pictures of 8-bit RGBA texels. decodeLevelInto picks
 * a decoder by format code, works out how many tiles the size needs and the data holds, and passes
 * them in row order to decodeTile, which places or crops them. The decoders write a full tile at a
 * given row stride and know nothing of the picture's edges. The sizes in tileOf have to match what
 * the decoder chosen by decoderOf reads and writes.
 */
#include "host/preview/gxtexture.h"

#include <algorithm>
#include <cstring>

namespace gx {

namespace {

// Room for the largest tile in tileOf, 8 by 8; a larger one would overrun the buffer in decodeTile
// unless this grows too.
constexpr int kMaxTileTexels = 64;

// The widening functions repeat the top bits in the low ones, so that full scale reaches 255: here
// 7 gives 224 + 28 + 3 = 255, and 5 gives 160 + 20 + 2 = 182.
uint8_t widen3(unsigned v) { return static_cast<uint8_t>(v << 5 | v << 2 | v >> 1); }
uint8_t widen4(unsigned v) { return static_cast<uint8_t>(v << 4 | v); }
uint8_t widen5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t widen6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

unsigned word16(const uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

Rgba grey(uint8_t i, uint8_t a) { return {i, i, i, a}; }

Rgba fromRgb565(unsigned v) { return {widen5(v >> 11 & 31), widen6(v >> 5 & 63), widen5(v & 31), 255}; }

// The top bit chooses the layout: set, 5 bits per colour and opaque; clear, 3 bits of alpha and 4
// per colour. 0x3F00 gives red 255, green and blue 0, alpha 109.
Rgba fromRgb5a3(unsigned v) {
  if (v & 0x8000) return {widen5(v >> 10 & 31), widen5(v >> 5 & 31), widen5(v & 31), 255};
  return {widen4(v >> 8 & 15), widen4(v >> 4 & 15), widen4(v & 15), widen3(v >> 12 & 7)};
}

// Texels of one tile into rows `stride` texels apart, for the formats whose texels follow
// one another: tile texel i of a tile `width` wide goes to (i % width, i / width).
template <int Width, int Texels, class Texel>
void decodeTexels(Rgba* out, int stride, Texel texel) {
  for (int i = 0; i < Texels; ++i) out[(i / Width) * stride + i % Width] = texel(i);
}

// Two texels share a byte, high half first: 0xA3 gives 170, then 51. The intensity doubles as
// alpha.
void decodeI4(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<8, 64>(out, stride, [tile](int i) {
    uint8_t v = widen4(i % 2 == 0 ? tile[i / 2] >> 4 : tile[i / 2] & 15);
    return grey(v, v);
  });
}

void decodeI8(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<8, 32>(out, stride, [tile](int i) { return grey(tile[i], tile[i]); });
}

void decodeIA4(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<8, 32>(out, stride, [tile](int i) { return grey(widen4(tile[i] & 15), widen4(tile[i] >> 4)); });
}

void decodeIA8(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<4, 16>(out, stride, [tile](int i) { return grey(tile[2 * i + 1], tile[2 * i]); });
}

void decodeRgb565(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<4, 16>(out, stride, [tile](int i) { return fromRgb565(word16(tile + 2 * i)); });
}

void decodeRgb5a3(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<4, 16>(out, stride, [tile](int i) { return fromRgb5a3(word16(tile + 2 * i)); });
}

// 16 AR pairs, then 16 GB pairs.
void decodeRgba8(const uint8_t* tile, Rgba* out, int stride) {
  decodeTexels<4, 16>(out, stride, [tile](int i) {
    const uint8_t* ar = tile + 2 * i;
    const uint8_t* gb = tile + 32 + 2 * i;
    return Rgba{ar[1], gb[0], gb[1], ar[0]};
  });
}

uint8_t twoThirds(uint8_t a, uint8_t b) { return static_cast<uint8_t>((2 * a + b) / 3); }
uint8_t half(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); }

// One 4x4 block of eight bytes: two colours, then a byte of 2-bit indices per row.
void decodeCmprBlock(const uint8_t* block, Rgba* out, int rowStride) {
  unsigned w0 = word16(block), w1 = word16(block + 2);
  Rgba c[4] = {fromRgb565(w0), fromRgb565(w1), {}, {}};
  // The raw words are compared, not the widened colours. If the first is larger there are four
  // opaque colours; otherwise, equal words included, there are three and index 3 is transparent.
  if (w0 > w1) {
    c[2] = {twoThirds(c[0].r, c[1].r), twoThirds(c[0].g, c[1].g), twoThirds(c[0].b, c[1].b), 255};
    c[3] = {twoThirds(c[1].r, c[0].r), twoThirds(c[1].g, c[0].g), twoThirds(c[1].b, c[0].b), 255};
  } else {
    c[2] = {half(c[0].r, c[1].r), half(c[0].g, c[1].g), half(c[0].b, c[1].b), 255};
    c[3] = {0, 0, 0, 0};
  }
  for (int y = 0; y < 4; ++y) {
    unsigned row = block[4 + y];
    // The leftmost texel sits in the top two bits: a row byte of 0x1B picks c[0], c[1], c[2],
    // c[3].
    for (int x = 0; x < 4; ++x) out[y * rowStride + x] = c[row >> (6 - 2 * x) & 3];
  }
}

// Four blocks left to right, top to bottom.
void decodeCmpr(const uint8_t* tile, Rgba* out, int stride) {
  for (int b = 0; b < 4; ++b) decodeCmprBlock(tile + 8 * b, out + (b / 2) * 4 * stride + (b % 2) * 4, stride);
}

using TileDecoder = void (*)(const uint8_t*, Rgba*, int);

TileDecoder decoderOf(int code) {
  switch (code) {
    case kI4: return decodeI4;
    case kI8: return decodeI8;
    case kIA4: return decodeIA4;
    case kIA8: return decodeIA8;
    case kRGB565: return decodeRgb565;
    case kRGB5A3: return decodeRgb5a3;
    case kRGBA8: return decodeRgba8;
    case kCMPR: return decodeCmpr;
    default: return nullptr;
  }
}

// Rounds up, so a partly covered tile counts: 10 texels in tiles of 8 take 2.
uint64_t tilesAcross(int size, int tile) { return (static_cast<uint64_t>(size) + tile - 1) / tile; }

// A tile inside the picture is decoded in place; one at its right or bottom edge through
// a tile of its own, cropped.
void decodeTile(TileDecoder decode, const uint8_t* bytes, const Tile& t, int left, int top, Picture& p) {
  Rgba* at = p.texels.data() + static_cast<size_t>(top) * p.width + left;
  if (left + t.width <= p.width && top + t.height <= p.height) {
    decode(bytes, at, p.width);
    return;
  }
  // Decoders write whole tiles, so decoding in place here would spill into the next row or past
  // the end of texels. A picture 10 wide keeps 2 columns of its second 8-wide tile.
  Rgba tile[kMaxTileTexels];
  decode(bytes, tile, t.width);
  int columns = std::min(t.width, p.width - left);
  int rows = std::min(t.height, p.height - top);
  for (int y = 0; y < rows; ++y)
    std::memcpy(at + static_cast<size_t>(y) * p.width, tile + y * t.width, sizeof(Rgba) * columns);
}

}  // namespace

const char* formatName(int code) {
  switch (code) {
    case kI4: return "I4";
    case kI8: return "I8";
    case kIA4: return "IA4";
    case kIA8: return "IA8";
    case kRGB565: return "RGB565";
    case kRGB5A3: return "RGB5A3";
    case kRGBA8: return "RGBA8";
    case kCMPR: return "CMPR";
    default: return nullptr;
  }
}

bool isDecodable(int code) { return decoderOf(code) != nullptr; }

// An unknown code gives zero sizes, so check before dividing by them: levelsOf tests bytes, and
// decodeLevelInto returns earlier when there is no decoder.
Tile tileOf(int code) {
  switch (code) {
    case kI4:
    case kCMPR: return {8, 8, 32};
    case kI8:
    case kIA4: return {8, 4, 32};
    case kIA8:
    case kRGB565:
    case kRGB5A3: return {4, 4, 32};
    case kRGBA8: return {4, 4, 64};
    default: return {0, 0, 0};
  }
}

// Sizes halve but stop at 1, and bytes count whole tiles. I4 at 16x16 with 3 levels gives 128
// bytes at offset 0, 32 at 128 and 32 at 160.
std::vector<Level> levelsOf(int code, int width, int height, int count) {
  std::vector<Level> levels;
  Tile t = tileOf(code);
  uint64_t offset = 0;
  for (int i = 0; i < count; ++i) {
    uint64_t bytes = t.bytes ? tilesAcross(width, t.width) * tilesAcross(height, t.height) * t.bytes : 0;
    levels.push_back({width, height, offset, bytes});
    offset += bytes;
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  return levels;
}

Picture decodeLevel(int code, std::span<const uint8_t> data, int width, int height) {
  Picture p;
  decodeLevelInto(code, data, width, height, p);
  return p;
}

// Clears p first, so a reused picture is left empty on an unknown code or a size of 0 or less.
void decodeLevelInto(int code, std::span<const uint8_t> data, int width, int height, Picture& p) {
  p.width = p.height = 0;
  p.texels.clear();
  p.tilesNeeded = p.tilesDecoded = 0;
  TileDecoder decode = decoderOf(code);
  if (!decode || width <= 0 || height <= 0) return;
  Tile t = tileOf(code);
  p.width = width;
  p.height = height;
  p.texels.assign(static_cast<size_t>(width) * height, Rgba{0, 0, 0, 0});
  uint64_t across = tilesAcross(width, t.width);
  p.tilesNeeded = across * tilesAcross(height, t.height);
  // Short data is no error: only the whole tiles present are decoded, and the rest stays
  // transparent. RGB565 at 8x8 needs 4 tiles; 100 bytes give 3.
  p.tilesDecoded = std::min<uint64_t>(p.tilesNeeded, data.size() / t.bytes);
  for (uint64_t i = 0; i < p.tilesDecoded; ++i) {
    decodeTile(decode, data.data() + i * t.bytes, t, static_cast<int>(i % across) * t.width,
               static_cast<int>(i / across) * t.height, p);
  }
}

}  // namespace gx
