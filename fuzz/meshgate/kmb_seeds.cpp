// Writes the fuzz corpus's seed files: small KMB files that reach every section of the
// filter with names the fuzz target's shape has.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/kmbwriter/kmbwriter.h"

namespace {

// Builds six small KMB files in memory and writes each one, serialized by its bytes(), to
// FOLDER/seed-NAME.kmb. One richly filled file, plain, is the base: "full" is that file as it
// stands, and three later seeds copy it and change one thing each, so they get past the parts that
// "full" already exercises. The "empty" and "unsorted-layers" seeds are built on their own.
kmb::Material material(const char* joint, const char* name) {
  kmb::Material m;
  m.joint = joint;
  m.name = name;
  return m;
}

// bytes and palette are lengths, not contents: picture("pal", 16, 8) has 16 pixel bytes of 0x11
// and 8 palette bytes of 0x22.
kmb::Picture picture(const char* name, size_t bytes, size_t palette = 0) {
  kmb::Picture p;
  p.header.name = name;
  p.pixels.assign(bytes, 0x11);
  p.palette.assign(palette, 0x22);
  return p;
}

std::vector<std::pair<std::string, kmb::File>> seeds() {
  std::vector<std::pair<std::string, kmb::File>> out;
  kmb::File empty;
  out.emplace_back("empty", empty);

  kmb::File plain;
  plain.pictures = {picture("stone", 32), picture("pal", 16, 8)};
  plain.colourBlockFlag = 1;
  plain.mappingCount = 1;
  plain.fogCount = 1;
  kmb::Material m = material("joint0", "mat0");
  kmb::Layer l;
  l.header.name = "stone";
  l.mapping = 1;
  l.scale.keys = {kmb::Key{1, {1, 2, 3}}};
  kmb::Layer bump = l;
  bump.type = 1;
  bump.mapping = 2;
  bump.srt[3] = 1;
  m.layers = {l, bump};
  m.stageCount = 3;
  m.animated = 1;
  m.colourTrack = kmb::Track{29, {kmb::Key{-1, {1, 2, 3}}}};
  m.alphaTrack.keys = {kmb::Key{2, {9}}};
  m.registers[0].colourTrack.keys = {kmb::Key{0, {-5, 5, 300}}};
  m.restBytes = 4;
  m.fogFlag = 1;
  kmb::Model model;
  model.materials = {m, material("joint0", "glow(1)"), material("", "glow")};
  model.restBytes = 3;
  plain.models = {model};
  out.emplace_back("full", plain);

  // plain has to be complete by here, since this seed and the later copies start from it.
  kmb::File two = plain;
  kmb::Model second;
  second.materials = {material("joint0", "mat1")};
  second.materials[0].peMode = 1;
  second.materials[0].peKind = 2;
  second.materials[0].cullMode = 3;
  two.models.push_back(second);
  out.emplace_back("two-models", two);

  kmb::File unsorted;
  kmb::Material u = material("joint0", "mat1");
  kmb::Layer other = l;
  other.type = 2;
  // The type 1 layer stands both first and last, around the layer of default type and the one of
  // type 2, so types are out of order and repeated.
  u.layers = {bump, l, other, bump};
  u.stageCount = 20;
  unsorted.pictures = {picture("stone", 4)};
  kmb::Model overrun;
  overrun.materials = {u};
  overrun.sizeDelta = -7;
  unsorted.models = {overrun};
  out.emplace_back("unsorted-layers", unsorted);

  kmb::File missing = plain;
  missing.models[0].materials.push_back(material("joint0", "nothere"));
  out.emplace_back("missing-material", missing);

  kmb::File badVersion = plain;
  badVersion.version = "1-21";
  out.emplace_back("bad-version", badVersion);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kmb_seeds FOLDER\n");
    return 2;
  }
  for (const auto& [name, file] : seeds()) {
    std::vector<uint8_t> bytes = file.bytes();
    // The stream is a temporary, so each file is flushed and closed before the next seed. FOLDER
    // must already exist, as ofstream makes no directories.
    std::ofstream(std::string(argv[1]) + "/seed-" + name + ".kmb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
