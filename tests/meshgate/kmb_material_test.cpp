// What one material chunk becomes: texture attributes, generators, TEV groups, the
// pixel-engine words, lighting and culling, and the animation tracks it hands over.
#include <cmath>

#include "tests/meshgate/kmb_fixture.h"

namespace {

// The members stand in the order the tables below use: {2, 3, 13, 10} is coordinate 2 of type 3,
// made from source 13 with matrix 10.
struct Gen {
  int coord, type, source, matrix;
};

void expectGens(const Material& m, const std::vector<Gen>& want) {
  ASSERT_EQ(m.texGenCount, static_cast<int>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "generator " << i);
    const TexGen& g = m.texGens[i];
    EXPECT_EQ(g.coord, want[i].coord);
    EXPECT_EQ(g.type, want[i].type);
    EXPECT_EQ(g.source, want[i].source);
    EXPECT_EQ(g.matrix, want[i].matrix);
  }
}

kmb::Layer moved(kmb::Layer l) {
  l.srt[3] = 0.5f;
  return l;
}

kmb::Layer withMapping(kmb::Layer l, uint8_t mapping) {
  l.mapping = mapping;
  return l;
}

// An animated layer needs a matrix slot even when its starting transform is the identity, since
// the transform can change as it plays.
kmb::Layer animatedLayer(kmb::Layer l) {
  l.animated = 1;
  return l;
}

TEST(KmbGenerators, FollowLayerTypesTransformsAndMapping) {
  // Layers of type 0 get their generators first, wherever they stand in the list; then each bump
  // layer gets one for its own coordinate, followed by its bump generator. Slots are counted over
  // the moved or animated layers only: an identity layer in front keeps 0xFF and matrix 10, and
  // the moved layer after it still gets slot 0.
  struct Case {
    const char* what;
    std::vector<kmb::Layer> layers;
    std::vector<Gen> gens;
    std::vector<int> matrixSlots;
    int hasBump;
  };
  kmb::Layer plain = layer("stone");
  plain.source = 4;
  kmb::Layer bump = layer("stone", 1);
  bump.source = 5;
  bump.bumpType = 3;
  kmb::Layer other = layer("stone", 2);
  // A bump generator takes its source from the coordinate just made for its layer, as 12 plus that
  // number: coordinate 1 gives 13, and with two bump layers coordinate 3 gives 15. Its type is the
  // layer's bumpType, here 3. A type 2 layer is counted in texGenCount, but its generator stays
  // zero.
  const Case cases[] = {
      {"one static identity layer", {plain}, {{0, 1, 4, 10}}, {0xFF}, 0},
      {"identity then moved", {plain, moved(plain)}, {{0, 1, 4, 10}, {1, 1, 4, 0}}, {0xFF, 0}, 0},
      {"two moved layers take slots 0 and 1", {moved(plain), moved(plain)}, {{0, 1, 4, 0}, {1, 1, 4, 1}}, {0, 1}, 0},
      {"animated identity is not static", {animatedLayer(plain)}, {{0, 1, 4, 0}}, {0}, 0},
      {"plain and bump", {plain, bump}, {{0, 1, 4, 10}, {1, 1, 5, 10}, {2, 3, 13, 10}}, {0xFF, 0xFF}, 1},
      {"moved bump after moved plain",
       {moved(plain), moved(bump)},
       {{0, 1, 4, 0}, {1, 1, 5, 1}, {2, 3, 13, 10}},
       {0, 1},
       1},
      {"normal mapping ignores source", {withMapping(plain, 2)}, {{0, 1, 1, 10}}, {0xFF}, 0},
      {"third-type layer stays zero", {plain, other}, {{0, 1, 4, 10}, {0, 0, 0, 0}}, {0xFF, 0xFF}, 0},
      {"projection mapping record is consumed",
       {withMapping(plain, 1), plain},
       {{0, 1, 4, 10}, {1, 1, 4, 10}},
       {0xFF, 0xFF},
       0},
      // Out of order and a second bump layer: each generator still comes from a layer of its type.
      {"bump before plain", {bump, plain}, {{0, 1, 4, 10}, {1, 1, 5, 10}, {2, 3, 13, 10}}, {0xFF, 0xFF}, 1},
      {"two bump layers",
       {plain, bump, moved(bump)},
       {{0, 1, 4, 10}, {1, 1, 5, 10}, {2, 3, 13, 10}, {3, 1, 5, 0}, {4, 3, 15, 10}},
       {0xFF, 0xFF, 0},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::Material m = material("joint0", "mat0");
    m.layers = c.layers;
    m.texVector = {1, 2, 3};
    Imported r = import(fileWith({m}, {picture("stone")}));
    const Material& placed = r.group(0);
    expectGens(placed, c.gens);
    ASSERT_EQ(placed.texCount, static_cast<int>(c.layers.size()));
    for (size_t i = 0; i < c.matrixSlots.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "layer " << i);
      EXPECT_EQ(placed.texData[i].matrixSlot, c.matrixSlots[i]);
      EXPECT_EQ(placed.texData[i].layerType, c.layers[i].type);
      EXPECT_EQ(placed.texData[i].source, c.layers[i].source);
    }
    EXPECT_EQ(placed.hasBump, c.hasBump);
    EXPECT_EQ(placed.texVector, Vector3f(1, 2, 3));
  }
}

