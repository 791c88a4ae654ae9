// The file header with its version check, and the scene sections the import reads only to
// stay in step with the file.
#pragma once

#include "hostkit/shape.h"
#include "meshgate/kmbinput.h"

class KmbHeader {
 public:
  ChunkTag tag;
  char version[5] = {};
  char shortText[17] = {};
  char longText[41] = {};

  // Reads and prints the header; true when the file has the version this reader knows.
  bool read(KmbInput& in);
};

// Reads the picture section into the shape's image table.
void readPictureSection(KmbInput& in, BaseShape* shape);
void readTextBlock(KmbInput& in);
void readByteBlock(KmbInput& in);
void readColourBlock(KmbInput& in);
void readVectorBlock(KmbInput& in);
// The shininess of the section's last light record: every material of the file gets it.
float readLightSection(KmbInput& in);
void readMappingSection(KmbInput& in);
void readMappingRecord(KmbInput& in);
void readFogSection(KmbInput& in);
void readFogRecord(KmbInput& in);
void readTrailerBlock(KmbInput& in);
