// The host's model classes: what their reads consume, format conversion, TEV group equality.
#include <gtest/gtest.h>

#include <vector>

#include "hostkit/model.h"
#include "hostkit/stream.h"
#include "tools/kmbwriter/kmbwriter.h"

namespace {

// The values are read back in the order written, so one read that takes too many or too few bytes
// spoils those after it. The sizes are 4, 8, 9, 10 and 12 bytes, which puts the position at 43
// after the keys. The vector takes 12 more, and the closing 0xEE is found only if it took exactly
// that.
TEST(ModelReads, EachConsumesItsBytesLittleEndian) {
  kmb::Bytes b;
  b.u8(1), b.u8(2), b.u8(3), b.u8(4);              // Colour
  b.i16(-2), b.i16(300), b.i16(-32768), b.i16(7);  // ShortColour
  b.u8(200), b.f32(0.5f), b.f32(-1);               // U8 key
  b.i16(-1023), b.f32(2), b.f32(3);                // S10 key
  b.f32(1.25f), b.f32(4), b.f32(5);                // F32 key
  b.f32(1), b.f32(2), b.f32(3);                    // Vector3f
  b.u8(0xEE);
  MemoryStream s(b.data);
  Colour c;
  c.read(s);
  EXPECT_EQ(c, (Colour{1, 2, 3, 4}));
  EXPECT_EQ(s.getPosition(), Colour::kFileBytes);
  ShortColour sc;
  sc.read(s);
  EXPECT_EQ(sc, (ShortColour{-2, 300, -32768, 7}));
  EXPECT_EQ(s.getPosition(), Colour::kFileBytes + ShortColour::kFileBytes);
  RZNKeyInfoU8 u8;
  u8.read(s);
  EXPECT_EQ(u8, (RZNKeyInfoU8{200, 0.5f, -1}));
  RZNKeyInfoS10 s10;
  s10.read(s);
  EXPECT_EQ(s10, (RZNKeyInfoS10{-1023, 2, 3}));
  RZNKeyInfoF32 f32;
  f32.read(s);
  EXPECT_EQ(f32, (RZNKeyInfoF32{1.25f, 4, 5}));
  EXPECT_EQ(s.getPosition(), 4 + 8 + RZNKeyInfoU8::kFileBytes + RZNKeyInfoS10::kFileBytes + RZNKeyInfoF32::kFileBytes);
  Vector3f v;
  v.read(s);
  EXPECT_EQ(v, Vector3f(1, 2, 3));
  EXPECT_EQ(s.readByte(), 0xEE);
}

TEST(TexImgFormat, KnownCodesPassUnknownGiveMinusOne) {
  TexImg image;
  // Codes from -2 to 20 are tried one by one, then each is three times the last: 60, 180 and so on
  // up to 43740. The known codes are 0 to 6 and 14, so the gap from 7 to 13 is covered as well.
  for (int code = -2; code <= 70000; code = code < 20 ? code + 1 : code * 3) {
    SCOPED_TRACE(code);
    bool known = (code >= 0 && code <= 6) || code == 14;
    EXPECT_EQ(image.convFormat(code), known ? code : -1);
  }
}

// The info points into the arrays beside it, so a copied fixture would still point into its
// source. Build a new one for each side of a comparison instead.
struct TevFixture {
  RZNRgbKeyS10 colourKeys[2];
  RZNKeyS10 alphaKeys[1];
  RZNTevStage stages[3];
  RZNTevInfo info;

  TevFixture() {
    colourKeys[1].frame = 9;
    colourKeys[1].channel[2].value = 44;
    alphaKeys[0].channel[0].outSlope = 1.5f;
    for (int s = 0; s < 3; ++s)
      for (int b = 0; b < kTevStageBytes; ++b) stages[s].bytes[b] = static_cast<uint8_t>(s * 31 + b);
    info.registers[1].colour = ShortColour{1, 2, 3, 4};
    info.registers[1].colourKeyCount = 2;
    info.registers[1].colourKeys = colourKeys;
    info.registers[2].alphaKeyCount = 1;
    info.registers[2].alphaKeys = alphaKeys;
    info.konst[3] = Colour{9, 8, 7, 6};
    // Three stages are filled but two are counted, which leaves stage 2 as data that a comparison
    // must ignore.
    info.stageCount = 2;
    info.stages = stages;
  }
};

// Each case changes one thing in one of two equal fixtures, built anew so that changes do not add
// up. Raising the stage count to 3 brings in a stage that is equal on both sides, and cutting the
// key count to 1 leaves an equal first key, so in both cases the count itself must make the
// difference.
TEST(TevGroupIsSame, ComparesContentsNeverPointers) {
  struct Change {
    const char* what;
    void (*apply)(TevFixture&);
    bool same;
  };
  const Change changes[] = {
      {"nothing", [](TevFixture&) {}, true},
      {"stage beyond the count", [](TevFixture& f) { f.stages[2].bytes[4] ^= 1; }, true},
      {"register colour", [](TevFixture& f) { f.info.registers[1].colour.a = 5; }, false},
      {"register frames", [](TevFixture& f) { f.info.registers[0].frames = 1; }, false},
      {"register speed", [](TevFixture& f) { f.info.registers[2].speed = 0.5f; }, false},
      {"key count", [](TevFixture& f) { f.info.registers[1].colourKeyCount = 1; }, false},
      {"key frame", [](TevFixture& f) { f.colourKeys[1].frame = 10; }, false},
      {"key value", [](TevFixture& f) { f.colourKeys[1].channel[2].value = 45; }, false},
      {"key slope", [](TevFixture& f) { f.alphaKeys[0].channel[0].outSlope = 2; }, false},
      {"konst colour", [](TevFixture& f) { f.info.konst[0].r = 1; }, false},
      {"stage count", [](TevFixture& f) { f.info.stageCount = 3; }, false},
      {"used stage byte", [](TevFixture& f) { f.stages[1].bytes[29] ^= 1; }, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    TevFixture a, b;  // equal contents in separate arrays
    c.apply(b);
    // Asked both ways round, since a comparison that took its counts from one side only could give
    // two answers.
    EXPECT_EQ(a.info.isSame(b.info), c.same);
    EXPECT_EQ(b.info.isSame(a.info), c.same);
  }
}

}  // namespace
