/*
 * Turns one material chunk into a filled KmbMaterialRecord and calls place once its blocks have
 * read without failure. Control runs from read through readBlocks, which follows the order of the
 * file, so even a value nobody keeps has to be read. The input's failed state is shared by these
 * steps and is tested before work that allocates or reaches into the shape. Texture layers are
 * read first and get their generators afterwards, because the numbering needs the totals per layer
 * type. skipRest finally brings the input to the end that the chunk's size announces.
 */
#include "meshgate/kmbmaterial.h"

#include <cstdio>
#include <cstring>

#include "frame/unit.h"
#include "meshgate/kmbheader.h"
#include "meshgate/kmbnames.h"

KIT_UNIT("kmbMaterial", "meshgate/kmbMaterial", 17);

namespace {

constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kIdentityMatrix = 10;
constexpr uint8_t kSourceNormal = 1;
constexpr uint8_t kSourceTexCoord0 = 12;
constexpr uint8_t kMappingProjection = 1;
constexpr uint8_t kMappingEnvironment = 2;

// Call this after the track's read: the track's data stands in the file whether or not the
// animated byte is set, so a still track is read like the others and only then loses its frame
// count.
template <class Track>
void freeze(Track& track, uint8_t animated) {
  if (!animated) track.frameCount = 0;
}

void readCombiner(KmbInput& in, TevCombiner& c) {
  // The list order is the file order of the nine bytes, so it must not be rearranged.
  for (uint8_t* byte : {&c.a, &c.b, &c.c, &c.d, &c.op, &c.bias, &c.scale, &c.clamp, &c.out}) *byte = in.byte();
}

void readPeSetting(KmbInput& in, PeSetting& s) {
  s.kind = in.byte();
  for (uint8_t& v : s.testValues) v = in.byte();
  for (uint8_t& v : s.depthValues) v = in.byte();
  for (uint8_t& v : s.blendValues) v = in.byte();
}

// The comparison is exact, so a value only close to 1 or 0 still counts as a transform.
bool isIdentity(const float* srt) {
  return srt[0] == 1.0f && srt[1] == 1.0f && srt[2] == 0.0f && srt[3] == 0.0f && srt[4] == 0.0f;
}

// Codes other than 0 and 2 set no flag for their axis. For example, wrapS 0 with wrapT 2 gives
// kWrapRepeatS | kWrapMirrorT.
uint16_t wrapFlagsOf(const TextureLayer& layer) {
  uint16_t flags = 0;
  if (layer.wrapS == 0) flags |= kWrapRepeatS;
  if (layer.wrapS == 2) flags |= kWrapMirrorS;
  if (layer.wrapT == 0) flags |= kWrapRepeatT;
  if (layer.wrapT == 2) flags |= kWrapMirrorT;
  return flags;
}

// The first image wins when names repeat, and an image without a name is compared as an empty
// string.
TexImg* findImage(BaseShape* shape, const char* name) {
  for (int i = 0; i < shape->texImgCount; ++i) {
    const char* imageName = shape->texImgs[i].name;
    if (std::strcmp(imageName ? imageName : "", name) == 0) return &shape->texImgs[i];
  }
  return nullptr;
}

// The layer that the k-th generator of a type comes from, whatever order the file keeps.
TextureLayer* nthLayerOfType(TextureInfoBlock& block, uint8_t type, int k) {
  // The type test comes first, so k drops only on a matching layer. For types plain, bump, plain
  // and k = 1, the first plain layer lowers k to 0 and index 2 is returned. Callers dereference
  // the result unchecked, so k must stay below the count of that type.
  for (int i = 0; i < block.layerCount; ++i)
    if (block.layers[i].layerType == type && k-- == 0) return &block.layers[i];
  return nullptr;
}

void printTevStage(const TevStage& stage, int n) {
  char name[24], coord[24], map[24];
  std::snprintf(name, sizeof name, "GX_TEVSTAGE%d", n);
  if (stage.texCoord == kNone) std::snprintf(coord, sizeof coord, "NONE");
  else std::snprintf(coord, sizeof coord, "GX_TEXCOORD%d", stage.texCoord);
  if (stage.texMap == kNone) std::snprintf(map, sizeof map, "NONE");
  else std::snprintf(map, sizeof map, "GX_TEXMAP%d", stage.texMap);
  const char* channel = stage.channel == 4 ? "GX_COLOR0A0" : stage.channel == 5 ? "GX_COLOR1A1" : "GX_COLOR_NULL";
  unitPrint("        : GXSetTevOrder(%s, %s, %s, %s)\n", name, coord, map, channel);

  const TevCombiner& c = stage.colourCombiner;
  unitPrint("        : %s(%s, %s, %s, %s, %s)\n", "GXSetTevColorIn", name, nameIn(tevColourArgNames, c.a),
            nameIn(tevColourArgNames, c.b), nameIn(tevColourArgNames, c.c), nameIn(tevColourArgNames, c.d));
  unitPrint("        : %s(%s, %s, %s, %s, %d, %s)\n", "GXSetTevColorOp", name, nameIn(tevOpNames, c.op),
            nameIn(tevBiasNames, c.bias), nameIn(tevScaleNames, c.scale), c.clamp, nameIn(tevRegNames, c.out));
  const TevCombiner& a = stage.alphaCombiner;
  unitPrint("        : %s(%s, %s, %s, %s, %s)\n", "GXSetTevAlphaIn", name, nameIn(tevAlphaArgNames, a.a),
            nameIn(tevAlphaArgNames, a.b), nameIn(tevAlphaArgNames, a.c), nameIn(tevAlphaArgNames, a.d));
  unitPrint("        : %s(%s, %s, %s, %s, %d, %s)\n", "GXSetTevAlphaOp", name, nameIn(tevOpNames, a.op),
            nameIn(tevBiasNames, a.bias), nameIn(tevScaleNames, a.scale), a.clamp, nameIn(tevRegNames, a.out));
  unitPrint("        :\n");
}

}  // namespace

