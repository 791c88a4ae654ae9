// Small value types of the model: vectors, scale-rotate-translate, matrices.
#pragma once

class Stream;

class Vector3f {
 public:
  float x = 0, y = 0, z = 0;
  Vector3f() = default;
  Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Three floats: x, y, z.
  void read(Stream& stream);
  bool operator==(const Vector3f&) const = default;
};

class SRT {
 public:
  Vector3f scale{1, 1, 1};
  Vector3f rotation;
  Vector3f translation;
};

class Matrix4f {
 public:
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Matrix4f operator*(const Matrix4f& other) const;
  static Matrix4f fromSRT(const SRT& srt);
};
