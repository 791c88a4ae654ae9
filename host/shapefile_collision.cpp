#include "host/shapefile_collision.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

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

json cornerJson(const Vector3f& v) { return json::array({v.x, v.y, v.z}); }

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

void collisionToJson(const BaseShape& shape, json& shapeJson) {
  json list = json::array();
  for (const CollTri& t : shape.collTris) {
    list.push_back({{"a", cornerJson(t.a)},
                    {"b", cornerJson(t.b)},
                    {"c", cornerJson(t.c)},
                    {"name", t.name},
                    {"attribute", t.info.attribute}});
  }
  shapeJson["collision"] = std::move(list);
}
