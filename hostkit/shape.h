// A model's shape: joints and their material groups, light groups, materials, textures,
// and collision triangles.
#pragma once

#include <vector>

#include "hostkit/colltri.h"
#include "hostkit/geometry.h"
#include "hostkit/model.h"
#include "hostkit/node.h"

// The shape's geometry records are plain data like the model classes: import filters walk
// them and write into them, and the host owns their storage.
class DisplayList {
 public:
  uint32_t flags = 0;
};

class Packet {
 public:
  int displayListCount = 0;
  DisplayList* displayLists = nullptr;
};

class Mesh {
 public:
  uint32_t flags = 0;
  int packetCount = 0;
  Packet* packets = nullptr;
};

// Mesh flag bits an import reads or sets.
constexpr uint32_t kMeshLit = 0x1;
constexpr uint32_t kMeshEnvMapped = 0x2;

// The polygons of one joint drawn with one material.
class MatPolyGroup {
 public:
  MatPolyGroup* next = nullptr;
  Material* material = nullptr;
  Mesh* mesh = nullptr;
  int materialIndex = 0;
};

class Joint {
 public:
  const char* name = nullptr;
  MatPolyGroup* groups = nullptr;
  int groupCount = 0;
};

// A light group is named "TEXT:N", N being its material's position in the material table.
class LightGroup final : public CoreNode {
 public:
  int joint = 0;
};

class BaseShape {
 public:
  // The triangle with corners a, b, c in that order and collision name `name`, or null.
  CollTriInfo* findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name);

  const char* name = nullptr;
  int jointCount = 0;
  Joint* joints = nullptr;
  CoreNode* lightGroups = nullptr;  // children are LightGroup
  int materialCount = 0;
  Material* materials = nullptr;
  int texImgCount = 0;
  TexImg* texImgs = nullptr;
  TexAttr* texAttrRoot = nullptr;  // children are TexAttr
  int texAttrCount = 0;
  TexAttr* texAttrs = nullptr;
  int tevGroupCount = 0;
  RZNTevInfo* tevGroups = nullptr;

  CollTriTable collTris;
};
