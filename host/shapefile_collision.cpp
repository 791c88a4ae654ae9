#include "host/shapefile_collision.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/shapefile_json.h"
#include "hostkit/shape.h"

namespace {

using nlohmann::json;

std::optional<Vector3f> cornerFrom(const json& entry, const char* key) {
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_array() || found->size() != 3) return std::nullopt;
  for (const json& v : *found) {
    if (!v.is_number() || std::fabs(v.get<double>()) > std::numeric_limits<float>::max()) return std::nullopt;
  }
  return Vector3f((*found)[0].get<float>(), (*found)[1].get<float>(), (*found)[2].get<float>());
}

// The attribute word is 32 bits; a missing one starts at 0.
std::optional<uint32_t> attributeFrom(const json& entry) {
  auto found = entry.find("attribute");
  if (found == entry.end()) return 0u;
  if (found->is_number_unsigned() && found->get<uint64_t>() <= UINT32_MAX) return found->get<uint32_t>();
  if (found->is_number_integer() && found->get<int64_t>() >= 0 && found->get<int64_t>() <= UINT32_MAX) {
    return static_cast<uint32_t>(found->get<int64_t>());
  }
  return std::nullopt;
}

// Why an entry cannot be loaded, or null when it can.
const char* problemWith(const json& entry) {
  if (!entry.is_object()) return "is not an object";
  for (const char* key : {"a", "b", "c"}) {
    if (!cornerFrom(entry, key)) return "needs corners \"a\", \"b\" and \"c\", three numbers each within float range";
  }
  auto name = entry.find("name");
  if (name == entry.end() || !name->is_string()) return "needs a text \"name\"";
  if (!attributeFrom(entry)) return "has an \"attribute\" that is not a number from 0 to 4294967295";
  return nullptr;
}

void cornerMember(PrettyJson& out, const char* key, const Vector3f& v) {
  out.key(key);
  float xyz[] = {v.x, v.y, v.z};
  out.numbers(xyz, 3);
}

}  // namespace

void collisionFromJson(const json& shapeJson, BaseShape& shape) {
  auto list = shapeJson.find("collision");
  if (list == shapeJson.end()) return;
  if (!list->is_array()) throw std::invalid_argument("\"collision\" must be an array");
  for (size_t i = 0; i < list->size(); ++i) {
    if (const char* problem = problemWith((*list)[i])) {
      throw std::invalid_argument("collision[" + std::to_string(i) + "] " + problem);
    }
  }
  for (const json& entry : *list) {
    std::string name = entry["name"].get<std::string>();
    shape.collTris.add(*cornerFrom(entry, "a"), *cornerFrom(entry, "b"), *cornerFrom(entry, "c"), name.c_str(),
                       *attributeFrom(entry));
  }
}

void writeCollision(const BaseShape& shape, PrettyJson& out) {
  out.key("collision");
  out.beginArray();
  for (const CollTri& t : shape.collTris) {
    out.beginObject();
    cornerMember(out, "a", t.a);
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
  shapeJson["collision"] = std::move(json::parse(out.text())["collision"]);
}
