/*
 * Reads vectors from a stream, and builds and multiplies 4x4 matrices. fromSRT makes one matrix of
 * a scale, rotation and translation, and operator* chains such matrices; with column vectors, the
 * right-hand factor acts first.
 */
#include "hostkit/geometry.h"

#include <cmath>

#include "hostkit/stream.h"

void Vector3f::read(Stream& stream) {
  x = stream.readFloat();
  y = stream.readFloat();
  z = stream.readFloat();
}

Matrix4f Matrix4f::operator*(const Matrix4f& o) const {
  Matrix4f r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

Matrix4f Matrix4f::fromSRT(const SRT& srt) {
  // Rotations in degrees about x, then y, then z; column vectors.
  const float rad = 3.14159265358979f / 180.0f;
  float cx = std::cos(srt.rotation.x * rad), sx = std::sin(srt.rotation.x * rad);
  float cy = std::cos(srt.rotation.y * rad), sy = std::sin(srt.rotation.y * rad);
  float cz = std::cos(srt.rotation.z * rad), sz = std::sin(srt.rotation.z * rad);
  Matrix4f r;
  r.m[0][0] = cy * cz;
  r.m[0][1] = sx * sy * cz - cx * sz;
  r.m[0][2] = cx * sy * cz + sx * sz;
  r.m[1][0] = cy * sz;
  r.m[1][1] = sx * sy * sz + cx * cz;
  r.m[1][2] = cx * sy * sz - sx * cz;
  r.m[2][0] = -sy;
  r.m[2][1] = sx * cy;
  r.m[2][2] = cx * cy;
  // Scaling the columns applies the scale before the rotation and leaves the translation alone:
  // with scale x 2 and no rotation, m[0][0] becomes 2 while m[0][3] is just translation.x.
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] *= srt.scale.x;
    r.m[i][1] *= srt.scale.y;
    r.m[i][2] *= srt.scale.z;
  }
  r.m[0][3] = srt.translation.x;
  r.m[1][3] = srt.translation.y;
  r.m[2][3] = srt.translation.z;
  return r;
}
