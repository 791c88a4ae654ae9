/*
 * Reads colours and animation keys field by field in file order, and compares TEV settings by
 * content, so equal ones match although their arrays lie at different addresses.
 * RZNTevInfo::isSame asks each register, whose own isSame hands its key arrays to sameKeys.
 */
#include "hostkit/model.h"

#include "hostkit/stream.h"

void Colour::read(Stream& stream) {
  r = stream.readByte();
  g = stream.readByte();
  b = stream.readByte();
  a = stream.readByte();
}

void ShortColour::read(RandomAccessStream& stream) {
  r = stream.readShort();
  g = stream.readShort();
  b = stream.readShort();
  a = stream.readShort();
}

// Nine bytes in the file, 1 + 4 + 4; the object in memory is larger because its floats are
// aligned, so it cannot be read in one piece.
void RZNKeyInfoU8::read(Stream& stream) {
  value = stream.readByte();
  inSlope = stream.readFloat();
  outSlope = stream.readFloat();
}

void RZNKeyInfoS10::read(Stream& stream) {
  value = stream.readShort();
  inSlope = stream.readFloat();
  outSlope = stream.readFloat();
}

void RZNKeyInfoF32::read(Stream& stream) {
  value = stream.readFloat();
  inSlope = stream.readFloat();
  outSlope = stream.readFloat();
}

int TexImg::convFormat(int code) {
  // The host draws the seven plain formats and the compressed one as the file has them.
  if ((code >= 0 && code <= 6) || code == 14) return code;
  return -1;
}

namespace {

// With a count of zero the pointers do not matter. With keys counted, a missing array equals only
// another missing one.
template <class Key>
bool sameKeys(int count, const Key* keys, int otherCount, const Key* otherKeys) {
  if (count != otherCount) return false;
  if (count <= 0) return true;
  if (!keys || !otherKeys) return keys == otherKeys;
  for (int i = 0; i < count; ++i)
    if (!(keys[i] == otherKeys[i])) return false;
  return true;
}

}  // namespace

bool RZNTevRegister::isSame(const RZNTevRegister& o) const {
  return colour == o.colour && frames == o.frames && speed == o.speed &&
         sameKeys(colourKeyCount, colourKeys, o.colourKeyCount, o.colourKeys) &&
         sameKeys(alphaKeyCount, alphaKeys, o.alphaKeyCount, o.alphaKeys);
}

bool RZNTevInfo::isSame(const RZNTevInfo& o) const {
  for (int i = 0; i < kRegisters; ++i)
    if (!registers[i].isSame(o.registers[i])) return false;
  for (int i = 0; i < kKonstColours; ++i)
    if (!(konst[i] == o.konst[i])) return false;
  if (stageCount != o.stageCount) return false;
  for (int s = 0; s < stageCount; ++s) {
    const uint8_t* mine = stages ? stages[s].bytes : nullptr;
    const uint8_t* theirs = o.stages ? o.stages[s].bytes : nullptr;
    // A null array is null for every stage, so the first round settles the answer: equal only when
    // both are missing.
    if (!mine || !theirs) return mine == theirs;
    for (int b = 0; b < kTevStageBytes; ++b)
      if (mine[b] != theirs[b]) return false;
  }
  return true;
}
