// Generated JMP files and the collision triangles they name, for the JMP benchmarks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hostkit/geometry.h"

namespace jmpfiles {

constexpr int kNames = 16;

// Distinct corners for every triangle, written so that "%f" reads back the same floats,
// and as many characters per line at every size: the comparison of sizes is then one of
// triangle counts alone.
inline Vector3f corner(int i, int k) {
  return Vector3f(float(1000 + i % 1000), float(1000 + i / 1000), float(k) * 0.5f);
}

inline std::string nameOf(int i) { return "jimen_" + std::to_string(i % kNames); }

inline std::vector<int> inOrder(int count) {
  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  return order;
}

// The triangles in a shuffled order, the same for every run.
inline std::vector<int> shuffledOrder(int count) {
  std::vector<int> order = inOrder(count);
  std::shuffle(order.begin(), order.end(), std::mt19937(42));
  return order;
}

// Three 4-bit fields of six values each; every other name goes through a group.
inline bool writeJmp(const std::string& path, const std::vector<int>& order) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "<GroupInfo>\n");
  for (int g = 0; g < kNames; g += 2) std::fprintf(f, " group jimen_%d 0 0 0 0 0 0 0 0 0 0 0 poly_%d\n", g, g);
  std::fprintf(f, "</GroupInfo>\n<PolygonDefine>\n");
  const char* fields[] = {"ground", "sound", "effect"};
  for (const char* field : fields) std::fprintf(f, " format %s user_data 4\n", field);
  for (const char* field : fields) {
    std::fprintf(f, " menu\n");
    for (int j = 0; j < 6; ++j) std::fprintf(f, "  item %s_%d\n", field, j);
  }
  std::fprintf(f, "</PolygonDefine>\n<PolygonInfo>\n");
  for (int i : order) {
    Vector3f a = corner(i, 0), b = corner(i, 1), c = corner(i, 2);
    std::string name = (i % kNames) % 2 == 0 ? "poly_" + std::to_string(i % kNames) : nameOf(i);
    std::fprintf(f, "tri %07d %g %g %g %g %g %g %g %g %g 0 0 0 0 %s ground_%d sound_%d effect_%d\n", i, a.x, a.y, a.z,
                 b.x, b.y, b.z, c.x, c.y, c.z, name.c_str(), i % 6, (i / 6) % 6, (i / 36) % 6);
  }
  std::fprintf(f, "</PolygonInfo>\n");
  return std::fclose(f) == 0;
}

// A shape file holding the `count` triangles the JMP files name, written as one line.
inline bool writeCollisionShape(const std::string& path, int count) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "{\"name\":\"level\",\"collision\":[");
  for (int i = 0; i < count; ++i) {
    std::fprintf(f, "%s{", i ? "," : "");
    for (int k = 0; k < 3; ++k) {
      Vector3f v = corner(i, k);
      std::fprintf(f, "\"%c\":[%g,%g,%g],", "abc"[k], v.x, v.y, v.z);
    }
    std::fprintf(f, "\"name\":\"%s\",\"attribute\":0}", nameOf(i).c_str());
  }
  std::fprintf(f, "]}\n");
  return std::fclose(f) == 0;
}

}  // namespace jmpfiles