TEST(KmbGenerators, PrintTheirGxCalls) {
  kmb::Material m = material("joint0", "mat0");
  kmb::Layer bump = layer("stone", 1);
  bump.bumpType = 2;
  m.layers = {moved(layer("stone")), bump};
  Imported r = import(fileWith({m}, {picture("stone")}));
  // The expected text is one run of lines, so their order matters as well as their wording. The
  // bump generator must name GX_TG_TEXCOORD1, the coordinate of its own layer, and not that of the
  // moved layer in front.
  EXPECT_NE(r.console.find(
                "kmbMaterial:     : GXSetNumTexGens(3)\n"
                "kmbMaterial:         : GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0)\n"
                "kmbMaterial:         : GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY)\n"
                "kmbMaterial:         : GXSetTexCoordGen(GX_TEXCOORD2, GX_TG_BUMP0, GX_TG_TEXCOORD1, GX_IDENTITY)\n"),
            std::string::npos)
      << r.console;
}

TEST(KmbGenerators, NormalMappingMarksLitMeshesOnly) {
  kmb::Material m = material("joint0", "mat0");
  m.layers = {withMapping(layer("stone"), 2)};
  Imported r = import(fileWith({m}, {picture("stone")}));
  // The mesh starts with flags 1, and normal mapping adds 2 to make 3. The mesh of joint1 starts
  // with 0 and must stay there, so bit 0 decides whether the mark is made.
  EXPECT_EQ(r.shape().joints[0].groups->mesh->flags, 0x3u);
  m.joint = "joint1";
  m.name = "hull";
  Imported unlit = import(fileWith({m}, {picture("stone")}));
  EXPECT_EQ(unlit.shape().joints[1].groups->mesh->flags, 0x0u);
}

