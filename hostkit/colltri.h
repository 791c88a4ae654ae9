// The collision triangles of a shape and their lookup by corners and collision name.
#pragma once

#include <cstdint>

#include "hostkit/geometry.h"

// What a collision triangle carries beyond its corners; the attribute word comes first.
struct CollTriInfo {
  uint32_t attribute = 0;
};

class CollTri {
 public:
  Vector3f a, b, c;
  const char* name = nullptr;
  CollTriInfo info;
};
