// The generated KMB file of the KMB benchmarks and the shape it is imported into.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/kmbwriter/kmbwriter.h"

namespace kmbfiles {

// The full size: 64 pictures of 1 MiB, one model of 500 materials with four layers each.
struct Size {
  int pictures = 64;
  size_t pictureBytes = size_t{1} << 20;
  int materials = 500;
  int layers = 4;
};

inline std::string pictureName(int i) { return "picture" + std::to_string(i); }
inline std::string materialName(int i) { return "material" + std::to_string(i); }

inline kmb::File benchFile(const Size& size = {}) {
  kmb::File file;
  for (int p = 0; p < size.pictures; ++p) {
    kmb::Picture picture;
    picture.header.name = pictureName(p);
    picture.header.width = picture.header.height = 1024;
    picture.pixels.assign(size.pictureBytes, static_cast<uint8_t>(p));
    file.pictures.push_back(std::move(picture));
  }
  kmb::Model model;
  for (int m = 0; m < size.materials; ++m) {
    kmb::Material material;
    material.name = materialName(m);
    for (int l = 0; l < size.layers; ++l) {
      kmb::Layer layer;
      layer.header.name = pictureName((m * size.layers + l) % size.pictures);
      layer.wrapS = static_cast<uint8_t>(l % 3);
      layer.srt[3] = static_cast<float>(l);
      layer.scale.keys = {kmb::Key{0, {1, 1, 1}}, kmb::Key{30, {2, 2, 2}}};
      material.layers.push_back(layer);
    }
    material.stageCount = static_cast<uint8_t>(1 + m % 4);
    material.stages[0].texMap = static_cast<uint8_t>(m % 8);
    model.materials.push_back(material);
  }
  file.models.push_back(std::move(model));
  return file;
}

// One joint whose groups hold every material of the file.
inline nlohmann::json benchShape(const Size& size = {}) {
  nlohmann::json materials = nlohmann::json::array();
  nlohmann::json groups = nlohmann::json::array();
  for (int m = 0; m < size.materials; ++m) {
    materials.push_back({{"name", materialName(m)}});
    groups.push_back({{"material", m}, {"mesh", {{"flags", 1}, {"packets", {{{"displayLists", {{{"flags", 0}}}}}}}}}});
  }
  return {{"name", "bench"}, {"joints", {{{"name", "joint0"}, {"groups", groups}}}}, {"materials", materials}};
}

}  // namespace kmbfiles