// Two layers share an attribute when image, wrap flags, mode and value are all equal; otherwise
// the next free index is taken. The eight layers here need five attributes: 0 and 1 from the first
// material and 2 to 4 from the second, whose other layers reuse 1 and 0 or find no image.
TEST(KmbTexAttrs, SharedByImageWrapModeAndValueInFirstUseOrder) {
  auto with = [](const char* image, uint8_t wrapS, uint8_t wrapT, uint8_t mode, float value) {
    kmb::Layer l = layer(image);
    l.wrapS = wrapS;
    l.wrapT = wrapT;
    l.attrMode = mode;
    l.attrValue = value;
    return l;
  };
  kmb::Material first = material("joint0", "mat0");
  first.layers = {with("b", 0, 0, 1, 0.5f), with("a", 2, 1, 0, 0)};
  kmb::Material second = material("joint1", "hull");
  // Values are compared exactly: nextafter gives the smallest float above 0, and that step alone
  // earns a new entry.
  second.layers = {with("a", 2, 1, 0, 0),                           // same as first's second layer
                   with("a", 2, 1, 0, std::nextafter(0.0f, 1.0f)),  // one float step apart
                   with("a", 2, 0, 0, 0),                           // other wrap
                   with("b", 0, 0, 2, 0.5f),                        // other mode
                   with("missing", 0, 0, 0, 0),                     // not in the images
                   with("b", 0, 0, 1, 0.5f)};                       // same as the very first
  Imported r = import(fileWith({first, second}, {picture("a"), picture("b")}));
  const BaseShape& s = r.shape();
  struct Want {
    int image;
    uint16_t wrap;
    uint16_t mode;
  };
  const Want want[] = {{1, 0x0101, 1}, {0, 0x0002, 0}, {0, 0x0002, 0}, {0, 0x0102, 0}, {1, 0x0101, 2}};
  ASSERT_EQ(s.texAttrCount, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.texAttrs[i].index, i);
    EXPECT_EQ(s.texAttrs[i].imageIndex, want[i].image);
    EXPECT_EQ(s.texAttrs[i].image, &s.texImgs[want[i].image]);
    EXPECT_EQ(s.texAttrs[i].wrapFlags, want[i].wrap);
    EXPECT_EQ(s.texAttrs[i].mode, want[i].mode);
  }
  EXPECT_EQ(s.texAttrs[2].value, std::nextafter(0.0f, 1.0f));
  const Material& hull = r.group(1);
  // A layer whose image is not in the file keeps its place in the material with index -1, so the
  // layers after it do not move up.
  const int attrIndex[] = {1, 2, 3, 4, -1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(hull.texData[i].attrIndex, attrIndex[i]) << "layer " << i;
  EXPECT_EQ(r.group(0).texData[0].attrIndex, 0);
  EXPECT_NE(r.console.find("filtKmbParser: got a total of 5 texattrs!!\n"), std::string::npos);
  EXPECT_NE(r.console.find("kmbModelData: got a total of 5 textures ....\n"), std::string::npos);
}

TEST(KmbTexAttrs, WrapBytesGiveTheirOwnFlags) {
  struct Case {
    uint8_t s, t;
    uint16_t flags;
  };
  // wrapS gives the low byte and wrapT the high byte, with code 0 stored as 1, 1 as 0, 2 as 2 and
  // 3 as 0. So {0, 2} becomes 0x01 plus 0x0200, which is 0x0201.
  const Case cases[] = {{0, 0, 0x0101}, {1, 1, 0}, {2, 2, 0x0202}, {0, 2, 0x0201}, {2, 1, 0x0002}, {3, 0, 0x0100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.s) << "," << int(c.t));
    kmb::Material m = material("joint0", "mat0");
    kmb::Layer l = layer("stone");
    l.wrapS = c.s;
    l.wrapT = c.t;
    m.layers = {l};
    Imported r = import(fileWith({m}, {picture("stone")}));
    ASSERT_EQ(r.shape().texAttrCount, 1);
    EXPECT_EQ(r.shape().texAttrs[0].wrapFlags, c.flags);
    EXPECT_EQ(r.group(0).texData[0].wrapS, c.s);
    EXPECT_EQ(r.group(0).texData[0].wrapT, c.t);
  }
}

// Spreads the seed so that a byte copied to the wrong place shows. Colour bytes start at seed + 10
// and alpha bytes at seed + 20, so apart from the fixed channel, seeds 0 and 40 give values from 0
// to 28 and from 40 to 68, which do not meet.
kmb::Stage stage(uint8_t seed) {
  kmb::Stage s;
  s.channel = 5;
  s.texMap = seed;
  s.texCoord = static_cast<uint8_t>(seed + 1);
  s.byte3 = static_cast<uint8_t>(seed + 2);
  s.byte4 = static_cast<uint8_t>(seed + 3);
  for (int i = 0; i < 9; ++i) {
    s.colour.bytes[i] = static_cast<uint8_t>(seed + 10 + i);
    s.alpha.bytes[i] = static_cast<uint8_t>(seed + 20 + i);
  }
  return s;
}

