// A model's shape: joints and their material groups, light groups, materials, textures,
// and collision triangles.
#pragma once

#include <vector>

#include "hostkit/colltri.h"
#include "hostkit/geometry.h"

class BaseShape {
 public:
  // The triangle with corners a, b, c in that order and collision name `name`, or null.
  CollTriInfo* findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* name);

  CollTriTable collTris;
};