void KmbMaterialRecord::read(KmbInput& in) {
  tag.read(in);
  size = in.integer();
  // Taken after the tag and size fields, so size is measured from the joint name onwards.
  int start = in.position();
  in.text(jointName, kNameBytes);
  in.text(materialName, kNameBytes);
  if (!in.ok()) return;
  unitPrint("*-------------- Material : '%s' - joint (%s) : shininess = %f\n", materialName, jointName,
            static_cast<double>(shininess));
  readBlocks(in);
  // A record cut short must not reach place, since its remaining fields would hold zeros or
  // defaults instead of file data.
  if (!in.ok()) return;
  place();
  skipRest(in, start);
}

void KmbMaterialRecord::readBlocks(KmbInput& in) {
  visible = in.byte();

  unitPrint("culling\n");
  cullingTag.read(in);
  cullMode = in.byte();

  unitPrint("polygol\n");
  PolygonBlock& p = polygon;
  p.tag.read(in);
  p.polyFlag1 = in.byte();
  p.polyFlag2 = in.byte();
  in.colour(p.colour);
  p.animated = in.byte();
  // The value is dropped, but the read keeps the following fields in step with the file.
  in.byte();
  p.anim.read(in);
  p.colourTrack.read(in, TrackLayout::RgbU8);
  p.alphaTrack.read(in, TrackLayout::U8);
  freeze(p.colourTrack, p.animated);
  freeze(p.alphaTrack, p.animated);
  if (!in.ok()) return;

  unitPrint("lighting\n");
  lighting.tag.read(in);
  for (uint8_t& byte : lighting.bytes) byte = in.byte();
  if (!in.ok()) return;

  unitPrint("textureinfo\n");
  readTextureInfo(in);
  if (!in.ok()) return;

  unitPrint("tevinfo\n");
  readTev(in);
  if (!in.ok()) return;

  unitPrint("fog\n");
  ChunkTag fogTag;
  fogTag.read(in);
  // The fog record is present only after a byte of 1; with another value the dither tag follows at
  // once.
  if (in.byte() == 1) readFogRecord(in);

  unitPrint("dither\n");
  ChunkTag ditherTag;
  ditherTag.read(in);
  in.byte();

  unitPrint("pe\n");
  readPe(in);
}

void KmbMaterialRecord::readTextureLayer(KmbInput& in, TextureLayer& layer) {
  layer.tag.read(in);
  layer.layerType = in.byte();
  layer.header.read(in);
  layer.wrapS = in.byte();
  layer.wrapT = in.byte();
  in.byte();
  in.byte();
  layer.attrMode = in.byte();
  layer.attrValue = in.real();
  layer.mapping = in.byte();
  layer.source = in.byte();
  layer.bumpType = in.byte();
  // The mapping record is optional and sits in the middle of the layer, so it must be consumed
  // here, before the animated byte.
  if (layer.mapping == kMappingProjection) readMappingRecord(in);
  layer.animated = in.byte();
  in.byte();
  in.byte();
  for (float& value : layer.srt) value = in.real();
  layer.anim.read(in);
  layer.scaleTrack.read(in, TrackLayout::F32Scale);
  layer.rotationTrack.read(in, TrackLayout::F32Rotation);
  layer.translationTrack.read(in, TrackLayout::F32Translation);
  freeze(layer.scaleTrack, layer.animated);
  freeze(layer.rotationTrack, layer.animated);
  freeze(layer.translationTrack, layer.animated);
  // After a failed read the layer holds zeros in part, and sharing it would leave a bogus
  // attribute in the shape.
  if (in.ok()) shareTexAttr(layer);
}