TEST(KmbTev, StageEntriesAreThirtyBytesInGroupOrder) {
  kmb::Material m = material("joint0", "mat0");
  m.stageCount = 2;
  m.stages[0] = stage(0);
  m.stages[1] = stage(40);
  m.registers[1].colour = {-5, 300, 7, 1023};
  m.konst[2] = {1, 2, 3, 4};
  Imported r = import(fileWith({m}));
  const Material& placed = r.group(0);
  ASSERT_EQ(r.shape().tevGroupCount, 1);
  ASSERT_EQ(placed.tevInfo, &r.shape().tevGroups[0]);
  const RZNTevInfo& t = *placed.tevInfo;
  ASSERT_EQ(t.stageCount, 2);
  // Byte 0 is the stage number, followed by coordinate, map, channel, byte3 and byte4. The colour
  // bytes fill 6 to 14 and the alpha bytes 18 to 26, each set padded with three zeros: 6 + 9 + 3 +
  // 9 + 3 = 30.
  const uint8_t want1[kTevStageBytes] = {1, 41, 40, 5,  42, 43, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                                         0, 0,  0,  60, 61, 62, 63, 64, 65, 66, 67, 68, 0,  0,  0};
  for (int b = 0; b < kTevStageBytes; ++b) EXPECT_EQ(t.stages[1].bytes[b], want1[b]) << "byte " << b;
  EXPECT_EQ(t.stages[0].bytes[0], 0);
  EXPECT_EQ(t.registers[1].colour, (ShortColour{-5, 300, 7, 1023}));
  EXPECT_EQ(t.konst[2], (Colour{1, 2, 3, 4}));
}

// The file holds 16 stages per material whatever the count says. A smaller count limits how many
// are used, and 20 or 255 is cut to 16. A reader that stopped after the used ones would take the
// pe settings from the wrong bytes.
TEST(KmbTev, SixteenStagesAreReadWhateverTheCount) {
  struct Case {
    uint8_t stageCount;
    int used;
  };
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{16, 16}, Case{20, 16}, Case{255, 16}}) {
    SCOPED_TRACE(int(c.stageCount));
    kmb::Material m = material("joint0", "mat0");
    m.stageCount = c.stageCount;
    for (int i = 0; i < 16; ++i) m.stages[static_cast<size_t>(i)] = stage(static_cast<uint8_t>(i));
    m.peMode = 1;  // read after the stages: shows the stream stayed in step
    m.peKind = 1;
    Imported r = import(fileWith({m}));
    EXPECT_EQ(occurrences(r.console, "GXSetTevOrder("), c.used);
    EXPECT_EQ(r.group(0).tevInfo->stageCount, c.used);
    EXPECT_EQ(r.group(0).flags, 0x201u);
    EXPECT_NE(r.console.find("kmbMaterial: pe\n"), std::string::npos);
  }
}

TEST(KmbTev, StagePrintsNameEveryField) {
  kmb::Material m = material("joint0", "mat0");
  m.stageCount = 1;
  kmb::Stage& s = m.stages[0];
  s.channel = 4;
  s.texCoord = 0xFF;
  s.texMap = 3;
  // The nine bytes are four inputs, then operation, bias, scale, clamp and output register. In the
  // alpha set below, 16, 3, 4 and the final 4 have no name for their field and must print as
  // INVALID.
  s.colour.bytes = {8, 15, 14, 18, 9, 1, 3, 1, 2};
  s.alpha.bytes = {4, 7, 6, 0, 16, 3, 4, 0, 4};
  Imported r = import(fileWith({m}));
  EXPECT_NE(
      r.console.find(
          "kmbMaterial:         : GXSetTevOrder(GX_TEVSTAGE0, NONE, GX_TEXMAP3, GX_COLOR0A0)\n"
          "kmbMaterial:         : GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_TEXC, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXBBB)\n"
          "kmbMaterial:         : GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_COMP_R8_EQ, GX_TB_ADDHALF, GX_CS_DIVIDE_2, 1, "
          "GX_TEVREG1)\n"
          "kmbMaterial:         : GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_TEXA, GX_CA_ZERO, GX_CA_KONST, GX_CA_APREV)\n"
          "kmbMaterial:         : GXSetTevAlphaOp(GX_TEVSTAGE0, INVALID, INVALID, INVALID, 0, INVALID)\n"
          "kmbMaterial:         :\n"),
      std::string::npos)
      << r.console;
}

