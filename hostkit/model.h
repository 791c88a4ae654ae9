// The model classes a shape is made of: colours, animation keys, texture images and
// attributes, texture layers, TEV groups and materials. Plug-ins allocate and copy these
// records themselves, so they are plain data: no library containers, every field set by
// its default constructor (plug-in memory may come uncleared), and copies are whole.
#pragma once

#include <cstdint>

#include "hostkit/geometry.h"
#include "hostkit/node.h"

class Stream;
class RandomAccessStream;

// Four bytes R, G, B, A.
class Colour {
 public:
  uint8_t r = 0, g = 0, b = 0, a = 0;
  static constexpr int kFileBytes = 4;
  void read(Stream& stream);
  bool operator==(const Colour&) const = default;
};

// Four signed shorts R, G, B, A: TEV registers reach beyond 0..255.
class ShortColour {
 public:
  int16_t r = 0, g = 0, b = 0, a = 0;
  static constexpr int kFileBytes = 8;
  void read(RandomAccessStream& stream);
  bool operator==(const ShortColour&) const = default;
};

// One animation key's value with the slopes into and out of it.
class RZNKeyInfoU8 {
 public:
  uint8_t value = 0;
  float inSlope = 0, outSlope = 0;
  static constexpr int kFileBytes = 9;
  void read(Stream& stream);
  bool operator==(const RZNKeyInfoU8&) const = default;
};

class RZNKeyInfoS10 {
 public:
  int16_t value = 0;
  float inSlope = 0, outSlope = 0;
  static constexpr int kFileBytes = 10;
  void read(Stream& stream);
  bool operator==(const RZNKeyInfoS10&) const = default;
};

class RZNKeyInfoF32 {
 public:
  float value = 0;
  float inSlope = 0, outSlope = 0;
  static constexpr int kFileBytes = 12;
  void read(Stream& stream);
  bool operator==(const RZNKeyInfoF32&) const = default;
};

// A key at a frame number with one record per animated channel.
template <class Info, int Channels>
class RZNKeyFrame {
 public:
  int frame = 0;
  Info channel[Channels];
  static constexpr int kChannels = Channels;
  bool operator==(const RZNKeyFrame&) const = default;
};

using RZNRgbKeyU8 = RZNKeyFrame<RZNKeyInfoU8, 3>;
using RZNKeyU8 = RZNKeyFrame<RZNKeyInfoU8, 1>;
using RZNRgbKeyS10 = RZNKeyFrame<RZNKeyInfoS10, 3>;
using RZNKeyS10 = RZNKeyFrame<RZNKeyInfoS10, 1>;
using RZNXyzKeyF32 = RZNKeyFrame<RZNKeyInfoF32, 3>;

class TexImg {
 public:
  const char* name = nullptr;
  int index = 0;
  int format = 0;
  int width = 0;
  int height = 0;
  int mipmaps = 0;
  int byteCount = 0;
  const uint8_t* data = nullptr;

  // The host's code for a file's texture format; -1 for a format the host cannot show.
  int convFormat(int code);
};

// Wrap flags of a texture attribute.
constexpr uint16_t kWrapRepeatS = 0x0001;
constexpr uint16_t kWrapMirrorS = 0x0002;
constexpr uint16_t kWrapRepeatT = 0x0100;
constexpr uint16_t kWrapMirrorT = 0x0200;

// How a texture image is sampled. A list node: the shape collects them under a root.
class TexAttr : public CoreNode {
 public:
  int index = 0;
  uint16_t wrapFlags = 0;
  uint16_t mode = 0;
  float value = 0;
  TexImg* image = nullptr;
  int imageIndex = 0;
};

// A texture-coordinate generator: {coord, type, source, matrix}.
class TexGen {
 public:
  uint8_t coord = 0, type = 0, source = 0, matrix = 0;
};

// One texture layer of a material.
class RZNTextureData {
 public:
  int attrIndex = -1;
  uint16_t wrapS = 0, wrapT = 0;
  uint8_t layerType = 0, mapping = 0, source = 0, bumpType = 0, matrixSlot = 0xFF;
  float srt[7] = {1, 1, 0, 0, 0, 0, 0};
  int frames = 0;
  float speed = 0;
  int scaleKeyCount = 0;
  RZNXyzKeyF32* scaleKeys = nullptr;
  int rotationKeyCount = 0;
  RZNXyzKeyF32* rotationKeys = nullptr;
  int translationKeyCount = 0;
  RZNXyzKeyF32* translationKeys = nullptr;
};

// A TEV colour register with its animation.
class RZNTevRegister {
 public:
  ShortColour colour;
  int frames = 0;
  float speed = 0;
  int colourKeyCount = 0;
  RZNRgbKeyS10* colourKeys = nullptr;
  int alphaKeyCount = 0;
  RZNKeyS10* alphaKeys = nullptr;

  bool isSame(const RZNTevRegister& other) const;
};

// One TEV stage as the graphics pipeline takes it.
constexpr int kTevStageBytes = 30;
class RZNTevStage {
 public:
  uint8_t bytes[kTevStageBytes] = {};
};

// The TEV settings that materials share.
class RZNTevInfo {
 public:
  static constexpr int kRegisters = 3;
  static constexpr int kKonstColours = 4;
  static constexpr int kMaxStages = 16;

  RZNTevRegister registers[kRegisters];
  Colour konst[kKonstColours];
  int stageCount = 0;
  RZNTevStage* stages = nullptr;

  // Equal registers (with key contents), konstant colours and used stages; pointers
  // themselves are never compared.
  bool isSame(const RZNTevInfo& other) const;
};

class Material {
 public:
  const char* name = nullptr;
  uint32_t flags = 0;
  Colour colour;
  int colourFrames = 0;
  float colourSpeed = 0;
  int colourKeyCount = 0;
  RZNRgbKeyU8* colourKeys = nullptr;
  int alphaKeyCount = 0;
  RZNKeyU8* alphaKeys = nullptr;
  uint32_t lightFlags = 0;
  float shininess = 0;
  uint32_t peSelect = 0;
  uint32_t peTest = 0;
  uint32_t peDepth = 0;
  uint32_t peBlend = 0;
  Vector3f texVector;
  int texCount = 0;
  int texGenCount = 0;
  int hasBump = 0;
  RZNTextureData* texData = nullptr;
  TexGen* texGens = nullptr;
  int tevIndex = 0;
  RZNTevInfo* tevInfo = nullptr;
};