// Looks for an attribute with the same image, wrap flags, mode and value, and adds one only if
// there is none, so equal layers share an index, also across materials of the shape. If the image
// is not found, attrIndex stays -1.
void KmbMaterialRecord::shareTexAttr(TextureLayer& layer) {
  TexImg* image = findImage(shape, layer.header.name);
  if (!image) return;
  uint16_t flags = wrapFlagsOf(layer);
  TexAttr* root = shape->texAttrRoot;
  for (CoreNode* node = root->Child(); node; node = node->Next()) {
    auto* attr = static_cast<TexAttr*>(node);
    if (attr->imageIndex == image->index && attr->wrapFlags == flags && attr->mode == layer.attrMode &&
        attr->value == layer.attrValue) {
      layer.attrIndex = attr->index;
      return;
    }
  }
  // The count is taken before the add, so it is the new node's place in the list: with three
  // attributes present, the new one gets index 3.
  layer.attrIndex = root->getChildCount();
  auto* attr = new TexAttr;
  attr->index = layer.attrIndex;
  attr->wrapFlags |= flags;
  attr->mode = layer.attrMode;
  attr->value = layer.attrValue;
  attr->image = image;
  attr->imageIndex = image->index;
  root->add(attr);
}

void KmbMaterialRecord::readTextureInfo(KmbInput& in) {
  TextureInfoBlock& t = textures;
  t.tag.read(in);
  in.vector(t.vector);
  uint8_t unused[8];
  in.raw(unused, 8);
  // The count comes from a single byte, so the array below is bounded at 255 layers without a call
  // to fits.
  t.layerCount = in.byte();
  if (!in.ok()) return;
  t.layers = t.layerCount ? new TextureLayer[t.layerCount] : nullptr;
  for (int i = 0; i < t.layerCount && in.ok(); ++i) readTextureLayer(in, t.layers[i]);
  if (!in.ok()) return;

  // The totals are added onto the zeros of a fresh block, so a record can be read only once.
  for (int i = 0; i < t.layerCount; ++i) {
    const TextureLayer& layer = t.layers[i];
    t.plainCount += layer.layerType == kLayerPlain;
    t.bumpCount += layer.layerType == kLayerBump;
    t.thirdCount += layer.layerType == kLayerOther;
    t.envCount += layer.mapping == kMappingEnvironment;
  }
  // A bump layer needs two generators, the others one: two plain, one bump and one other layer
  // give 2 + 2 * 1 + 1 = 5.
  t.texGenCount = t.plainCount + 2 * t.bumpCount + t.thirdCount;
  t.texGens = t.texGenCount ? new TexGen[t.texGenCount] : nullptr;
  if (t.layerCount == 0) return;
  unitPrint("    : GXSetNumTexGens(%d)\n", t.texGenCount);
  assignGenerators();
}

// Numbers the plain layers first and the bump layers after them, whatever their order in the file.
// With two plain layers and one bump layer, the plain ones get coordinates 0 and 1, and the bump
// layer gets 2 and 3.
void KmbMaterialRecord::assignGenerators() {
  TextureInfoBlock& t = textures;
  int coord = 0;
  int slot = 0;
  for (int k = 0; k < t.plainCount; ++k) {
    TextureLayer& layer = *nthLayerOfType(t, kLayerPlain, k);
    assignGenerator(coord, layer, slot);
    // The slot moves on only when the layer took a matrix, so identity layers leave no gaps: if
    // the first layer is identity and the second is scaled, the second gets slot 0.
    if (layer.matrixSlot != kNone) ++slot;
    coord += 1;
  }
  for (int k = 0; k < t.bumpCount; ++k) {
    TextureLayer& layer = *nthLayerOfType(t, kLayerBump, k);
    assignGenerator(coord, layer, slot);
    TexGen& second = t.texGens[coord + 1];
    second.coord = static_cast<uint8_t>(coord + 1);
    second.type = layer.bumpType;
    // The second generator takes the output of the first as its source: for coord 2 this is 12 + 2
    // = 14, printed as GX_TG_TEXCOORD2.
    second.source = static_cast<uint8_t>(kSourceTexCoord0 + coord);
    second.matrix = kIdentityMatrix;
    unitPrint("        : GXSetTexCoordGen(GX_TEXCOORD%d, %s, %s, %s)\n", coord + 1,
              nameIn(texGenTypeNames, layer.bumpType), nameIn(texGenSrcNames, kSourceTexCoord0 + coord), "GX_IDENTITY");
    if (layer.matrixSlot != kNone) ++slot;
    coord += 2;
  }
}