TEST(KmbTev, EqualSettingsShareOneGroup) {
  kmb::Material a = material("joint0", "mat0");
  a.stages[0] = stage(1);
  kmb::Material b = material("joint1", "hull");
  b.stages[0] = stage(1);
  b.stages[5] = stage(9);  // beyond stageCount: not compared
  kmb::Material c = material("joint0", "glow");
  c.stages[0] = stage(2);
  kmb::Material d = material("joint0", "mat0");
  d.stages[0] = stage(1);
  // One key in one register's track is enough to make d differ from a, so it gets group 2 instead
  // of sharing group 0. It has the same joint and name as a, yet still adds its own entry to the
  // material table.
  d.registers[2].colourTrack.keys.push_back(kmb::Key{4, {1, 2, 3}});
  Imported r = import(fileWith({a, b, c, d}));
  ASSERT_EQ(r.shape().materialCount, 4);
  const Material* m = r.shape().materials;
  EXPECT_EQ(m[0].tevIndex, 0);
  EXPECT_EQ(m[1].tevIndex, 0);
  EXPECT_EQ(m[2].tevIndex, 1);
  EXPECT_EQ(m[3].tevIndex, 2);
  EXPECT_EQ(m[1].tevInfo, &r.shape().tevGroups[0]);
  EXPECT_EQ(r.shape().tevGroupCount, 3);
  EXPECT_EQ(occurrences(r.console, "kmbMaterial: Using already existing tevgroup!\n"), 1);
}

TEST(KmbPe, KindRulesAndPackedWords) {
  struct Case {
    uint8_t mode, kind, kindA, kindB;
    uint32_t flags;
    uint32_t peSelect;
  };
  // With mode 0 the flags follow settingB.kind: 0 gives 0x101, 1 gives 0x401 and 3 gives 0x301,
  // and peSelect is 1. With the other modes they follow the material's own kind: 0, 1, 2 and 3
  // give 0x101, 0x201, 0x401 and 0x901. settingA.kind is 9 throughout and must change nothing.
  const Case cases[] = {
      {0, 0, 9, 0, 0x101, 1}, {0, 0, 9, 1, 0x401, 1}, {0, 0, 9, 3, 0x301, 1}, {1, 0, 9, 0, 0x101, 0},
      {1, 1, 9, 0, 0x201, 0}, {2, 2, 9, 0, 0x401, 0}, {1, 3, 9, 0, 0x901, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " kind " << int(c.kind) << " B " << int(c.kindB));
    kmb::Material m = material("joint0", "mat0");
    m.peMode = c.mode;
    m.peKind = c.kind;
    m.settingA.kind = c.kindA;
    m.settingB.kind = c.kindB;
    m.settingB.test = {1, 2, 3, 4, 5};
    m.settingB.depth = {1, 7, 1, 0};
    m.settingB.blend = {1, 2, 3, 4};
    Imported r = import(fileWith({m}));
    const Material& placed = r.group(0);
    EXPECT_EQ(placed.flags, c.flags);
    EXPECT_EQ(placed.peSelect, c.peSelect);
    // The five test values sit in 4-bit places, the first at the bottom, with a gap of eight bits
    // after the second: 1 and 2 make 0x21, then 3, 4 and 5 make 0x0543 in the upper half. The
    // blend word has no gap, so 1, 2, 3, 4 reads 0x4321. In the depth word the 7 starts at bit 8.
    EXPECT_EQ(placed.peTest, 0x05430021u);
    EXPECT_EQ(placed.peDepth, 0x701u);
    EXPECT_EQ(placed.peBlend, 0x4321u);
    EXPECT_EQ(occurrences(r.console, "GOT ZCOMP INFO compare 1, comptype 7, beforeTX 1, update 0\n"),
              c.mode == 0 ? 1 : 0);
  }
}

