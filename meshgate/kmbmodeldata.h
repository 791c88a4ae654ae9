// The models of a KMB file: named lists of materials for geometry the shape already has.
#pragma once

#include "hostkit/shape.h"
#include "meshgate/kmbinput.h"
#include "meshgate/kmbmaterial.h"

class KmbModelRecord {
 public:
  BaseShape* shape = nullptr;
  float shininess = 0;

  ChunkTag tag;
  int size = 0;
  char name[kNameBytes + 1] = {};
  int materialCount = 0;
  KmbMaterialRecord* materials = nullptr;  // kept: the shape's materials point at their names

  static constexpr int kMinFileBytes = 4 + 4 + kNameBytes + 32 + 2;
  void read(KmbInput& in);

 private:
  void installMaterials();
};

void readModelSection(KmbInput& in, BaseShape* shape, float shininess);
