// A material chunk of a model: everything the file says about one material, read in file
// order, then placed into the shape in place of the material of the same name.
#pragma once

#include <cstdint>

#include "hostkit/shape.h"
#include "meshgate/kmbanimframe.h"
#include "meshgate/kmbinput.h"
#include "meshgate/kmbpicdata.h"

class PolygonBlock {
 public:
  ChunkTag tag;
  uint8_t polyFlag1 = 0;
  uint8_t polyFlag2 = 0;
  Colour colour;
  uint8_t animated = 0;
  AnimFrameInfo anim;
  RgbKeyTrackU8 colourTrack;
  KeyTrackU8 alphaTrack;
};

constexpr int kLightingBytes = 21;

// The bytes L1 to L21 of the file, numbered from 1 like the file's own description.
class LightingBlock {
 public:
  ChunkTag tag;
  uint8_t bytes[kLightingBytes] = {};
  uint8_t L(int n) const { return bytes[n - 1]; }
};

class TextureLayer {
 public:
  ChunkTag tag;
  uint8_t layerType = 0;
  TextureHeader header;
  uint8_t wrapS = 0;
  uint8_t wrapT = 0;
  uint8_t attrMode = 0;
  float attrValue = 0;
  uint8_t mapping = 0;
  uint8_t source = 0;
  uint8_t bumpType = 0;
  uint8_t animated = 0;
  float srt[7] = {};
  AnimFrameInfo anim;
  KeyTrackF32 scaleTrack;
  KeyTrackF32 rotationTrack;
  KeyTrackF32 translationTrack;
  int attrIndex = -1;  // -1: the layer's image is not in the shape
  uint8_t matrixSlot = 0xFF;
};

enum : uint8_t { kLayerPlain = 0, kLayerBump = 1, kLayerOther = 2 };

class TextureInfoBlock {
 public:
  ChunkTag tag;
  Vector3f vector;
  int layerCount = 0;
  TextureLayer* layers = nullptr;
  int plainCount = 0, bumpCount = 0, thirdCount = 0, envCount = 0;
  int texGenCount = 0;
  TexGen* texGens = nullptr;
};

class TevCombiner {
 public:
  uint8_t a = 0, b = 0, c = 0, d = 0, op = 0, bias = 0, scale = 0, clamp = 0, out = 0;
  static constexpr int kBytes = 9;
};

class TevStage {
 public:
  uint8_t channel = 0;
  uint8_t texMap = 0;
  uint8_t texCoord = 0;
  uint8_t stageByte3 = 0;
  uint8_t stageByte4 = 0;
  TevCombiner colourCombiner;
  TevCombiner alphaCombiner;
};

class TevRegisterRecord {
 public:
  ChunkTag tag;
  ShortColour colour;
  uint8_t animated = 0;
  AnimFrameInfo anim;
  RgbKeyTrackS10 colourTrack;
  KeyTrackS10 alphaTrack;
};

class KonstColourRecord {
 public:
  ChunkTag tag;
  Colour colour;
  uint8_t animated = 0;
  AnimFrameInfo anim;
  KeyTrackU8 tracks[4];
};

class TevBlock {
 public:
  ChunkTag tag;
  TevRegisterRecord registers[RZNTevInfo::kRegisters];
  KonstColourRecord konst[RZNTevInfo::kKonstColours];
  ChunkTag stageTag;
  int stageCount = 0;  // as the file says; at most 16 are used
  TevStage stages[RZNTevInfo::kMaxStages];
  int usedStages() const { return stageCount < RZNTevInfo::kMaxStages ? stageCount : RZNTevInfo::kMaxStages; }
};

class PeSetting {
 public:
  uint8_t kind = 0;
  uint8_t testValues[5] = {};
  uint8_t depthValues[4] = {};  // compare, comptype, beforeTX, update
  uint8_t blendValues[4] = {};
};

class PeBlock {
 public:
  ChunkTag tag;
  uint8_t mode = 0;
  uint8_t kind = 0;
  PeSetting settingA;
  PeSetting settingB;
  uint8_t renderKind() const { return mode == 0 ? settingB.kind : settingA.kind; }
};

constexpr int kNameBytes = 64;

class KmbMaterialRecord {
 public:
  // Set by the model before the chunk is read.
  BaseShape* shape = nullptr;
  float shininess = 0;
  int index = 0;
  int tevCapacity = 0;

  ChunkTag tag;
  int size = 0;
  char jointName[kNameBytes + 1] = {};
  char materialName[kNameBytes + 1] = {};  // the new material's name points here
  uint8_t visible = 0;
  ChunkTag cullingTag;
  uint8_t cullMode = 0;
  PolygonBlock polygon;
  LightingBlock lighting;
  TextureInfoBlock textures;
  TevBlock* tev = nullptr;
  PeBlock pe;
  Material* result = nullptr;

  // Smallest number of bytes a material chunk can take in a file.
  static constexpr int kMinFileBytes = 4 + 4 + 2 * kNameBytes + 1;

  // Reads the chunk, places the material and skips what is left of the chunk.
  void read(KmbInput& in);

 private:
  void readBlocks(KmbInput& in);
  void readTextureLayer(KmbInput& in, TextureLayer& layer);
  void readTextureInfo(KmbInput& in);
  void assignGenerators();
  void assignGenerator(int coord, TextureLayer& layer, int slot);
  void shareTexAttr(TextureLayer& layer);
  void readTev(KmbInput& in);
  void readTevStage(KmbInput& in, int n);
  void readPe(KmbInput& in);
  void skipRest(KmbInput& in, int start);

 public:
  // Placement, in kmbplace.cpp.
  void place();
  void convert(Mesh* mesh, Material& m);

 private:
  bool placeInGroups(const Joint& joint);
  bool placeInLightGroups(int jointIndex);
  void convertFlags(Material& m);
  void convertCulling(Mesh& mesh);
  void convertLighting(Material& m);
  void convertPe(Material& m);
  void convertTextures(Material& m);
  void convertTev(Material& m);
};