void KmbMaterialRecord::assignGenerator(int coord, TextureLayer& layer, int slot) {
  uint8_t matrix = static_cast<uint8_t>(slot);
  // An animated layer gets a matrix even when its stored values are the identity; only a still one
  // can do without.
  if (!layer.animated && isIdentity(layer.srt)) matrix = kIdentityMatrix;
  // The generator stores 10 for identity while the layer stores 0xFF, and assignGenerators relies
  // on the latter to decide whether the slot was used.
  layer.matrixSlot = matrix == kIdentityMatrix ? kNone : matrix;
  uint8_t source = layer.mapping == kMappingEnvironment ? kSourceNormal : layer.source;
  TexGen& gen = textures.texGens[coord];
  gen.coord = static_cast<uint8_t>(coord);
  gen.type = 1;
  gen.source = source;
  gen.matrix = matrix;
  unitPrint("        : GXSetTexCoordGen(GX_TEXCOORD%d, %s, %s, %s)\n", coord, "GX_TG_MTX2x4",
            nameIn(texGenSrcNames, source), nameIn(texMtxNames, matrix));
}

void KmbMaterialRecord::readTev(KmbInput& in) {
  tev = new TevBlock;
  TevBlock& t = *tev;
  t.tag.read(in);
  // Four colours stand before the registers in the file; they are read only to get past them.
  for (int i = 0; i < 4; ++i) {
    Colour unused;
    in.colour(unused);
  }
  for (TevRegisterRecord& r : t.registers) {
    r.tag.read(in);
    in.shortColour(r.colour);
    r.animated = in.byte();
    in.byte();
    r.anim.read(in);
    r.colourTrack.read(in, TrackLayout::RgbS10);
    r.alphaTrack.read(in, TrackLayout::S10);
    freeze(r.colourTrack, r.animated);
    freeze(r.alphaTrack, r.animated);
  }
  for (KonstColourRecord& k : t.konst) {
    k.tag.read(in);
    in.colour(k.colour);
    k.animated = in.byte();
    in.byte();
    k.anim.read(in);
    // One animated byte governs all four tracks of the colour.
    for (KeyTrackU8& track : k.tracks) {
      track.read(in, TrackLayout::U8);
      freeze(track, k.animated);
    }
  }
  t.stageTag.read(in);
  t.stageCount = in.byte();
  in.byte();
  // The loop runs to kMaxStages and not to stageCount, because the file holds a record for each
  // possible stage. Stopping early would make the following fog tag start inside the stage
  // records.
  for (int n = 0; n < RZNTevInfo::kMaxStages && in.ok(); ++n) readTevStage(in, n);
}

// Takes 25 bytes per stage: seven single bytes, two of them dropped, and two combiners of nine.
// With a stageCount of 3, stages 0 to 2 are printed and the rest are stored silently.
void KmbMaterialRecord::readTevStage(KmbInput& in, int n) {
  TevStage& s = tev->stages[n];
  s.channel = in.byte();
  s.texMap = in.byte();
  s.texCoord = in.byte();
  in.byte();
  in.byte();
  s.stageByte3 = in.byte();
  s.stageByte4 = in.byte();
  readCombiner(in, s.colourCombiner);
  readCombiner(in, s.alphaCombiner);
  if (in.ok() && n < tev->stageCount) printTevStage(s, n);
}

void KmbMaterialRecord::readPe(KmbInput& in) {
  PeBlock& p = pe;
  p.tag.read(in);
  p.mode = in.byte();
  p.kind = in.byte();
  readPeSetting(in, p.settingA);
  readPeSetting(in, p.settingB);
  if (!in.ok()) return;
  if (p.mode != 0) {
    static const uint8_t kinds[] = {1, 2, 4};
    // With a nonzero mode the kind selects settingA's kind: 0, 1 and 2 become 1, 2 and 4. A higher
    // kind leaves the value read from the file.
    if (p.kind < 3) p.settingA.kind = kinds[p.kind];
    return;
  }
  if (p.settingB.kind == 0) p.settingB.kind = 1;
  else if (p.settingB.kind == 1) p.settingB.kind = 4;
  const uint8_t* d = p.settingB.depthValues;
  unitPrint("!!!!!!!!!!!!! GOT ZCOMP INFO compare %d, comptype %d, beforeTX %d, update %d\n", d[0], d[1], d[2], d[3]);
}

// With size 500 and 480 bytes read, the last 20 are skipped; with 510 read, the overrun of 10 is
// only reported.
void KmbMaterialRecord::skipRest(KmbInput& in, int start) {
  int64_t rest = in.restOf(size, start);
  if (rest > 0) {
    unitPrint("skipping %lld bytes\n", static_cast<long long>(rest));
    in.skip(rest);
  } else if (rest < 0) {
    // The stream never goes back: the next chunk starts where this one ended.
    unitPrint("chunk ran %lld bytes past its size\n", static_cast<long long>(-rest));
  }
}
