// The collision triangles of a JSON shape file: an array "collision" of
// {"a": [x, y, z], "b": [...], "c": [...], "name": text, "attribute": number}.
#pragma once

#include <nlohmann/json.hpp>

class BaseShape;
class PrettyJson;

// Adds the file's triangles to the shape. A malformed entry throws std::invalid_argument
// naming it, before any triangle is added: a shape file is taken whole or not at all.
void collisionFromJson(const nlohmann::json& shapeJson, BaseShape& shape);
// Writes the shape's triangles, in table order, as the member "collision".
void writeCollision(const BaseShape& shape, PrettyJson& out);
// The same into a document.
void collisionToJson(const BaseShape& shape, nlohmann::json& shapeJson);
