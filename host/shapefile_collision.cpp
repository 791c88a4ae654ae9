/*
 * Moves collision triangles between a shape's table and JSON. Reading wraps the array in a
 * one-member document and lets ShapeFile check it; writing streams through PrettyJson, and the
 * document form parses that streamed text back.
 */
#include "host/shapefile_collision.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/shapefile.h"
#include "host/shapefile_json.h"
#include "hostkit/shape.h"

namespace {

using nlohmann::json;

void cornerMember(PrettyJson& out, const char* key, const Vector3f& v) {
  out.key(key);
  float xyz[] = {v.x, v.y, v.z};
  out.numbers(xyz, 3);
}

}  // namespace

// Read as part of a shape file, so both take entries by the same rules.
void collisionFromJson(const json& shapeJson, BaseShape& shape) {
  auto list = shapeJson.find("collision");
  if (list == shapeJson.end()) return;
  std::string error;
  std::unique_ptr<ShapeFile> file = ShapeFile::fromJson(json{{"collision", *list}}, error);
  if (!file) throw std::invalid_argument(error);
  // Reached only after the whole list was accepted, so a bad entry leaves the shape as it was.
  for (const CollTri& t : file->shape.collTris) shape.collTris.add(t.a, t.b, t.c, t.name, t.info.attribute);
}

void writeCollision(const BaseShape& shape, PrettyJson& out) {
  out.key("collision");
  out.beginArray();
  for (const CollTri& t : shape.collTris) {
    out.beginObject();
    cornerMember(out, "a", t.a);
    // Keys go out sorted, which puts "attribute" between "a" and "b".
    out.key("attribute");
    out.number(t.info.attribute);
    cornerMember(out, "b", t.b);
    cornerMember(out, "c", t.c);
    out.key("name");
    out.string(t.name);
    out.endObject();
  }
  out.endArray();
}

void collisionToJson(const BaseShape& shape, json& shapeJson) {
  PrettyJson out;
  out.beginObject();
  writeCollision(shape, out);
  out.endObject();
  // The text is an object holding just this member; its array is moved out and replaces a
  // "collision" already in shapeJson.
  shapeJson["collision"] = std::move(json::parse(out.text())["collision"]);
}