TEST(KmbFlags, HiddenMaterialAndUpdateBit) {
  kmb::Material m = material("joint0", "mat0");
  m.visible = 0;
  m.settingB.depth = {0, 0, 0, 1};
  Imported r = import(fileWith({m}));
  // This is 0x101, as for a visible material of kind 0, plus 0x10000 for being hidden. The depth
  // word below is 0x2 because the update setting is bit 1.
  EXPECT_EQ(r.group(0).flags, 0x10101u);
  EXPECT_EQ(r.group(0).peDepth, 0x2u);
  EXPECT_NE(r.console.find("kmbMaterial: hiding material !!!!"), std::string::npos);
  EXPECT_NE(r.console.find("kmbMaterial: MATFLAGS = 00010101\n"), std::string::npos);
}

TEST(KmbLighting, BytesGoToTheirBits) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> bytes;  // L number, value
    uint8_t poly1, poly2;
    uint32_t flags;
    const char* texts;
  };
  // L4 holds 3 and is shifted by 3 to 0x18, so both of its bits survive. The presence bits keep no
  // value: six nonzero bytes, four of them lighting bytes and two polygon flags, turn on six bits,
  // and 0x7E00 is bits 9 to 14.
  const Case cases[] = {
      {"light and alpha", {{1, 1}, {6, 1}}, 0, 0, 0x5, "LIGHT ON : ALPHA ON : specular off"},
      {"specular", {{11, 1}}, 0, 0, 0x2, "light off : alpha off : SPECULAR ON"},
      {"shifted bytes keep all bits",
       {{4, 3}, {9, 1}, {15, 1}},
       0,
       0,
       0x18 | 0x20 | 0x80,
       "light off : alpha off : specular off"},
      {"presence bits", {{3, 9}, {8, 1}, {14, 2}, {19, 1}}, 5, 1, 0x7E00, "light off : alpha off : specular off"},
      {"unused bytes", {{2, 0xFF}, {5, 1}, {21, 1}}, 0, 0, 0, "light off : alpha off : specular off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::Material m = material("joint0", "mat0");
    for (auto [n, v] : c.bytes) m.lighting[static_cast<size_t>(n - 1)] = v;
    m.polyFlag1 = c.poly1;
    m.polyFlag2 = c.poly2;
    Imported r = import(fileWith({m}));
    EXPECT_EQ(r.group(0).lightFlags, c.flags);
    char line[128];
    std::snprintf(line, sizeof line, " LIGHTING = (%08x) %s : ", c.flags, c.texts);
    EXPECT_NE(r.console.find(line), std::string::npos) << r.console;
    // The text " LIGHTING = (" is 13 characters long, so position 13 is where the eight hex digits
    // start.
    EXPECT_NE(r.console.find("copying material with lightflags = " + std::string(line + 13, 8)), std::string::npos);
  }
}

TEST(KmbCulling, CodesReplaceTheTwoLowBitsOfEveryDisplayList) {
  struct Case {
    uint8_t cullMode;
    uint32_t first, second;  // the lists start as 0xF0 and 0xF3
  };
  // Codes 0, 1 and 2 clear the two low bits and put in 2, 1 and 0, so lists that start as 0xF0 and
  // 0xF3 end up equal. Code 3 sets the whole word, and with 4 and 255 the lists keep their bits.
  const Case cases[] = {{0, 0xF2, 0xF2}, {1, 0xF1, 0xF1},  {2, 0xF0, 0xF0}, {3, 0xFFFFFFFF, 0xFFFFFFFF},
                        {4, 0xF0, 0xF3}, {255, 0xF0, 0xF3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.cullMode));
    kmb::Material m = material("joint0", "mat0");
    m.cullMode = c.cullMode;
    Imported r = import(fileWith({m}));
    const Packet& p = r.shape().joints[0].groups->mesh->packets[0];
    EXPECT_EQ(p.displayLists[0].flags, c.first);
    EXPECT_EQ(p.displayLists[1].flags, c.second);
    EXPECT_EQ(r.shape().joints[0].groups->next->mesh->packets[0].displayLists[0].flags, 0u) << "second group untouched";
  }
}

