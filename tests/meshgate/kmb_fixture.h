// Imports KMB files written by the test's own KMB writer into shapes made from JSON text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/importheap.h"
#include "host/shapefile.h"
#include "hostkit/module.h"
#include "hostkit/stream.h"
#include "meshgate/shapeimportfilter.h"
#include "tests/support/console_capture.h"
#include "tools/kmbwriter/kmbwriter.h"

// joint0 has two groups drawn with "mat0", the first with a lit mesh of two display
// lists; light group "ship:1" of joint0 holds "glow"; joint1 has a group with "hull".
inline const char* const kShipShape = R"({
  "name": "ship",
  "joints": [
    {"name": "joint0", "groups": [
      {"material": 0, "mesh": {"flags": 1, "packets": [{"displayLists": [{"flags": 240}, {"flags": 243}]}]}},
      {"material": 0, "mesh": {"flags": 0, "packets": [{"displayLists": [{"flags": 0}]}]}}]},
    {"name": "joint1", "groups": [
      {"material": 2, "mesh": {"flags": 0, "packets": []}}]}
  ],
  "lightGroups": [{"joint": 0, "name": "ship:1"}],
  "materials": [{"name": "mat0", "flags": 7}, {"name": "glow", "shininess": 3}, {"name": "hull"}]
})";

inline ShapeImportFilter* kmbFilter() {
  static ShapeImportFilter* filter = [] {
    modMgr.setPluginDir(KIT_PLUGIN_DIR);
    EXPECT_NE(modMgr.load("meshgate"), nullptr);
    ImportHeap heap;
    return static_cast<ShapeImportFilter*>(modMgr.Alloc("meshgate"));
  }();
  return filter;
}

inline std::unique_ptr<ShapeFile> shapeFrom(const char* json) {
  std::string error;
  auto file = ShapeFile::fromJson(nlohmann::json::parse(json), error);
  EXPECT_TRUE(file) << error;
  return file;
}

// Imports `bytes` into `shape` and gives the console text of the import.
inline std::string importInto(BaseShape& shape, const std::vector<uint8_t>& bytes) {
  ConsoleCapture console;
  ImportHeap heap;
  MemoryStream stream(bytes);
  kmbFilter()->importShape(&shape, stream);
  return console.text();
}

// A shape from `json` with `file` imported into it.
struct Imported {
  std::unique_ptr<ShapeFile> file;
  std::string console;
  BaseShape& shape() { return file->shape; }
  Material& group(int joint, int n = 0) {
    MatPolyGroup* g = shape().joints[joint].groups;
    while (n-- > 0) g = g->next;
    return *g->material;
  }
};

inline Imported import(const kmb::File& file, const char* json = kShipShape) {
  Imported result{shapeFrom(json), {}};
  if (result.file) result.console = importInto(result.file->shape, file.bytes());
  return result;
}

inline int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A file with one model of the given materials.
inline kmb::File fileWith(std::vector<kmb::Material> materials, std::vector<kmb::Picture> pictures = {}) {
  kmb::File file;
  file.pictures = std::move(pictures);
  file.models.push_back(kmb::Model{});
  file.models[0].materials = std::move(materials);
  return file;
}

inline kmb::Material material(const char* joint, const char* name) {
  kmb::Material m;
  m.joint = joint;
  m.name = name;
  return m;
}

inline kmb::Picture picture(const char* name, size_t pixelBytes = 16) {
  kmb::Picture p;
  p.header.name = name;
  p.pixels.assign(pixelBytes, 0xAB);
  return p;
}

inline kmb::Layer layer(const char* image, uint8_t type = 0) {
  kmb::Layer l;
  l.header.name = image;
  l.type = type;
  return l;
}

// The ship of kShipShape: a culled two-layer material over one picture and a glow whose
// first stage maps texture 2.
inline kmb::File shipFile() {
  kmb::Material mat0 = material("joint0", "mat0");
  mat0.cullMode = 1;
  mat0.layers = {layer("stone"), layer("stone", 1)};
  mat0.colour = {10, 20, 30, 40};
  kmb::Material glow = material("joint0", "glow");
  glow.stages[0].texMap = 2;
  return fileWith({mat0, glow}, {picture("stone", 32)});
}
