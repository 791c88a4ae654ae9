// JSON shape files: the geometry records, light groups and materials a shape starts an
// import with, and everything an import leaves in it. docs/shape-files.md has the schema.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostkit/shape.h"

// A shape and the storage behind its records. Import filters write pointers to their own
// records into the shape; those stay valid as long as the filter's heap does.
class ShapeFile {
 public:
  ShapeFile();
  ~ShapeFile();
  ShapeFile(const ShapeFile&) = delete;
  ShapeFile& operator=(const ShapeFile&) = delete;

  // Builds the shape from a shape file's JSON; on a fault, the reason and no shape.
  static std::unique_ptr<ShapeFile> fromJson(const nlohmann::json& document, std::string& error);
  // Reads and parses `path`; on a fault, the reason and no shape. A collision array of
  // several runs of `minRunBytes` is parsed in runs on threads of their own.
  static constexpr size_t kMinRunBytes = size_t{4} << 20;
  static std::unique_ptr<ShapeFile> load(const std::string& path, std::string& error,
                                         size_t minRunBytes = kMinRunBytes);

  BaseShape shape;

 private:
  friend class ShapeFileReader;
  std::deque<std::string> texts_;
  std::vector<Joint> joints_;
  std::deque<MatPolyGroup> groups_;
  std::deque<Mesh> meshes_;
  std::deque<std::vector<Packet>> packets_;
  std::deque<std::vector<DisplayList>> displayLists_;
  std::vector<Material> materials_;
  std::deque<std::vector<TexGen>> texGens_;
  std::deque<std::vector<RZNTextureData>> texData_;
  CoreNode lightRoot_;
  std::deque<LightGroup> lightGroups_;
  std::vector<const char*> lightGroupNames_;  // as loaded, to tell renamed groups
};

class PrettyJson;

// The shape as it stands, in the shape file schema with everything an import adds, written
// as it is walked. Names come from imported files as raw bytes; bytes that are not UTF-8
// are written as U+FFFD.
void writeShapeJson(const BaseShape& shape, PrettyJson& out);
// The text of a result file.
std::string shapeJsonText(const BaseShape& shape);
// The same as a document, for looking at.
nlohmann::json shapeToJson(const BaseShape& shape);