TEST(KmbAnimation, FrameCountsKeysAndSpeeds) {
  struct Case {
    const char* what;
    uint8_t animated;
    int16_t stored;
    int frames;
  };
  // The count is the stored number plus one: 29 gives 30 and -1 gives 0. A material, layer or
  // register that is not animated gets 0 frames, while its keys and speed are still handed over.
  const Case cases[] = {{"animated", 1, 29, 30}, {"static zeroes frames", 0, 29, 0}, {"stored -1", 1, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kmb::Material m = material("joint0", "mat0");
    m.animated = c.animated;
    m.anim.speed = 0.25f;
    m.colourTrack.storedFrames = c.stored;
    m.colourTrack.keys = {kmb::Key{-1, {10, 20, 30}, 0.5f, -0.5f}, kmb::Key{7, {40, 50, 60}}};
    m.alphaTrack.keys = {kmb::Key{3, {99}}};
    kmb::Layer l = layer("stone");
    l.animated = c.animated;
    l.anim.speed = 2;
    // The scale track gets a frame count but no keys, so the layer's frames cannot come from
    // counting keys, and the empty track must give a null pointer.
    l.scale.storedFrames = c.stored;
    l.rotation.keys = {kmb::Key{5, {1.5f, 2.5f, 3.5f}}};
    l.translation.keys = {kmb::Key{-1, {4, 5, 6}}, kmb::Key{2, {7, 8, 9}}};
    m.layers = {l};
    m.registers[0].animated = c.animated;
    m.registers[0].anim.speed = 3;
    m.registers[0].colourTrack.storedFrames = c.stored;
    m.registers[0].colourTrack.keys = {kmb::Key{-1, {-300, 1023, 5}}};
    Imported r = import(fileWith({m}, {picture("stone")}));
    const Material& placed = r.group(0);
    EXPECT_EQ(placed.colourFrames, c.frames);
    EXPECT_EQ(placed.colourSpeed, 0.25f);
    ASSERT_EQ(placed.colourKeyCount, 2);
    EXPECT_EQ(placed.colourKeys[0].frame, -1);
    EXPECT_EQ(placed.colourKeys[0].channel[2].value, 30);
    EXPECT_EQ(placed.colourKeys[0].channel[0].inSlope, 0.5f);
    EXPECT_EQ(placed.colourKeys[0].channel[0].outSlope, -0.5f);
    EXPECT_EQ(placed.colourKeys[1].channel[1].value, 50);
    ASSERT_EQ(placed.alphaKeyCount, 1);
    EXPECT_EQ(placed.alphaKeys[0].channel[0].value, 99);

    const RZNTextureData& d = placed.texData[0];
    EXPECT_EQ(d.frames, c.frames);
    EXPECT_EQ(d.speed, 2.0f);
    EXPECT_EQ(d.scaleKeyCount, 0);
    EXPECT_EQ(d.scaleKeys, nullptr);
    ASSERT_EQ(d.rotationKeyCount, 1);
    EXPECT_EQ(d.rotationKeys[0].channel[1].value, 2.5f);
    ASSERT_EQ(d.translationKeyCount, 2);
    EXPECT_EQ(d.translationKeys[0].frame, -1);
    EXPECT_EQ(d.translationKeys[1].channel[2].value, 9.0f);

    const RZNTevRegister& reg = placed.tevInfo->registers[0];
    EXPECT_EQ(reg.frames, c.frames);
    EXPECT_EQ(reg.speed, 3.0f);
    ASSERT_EQ(reg.colourKeyCount, 1);
    EXPECT_EQ(reg.colourKeys[0].frame, -1);
    EXPECT_EQ(reg.colourKeys[0].channel[0].value, -300);
    EXPECT_EQ(reg.colourKeys[0].channel[1].value, 1023);
  }
}

TEST(KmbAnimation, PrintsPlaySettings) {
  kmb::Material m = material("joint0", "mat0");
  // The third value, 1.5, prints before the slash and the second, 40, after it; the speed comes
  // last and is printed with six decimals.
  m.anim = kmb::Anim{2, 40, 1.5f, 0.5f};
  Imported r = import(fileWith({m}));
  EXPECT_NE(r.console.find("kmbAnimFrame: !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!! playMode = 2 : [1.5 / 40] "
                           "frames at speed 0.500000\n"),
            std::string::npos);
}

}  // namespace
