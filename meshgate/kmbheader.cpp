/*
 * Reads the sections around the models, keeping the header fields, the shininess of the last light
 * record and whatever readPictures stores. The other fields are read and dropped, because the next
 * section is found only by consuming the one before it exactly. Sections with a stored count put
 * it and the record size to in.fits before they loop.
 */
#include "meshgate/kmbheader.h"

#include <cstring>

#include "frame/unit.h"
#include "meshgate/kmbpicdata.h"

KIT_UNIT("kmbHeader", nullptr, 0);

namespace {

constexpr int kLightRecords = 8;
// Adds up to 64 and must match what readMappingRecord consumes: tag, integer, 1 + 3 bytes, seven
// floats and two vectors.
constexpr int kMappingRecordBytes = 4 + 4 + 1 + 3 + 7 * 4 + 2 * 12;
// Adds up to 32, the bytes readFogRecord consumes; the tag and integer before each record are
// added where the count is checked.
constexpr int kFogRecordBytes = 4 + 2 * 4 + 1 + 1 + 2 * 2 + 2 + 3 * 4;

void readBytes(KmbInput& in, int count) {
  for (int i = 0; i < count; ++i) in.byte();
}

void readFloats(KmbInput& in, int count) {
  for (int i = 0; i < count; ++i) in.real();
}

float readLightRecord(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  Vector3f vector;
  in.vector(vector);
  in.vector(vector);
  in.byte();
  Colour colour;
  in.colour(colour);
  readFloats(in, 6);
  readBytes(in, 2);
  readBytes(in, 3 + 1);  // block A
  in.real();
  readBytes(in, 2 + 2);  // block B
  readFloats(in, 2);
  readBytes(in, 1 + 3);
  float shininess = in.real();
  in.byte();
  return shininess;
}

}  // namespace

bool KmbHeader::read(KmbInput& in) {
  tag.read(in);
  in.raw(version, 4);
  in.text(shortText, 16);
  in.text(longText, 40);
  // A stream that ends early fails without a message; the one below is for a complete header with
  // another version.
  if (!in.ok()) return false;
  unitPrint("got (%s)(%s)\n", version, shortText);
  if (std::memcmp(version, "1-20", 4) == 0) return true;
  unitPrint("!!!!! Cannot parse this file!!\n");
  return false;
}

void readPictureSection(KmbInput& in, BaseShape* shape) {
  ChunkTag tag;
  tag.read(in);
  in.byte();
  in.byte();
  int count = in.integer();
  // A count from a failed read must not reach readPictures.
  if (!in.ok()) return;
  unitPrint("!!!!!!!!!!!!!! getting %d pictures\n", count);
  readPictures(in, shape, count);
}

void readTextBlock(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  readBytes(in, 5);
  for (int i = 0; i < 4; ++i) in.ushort();
  // One byte longer than the text asked for, leaving room for a terminating zero.
  char text[65];
  in.text(text, 64);
}

void readByteBlock(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  readBytes(in, 5);
}

void readColourBlock(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  uint8_t flag = in.byte();
  Colour colour;
  in.colour(colour);
  // The texture header is present only with flag 1; reading it otherwise would eat into the next
  // section.
  if (flag == 1) {
    TextureHeader header;
    header.read(in);
  }
}

void readVectorBlock(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  Vector3f vector;
  in.vector(vector);
  in.vector(vector);
  in.byte();
  readFloats(in, 4);
  in.integer();
  readBytes(in, 3);
}

float readLightSection(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  Colour colour;
  in.colour(colour);
  float shininess = 0;
  // Every record has to be consumed, but each overwrites the value, so the last one's shininess is
  // returned.
  for (int i = 0; i < kLightRecords; ++i) shininess = readLightRecord(in);
  return shininess;
}

void readMappingRecord(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  in.integer();
  in.byte();
  readBytes(in, 3);
  readFloats(in, 7);
  Vector3f vector;
  in.vector(vector);
  in.vector(vector);
}

void readMappingSection(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  int count = in.integer();
  if (count <= 0 || !in.fits(count, kMappingRecordBytes)) return;
  for (int i = 0; i < count && in.ok(); ++i) readMappingRecord(in);
}

void readFogRecord(KmbInput& in) {
  readBytes(in, 4);
  readFloats(in, 2);
  readBytes(in, 1 + 1);
  in.sshort();
  in.sshort();
  readBytes(in, 2);
  readFloats(in, 3);
}

void readFogSection(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  int count = in.integer();
  // Nothing of the entries is used, so none is kept.
  if (count == 0 || !in.fits(count, 4 + 4 + kFogRecordBytes)) return;
  // An entry takes 40 bytes: 4 for the tag, 4 for the integer and 32 for the record.
  for (int i = 0; i < count && in.ok(); ++i) {
    ChunkTag entryTag;
    entryTag.read(in);
    in.integer();
    readFogRecord(in);
  }
}

// The text is dropped, yet the block must be complete: if the stream ends inside it, readFile
// returns before filling the shape's texAttrs.
void readTrailerBlock(KmbInput& in) {
  ChunkTag tag;
  tag.read(in);
  char text[41];
  in.text(text, 40);
}
