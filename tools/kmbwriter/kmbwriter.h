// Builds KMB files from a short description, for tests, benchmarks and the fuzz corpus.
// Every field a test does not name gets a plain value: one visible material, no layers,
// no animation, identity transforms, sixteen zero TEV stages.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kmb {

// Turns a File description into the bytes of a KMB file. File::bytes writes the blocks front to
// back into one Bytes buffer and calls the functions in detail for the nested records, so the
// order of the calls is the file's layout. Numbers go out low byte first and texts in fields of
// fixed length. Models and materials begin with a size that is known only at the end: a 0 holds
// its place and patchSize fills it in. Counts, flags and sizes that a description sets itself are
// written as given, even if they contradict the content.
class Bytes {
 public:
  std::vector<uint8_t> data;
  void u8(unsigned v) { data.push_back(static_cast<uint8_t>(v)); }
  // Low byte first: 0x1234 becomes 34 12.
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void i16(int v) { u16(static_cast<uint16_t>(v)); }
  // Shifts an unsigned copy, so negative numbers give their two's complement bytes: -2 becomes FE
  // FF FF FF.
  void i32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) u8(u >> (8 * i) & 0xFF);
  }
  // Stores the float's representation, not its rounded value: 1.0f is 0x3F800000 and goes out as
  // 00 00 80 3F.
  void f32(float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    i32(bits);
  }
  void raw(const std::vector<uint8_t>& bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); }
  void zeros(size_t n) { data.insert(data.end(), n, 0); }
  // A fixed-length text field, cut or zero-padded.
  void text(const std::string& s, size_t length) {
    // A text that fills the field gets no terminating zero: "1-20" in a field of 4 is just its
    // four characters, while "end" in 40 is followed by 37 zeros.
    for (size_t i = 0; i < length; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void tag(const char* t = "TAG_") { text(t, 4); }
  size_t size() const { return data.size(); }
  // Writes a chunk size at `at`: what follows it, plus `delta`, or `fixed` when given.
  void patchSize(size_t at, int delta, std::optional<int32_t> fixed) {
    // The four bytes at `at` must already be there. With `at` 4 and 108 bytes written, the size is
    // 108 - 4 - 4 = 100, and a delta of -1 makes it 99. A fixed value wins and ignores the delta.
    auto value = fixed ? static_cast<uint32_t>(*fixed) : static_cast<uint32_t>(data.size() - at - 4 + delta);
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
};

struct Key {
  int16_t frame = 0;
  std::array<float, 3> value{};  // one per channel; the track type decides how many are used
  // Shared by all channels of the key; track() repeats them after each channel's value.
  float inSlope = 0, outSlope = 0;
};

struct Track {
  // Not tied to `keys`, whose count is written separately, so the two may disagree.
  int16_t storedFrames = -1;  // the file stores the frame count minus one
  std::vector<Key> keys;
};

struct Anim {
  uint8_t playMode = 0;
  uint16_t frameTotal = 0;
  float frame = 0;
  float speed = 0;
};

struct TextureHeader {
  std::string name;
  uint16_t width = 8, height = 8, format = 1, mipLevels = 0, value5 = 0, value6 = 0;
};

struct Picture {
  TextureHeader header;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;
  // Written as it stands, not worked out from the pixels and the palette, whose own sizes follow
  // the header.
  int dataSize = 0;
};

struct Layer {
  uint8_t type = 0;  // 0 plain, 1 bump, 2 other
  TextureHeader header;
  uint8_t wrapS = 0, wrapT = 0, attrMode = 0;
  float attrValue = 0;
  // A mapping of 1 also puts a mapping record into the layer, right after these three bytes.
  uint8_t mapping = 0, source = 4, bumpType = 2;
  uint8_t animated = 0;
  std::array<float, 7> srt{1, 1, 0, 0, 0, 0, 0};
  Anim anim;
  Track scale, rotation, translation;
};

struct Combiner {
  std::array<uint8_t, 9> bytes{};  // a, b, c, d, op, bias, scale, clamp, out
};

struct Stage {
  uint8_t channel = 4, texMap = 0xFF, texCoord = 0xFF, byte3 = 0, byte4 = 0;
  Combiner colour, alpha;
};

struct TevRegister {
  std::array<int16_t, 4> colour{};
  uint8_t animated = 0;
  Anim anim;
  Track colourTrack, alphaTrack;
};

struct PeSetting {
  uint8_t kind = 0;
  std::array<uint8_t, 5> test{};
  std::array<uint8_t, 4> depth{};  // compare, comptype, beforeTX, update
  std::array<uint8_t, 4> blend{};
};

struct Material {
  std::string joint = "joint0";
  std::string name = "mat0";
  uint8_t visible = 1;
  uint8_t cullMode = 0;
  uint8_t polyFlag1 = 0, polyFlag2 = 0;
  std::array<uint8_t, 4> colour{255, 255, 255, 255};
  uint8_t animated = 0;
  Anim anim;
  Track colourTrack, alphaTrack;
  std::array<uint8_t, 21> lighting{};  // L1 .. L21
  std::array<float, 3> texVector{};
  std::vector<Layer> layers;
  std::array<TevRegister, 3> registers;
  std::array<std::array<uint8_t, 4>, 4> konst{};
  // Only a number in the file: all sixteen stages are written whatever it says.
  uint8_t stageCount = 1;
  std::array<Stage, 16> stages;
  uint8_t fogFlag = 0;
  uint8_t peMode = 0, peKind = 0;
  PeSetting settingA, settingB;
  int restBytes = 0;            // bytes after the blocks that the chunk's size covers
  int sizeDelta = 0;            // added to the size written, to make it lie
  std::optional<int32_t> size;  // written in place of the true size
};

struct Model {
  std::string name = "model0";
  std::vector<Material> materials;
  int restBytes = 0;
  int sizeDelta = 0;
  std::optional<int32_t> size;
};

struct File {
  std::string version = "1-20";
  std::string shortText = "test";
  std::vector<Picture> pictures;
  uint8_t colourBlockFlag = 0;
  // Goes into the light record that is written last, after the seven of otherShininess.
  float shininess = 0;
  // Must keep at least seven entries, since bytes() reads indices 0 to 6 without looking at the
  // size.
  std::vector<float> otherShininess = std::vector<float>(7, 0);  // light records 1 to 7
  int mappingCount = 0;
  int fogCount = 0;
  std::vector<Model> models;

  std::vector<uint8_t> bytes() const;
};

namespace detail {

// Takes 64 + 6 * 2 = 76 bytes, whatever the length of the name.
inline void header(Bytes& b, const TextureHeader& h) {
  b.text(h.name, 64);
  for (uint16_t v : {h.width, h.height, h.format, h.mipLevels, h.value5, h.value6}) b.u16(v);
}

inline void anim(Bytes& b, const Anim& a) {
  b.tag("ANIM");
  b.u8(a.playMode);
  b.u16(a.frameTotal);
  b.f32(a.frame);
  b.f32(a.speed);
  b.i16(0), b.i16(0), b.i16(0);
}

// Chooses three things in track(): how many filler bytes come before the key count, whether a key
// has one channel or three, and how a channel's value is stored.
enum class Kind { RgbU8, U8, RgbS10, S10, F32Scale, F32Rotation, F32Translation };

// A U8 track with one key takes 4 + 2 + 2 + 2 + 4 = 14 bytes up to the key and 2 + 1 + 4 + 4 = 11
// for the key itself. An empty track still writes its first part.
inline void track(Bytes& b, const Track& t, Kind kind) {
  b.tag("TRAK");
  b.i16(0);
  b.i16(t.storedFrames);
  int channels = 3;
  switch (kind) {
    case Kind::RgbU8: b.zeros(4); break;
    case Kind::U8: b.zeros(2), channels = 1; break;
    case Kind::RgbS10: b.zeros(1 + 6); break;
    case Kind::S10: b.zeros(1 + 2), channels = 1; break;
    case Kind::F32Scale:
    case Kind::F32Translation: b.zeros(1 + 8); break;
    case Kind::F32Rotation: b.zeros(1 + 4); break;
  }
  b.i32(static_cast<int32_t>(t.keys.size()));
  for (const Key& k : t.keys) {
    b.i16(k.frame);
    for (int c = 0; c < channels; ++c) {
      // The casts drop the fraction. A float that doesn't fit the integer type is undefined
      // behaviour in C++, so colour keys must stay within 0 to 255 or the 16-bit range.
      if (kind == Kind::RgbU8 || kind == Kind::U8) b.u8(static_cast<uint8_t>(k.value[c]));
      else if (kind == Kind::RgbS10 || kind == Kind::S10) b.i16(static_cast<int16_t>(k.value[c]));
      else b.f32(k.value[c]);
      b.f32(k.inSlope);
      b.f32(k.outSlope);
    }
  }
}

inline void mappingRecord(Bytes& b) {
  b.tag("MAPR");
  b.i32(0);
  b.u8(0);
  b.zeros(3);
  for (int i = 0; i < 7; ++i) b.f32(0);
  b.zeros(24);
}

// 32 zero bytes without a tag; what comes before them is up to the caller.
inline void fogRecord(Bytes& b) { b.zeros(4 + 8 + 2 + 4 + 2 + 12); }

inline void layer(Bytes& b, const Layer& l) {
  b.tag("LAYR");
  b.u8(l.type);
  header(b, l.header);
  b.u8(l.wrapS), b.u8(l.wrapT), b.u8(0), b.u8(0), b.u8(l.attrMode);
  b.f32(l.attrValue);
  b.u8(l.mapping), b.u8(l.source), b.u8(l.bumpType);
  if (l.mapping == 1) mappingRecord(b);
  // The flag doesn't decide what follows: the animation and the three tracks are written either
  // way.
  b.u8(l.animated), b.u8(0), b.u8(0);
  for (float v : l.srt) b.f32(v);
  anim(b, l.anim);
  track(b, l.scale, Kind::F32Scale);
  track(b, l.rotation, Kind::F32Rotation);
  track(b, l.translation, Kind::F32Translation);
}

inline void peSetting(Bytes& b, const PeSetting& s) {
  b.u8(s.kind);
  for (uint8_t v : s.test) b.u8(v);
  for (uint8_t v : s.depth) b.u8(v);
  for (uint8_t v : s.blend) b.u8(v);
}

inline void material(Bytes& b, const Material& m) {
  b.tag("MATL");
  // Taken after the tag and just before the placeholder, because patchSize counts from the end of
  // those four bytes.
  size_t sizeAt = b.size();
  b.i32(0);
  b.text(m.joint, 64);
  b.text(m.name, 64);
  b.u8(m.visible);
  b.tag("CULL"), b.u8(m.cullMode);
  b.tag("POLY"), b.u8(m.polyFlag1), b.u8(m.polyFlag2);
  for (uint8_t v : m.colour) b.u8(v);
  b.u8(m.animated), b.u8(0);
  anim(b, m.anim);
  track(b, m.colourTrack, Kind::RgbU8);
  track(b, m.alphaTrack, Kind::U8);
  b.tag("LGHT");
  for (uint8_t v : m.lighting) b.u8(v);
  b.tag("TEXI");
  for (float v : m.texVector) b.f32(v);
  b.zeros(8);
  // The count is a single byte, so a material can describe at most 255 layers.
  b.u8(static_cast<uint8_t>(m.layers.size()));
  for (const Layer& l : m.layers) layer(b, l);
  b.tag("TEVB");
  b.zeros(16);
  for (const TevRegister& r : m.registers) {
    b.tag("TREG");
    for (int16_t v : r.colour) b.i16(v);
    b.u8(r.animated), b.u8(0);
    anim(b, r.anim);
    track(b, r.colourTrack, Kind::RgbS10);
    track(b, r.alphaTrack, Kind::S10);
  }
  for (const auto& k : m.konst) {
    b.tag("KONS");
    for (uint8_t v : k) b.u8(v);
    b.u8(0), b.u8(0);
    anim(b, Anim{});
    // The konst colours can't be animated through the description: each gets a default animation
    // and four tracks without keys.
    for (int t = 0; t < 4; ++t) track(b, Track{}, Kind::U8);
  }
  b.tag("STGS");
  b.u8(m.stageCount), b.u8(0);
  for (const Stage& s : m.stages) {
    // Seven bytes here and nine for each combiner make 25 a stage, 400 for the sixteen.
    b.u8(s.channel), b.u8(s.texMap), b.u8(s.texCoord), b.u8(0), b.u8(0), b.u8(s.byte3), b.u8(s.byte4);
    for (uint8_t v : s.colour.bytes) b.u8(v);
    for (uint8_t v : s.alpha.bytes) b.u8(v);
  }
  b.tag("FOGB"), b.u8(m.fogFlag);
  // Only a flag of exactly 1 brings a record; with 2, say, the flag stands alone.
  if (m.fogFlag == 1) fogRecord(b);
  b.tag("DITH"), b.u8(0);
  b.tag("PEBK"), b.u8(m.peMode), b.u8(m.peKind);
  peSetting(b, m.settingA);
  peSetting(b, m.settingB);
  // Comes before the patch, so the size covers these bytes too. The count must not be negative, as
  // the cast would turn it into a huge one.
  b.zeros(static_cast<size_t>(m.restBytes));
  b.patchSize(sizeAt, m.sizeDelta, m.size);
}

// 88 bytes, all zero but for the tag and the shininess.
inline void lightRecord(Bytes& b, float shininess) {
  b.tag("LREC");
  b.zeros(24 + 1 + 4 + 24 + 2);
  b.zeros(3 + 1 + 4);
  b.zeros(2 + 2 + 8 + 1 + 3);
  b.f32(shininess);
  b.u8(0);
}

}  // namespace detail

inline std::vector<uint8_t> File::bytes() const {
  using namespace detail;
  Bytes b;
  b.tag("KMB_");
  b.text(version, 4);
  b.text(shortText, 16);
  b.text("long text", 40);

  b.tag("PICS"), b.u8(0), b.u8(0);
  b.i32(static_cast<int32_t>(pictures.size()));
  for (const Picture& p : pictures) {
    b.tag("PICT");
    b.i32(p.dataSize);
    header(b, p.header);
    // Both sizes come first, then both blocks of data, so the palette starts where the pixels end.
    b.i32(static_cast<int32_t>(p.pixels.size()));
    b.i32(static_cast<int32_t>(p.palette.size()));
    b.raw(p.pixels);
    b.raw(p.palette);
  }

  b.tag("TEXT"), b.zeros(5 + 8), b.text("scene", 64);
  b.tag("BYTE"), b.zeros(5);
  b.tag("COLR"), b.u8(colourBlockFlag), b.zeros(4);
  // Only the name is given; the other fields keep their defaults, 8 by 8 with format 1.
  if (colourBlockFlag == 1) header(b, TextureHeader{"backdrop"});
  b.tag("VECT"), b.zeros(24 + 1 + 16 + 4 + 3);
  b.tag("LIGH"), b.zeros(4);
  for (int i = 0; i < 7; ++i) lightRecord(b, otherShininess[static_cast<size_t>(i)]);
  lightRecord(b, shininess);
  b.tag("MAPS"), b.i32(mappingCount);
  for (int i = 0; i < mappingCount; ++i) mappingRecord(b);
  b.tag("FOGS"), b.i32(fogCount);
  // The commas make the three calls one statement, so that all of them are inside the loop.
  for (int i = 0; i < fogCount; ++i) b.tag("FOGE"), b.i32(0), fogRecord(b);

  b.tag("MODS"), b.i32(static_cast<int32_t>(models.size()));
  for (const Model& m : models) {
    b.tag("MODL");
    size_t sizeAt = b.size();
    b.i32(0);
    b.text(m.name, 64);
    b.zeros(32);
    b.u16(static_cast<uint16_t>(m.materials.size()));
    for (const Material& mat : m.materials) material(b, mat);
    b.zeros(static_cast<size_t>(m.restBytes));
    // Patching changes no lengths, so the materials' sizes filled in earlier don't disturb the
    // model's, which covers them all.
    b.patchSize(sizeAt, m.sizeDelta, m.size);
  }
  b.tag("TRLR"), b.text("end", 40);
  return b.data;
}

}  // namespace kmb
