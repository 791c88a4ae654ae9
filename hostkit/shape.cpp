#include "hostkit/shape.h"

CollTriInfo* BaseShape::findCollTri(const Vector3f& a, const Vector3f& b, const Vector3f& c, const char* triName) {
  return collTris.findCollTri(a, b, c, triName);
}
