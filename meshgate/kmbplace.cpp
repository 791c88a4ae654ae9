// Where a material of the file goes in the shape, and what it becomes there.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/unit.h"
#include "hostkit/string.h"
#include "meshgate/kmbmaterial.h"

// Replaces one material in an already built shape with a full version made from this record. The
// record looks up its joint by name, then its material by name, first among that joint's polygon
// groups and, failing that, among the shape's light groups tied to the same joint. The match is
// copied into a new material, and the conversion steps then overwrite the copy from the record's
// own blocks. Most of those steps touch only the new material, but culling writes into the mesh's
// display lists and the tev step adds to a table shared by the whole shape.
KIT_UNIT("kmbMaterial", "meshgate/kmbMaterial", 17);

namespace {

// Culling codes by cullMode; the last one culls everything.
constexpr uint32_t kCullCodes[] = {2, 1, 0, 0xFFFFFFFFu};
// Bit 16, clear of the render kind that convertFlags puts at bit 8, as long as that kind fits in a
// byte.
constexpr uint32_t kHidden = 0x10000;

// A null name equals an empty one, so an unnamed entry matches an unnamed request.
bool sameName(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// The material position a light group's name carries after its first ':', read as "%d"
// reads it (leading blanks, a sign, digits). A number too big for an int is no position.
bool lightGroupIndex(const char* name, int& index) {
  const char* colon = name ? std::strchr(name, ':') : nullptr;
  if (!colon) return false;
  char* end = nullptr;
  long long value = std::strtoll(colon + 1, &end, 10);
  // With no digits strtoll leaves end at its start. A number beyond long long comes back as its
  // limit, which the range test also rejects. Text after the digits is ignored: "rock: 7x" gives
  // 7.
  if (end == colon + 1 || value < INT_MIN || value > INT_MAX) return false;
  index = static_cast<int>(value);
  return true;
}

// "SHAPE:N" as a copy the light group keeps. Shape names come from the user and can be of
// any length, so the text is measured rather than cut to a fixed buffer.
char* lightGroupName(const char* shapeName, int index) {
  const char* base = shapeName ? shapeName : "";
  // The measuring call returns the length without the terminator, hence the extra byte in the
  // buffer.
  int length = std::snprintf(nullptr, 0, "%s:%d", base, index);
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), "%s:%d", base, index);
  return StdSystem::stringDup(text.data());
}

}  // namespace

void KmbMaterialRecord::place() {
  result = nullptr;
  unitPrint("*- inserting into baseshape\n");
  unitPrint("   1. Finding joint named (%s)\n", jointName);
  for (int j = 0; j < shape->jointCount; ++j) {
    const Joint& joint = shape->joints[j];
    if (!sameName(joint.name, jointName)) continue;
    // "steel(2)" becomes "steel". The cut is made in the record's own text before either search,
    // so both compare the short name and the new material carries it.
    if (char* cut = std::strchr(materialName, '(')) *cut = 0;
    unitPrint("   2. Finding material named (%s) in matpolys\n", materialName);
    if (!placeInGroups(joint)) {
      unitPrint("   3. Finding material named (%s) in lightgroups\n", materialName);
      placeInLightGroups(j);
    }
    // Only the first joint of that name is tried; when neither search succeeds there, result stays
    // null and the halt below reports it.
    break;
  }
  if (!result) unitHalt("could not find material\n");
}

bool KmbMaterialRecord::placeInGroups(const Joint& joint) {
  MatPolyGroup* group = joint.groups;
  // The count and the links both bound the walk, so a list shorter than groupCount ends it early.
  for (int n = 0; n < joint.groupCount && group; ++n, group = group->next) {
    if (!group->material || !sameName(group->material->name, materialName)) continue;
    Mesh* mesh = group->mesh;
    unitPrint("   FOUND - Making new complex material for mesh %08x!!\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(mesh)));
    // Environment layers alone are not enough: an unlit mesh keeps its flags.
    if (mesh && textures.envCount != 0 && (mesh->flags & kMeshLit)) mesh->flags |= kMeshEnvMapped;
    // Starting from a copy keeps whatever convert does not set. The name is then pointed at the
    // record's text, which has to live as long as the material.
    result = new Material;
    *result = *group->material;
    result->name = materialName;
    convert(mesh, *result);
    group->material = result;
    group->materialIndex = index;
    return true;
  }
  return false;
}

// Light groups refer to their joint by number, so this search takes the index where placeInGroups
// takes the joint itself.
bool KmbMaterialRecord::placeInLightGroups(int jointIndex) {
  if (!shape->lightGroups) return false;
  for (CoreNode* node = shape->lightGroups->Child(); node; node = node->Next()) {
    auto* group = static_cast<LightGroup*>(node);
    int materialIndex = 0;
    if (group->joint != jointIndex || !lightGroupIndex(group->Name(), materialIndex)) continue;
    // A group naming a material the table does not have cannot be the one.
    if (materialIndex < 0 || materialIndex >= shape->materialCount) continue;
    const Material& found = shape->materials[materialIndex];
    unitPrint("checking name %s : %s\n", group->Name(), found.name ? found.name : "");
    if (!sameName(found.name, materialName)) continue;
    unitPrint("   FOUND - Making new complex material for lightgroup %08x!!\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(group)));
    result = new Material;
    *result = found;
    result->name = materialName;
    convert(nullptr, *result);
    // A light group finds its material through its name, so renaming is what redirects it: shape
    // "rock" with index 12 gives "rock:12", which lightGroupIndex reads back as 12.
    group->setName(lightGroupName(shape->name, index));
    return true;
  }
  return false;
}

// The mesh is null for a light group, and culling is then skipped.
void KmbMaterialRecord::convert(Mesh* mesh, Material& m) {
  unitPrint("COPYING MATERIAL TO %08x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&m)));
  convertFlags(m);
  if (mesh) convertCulling(*mesh);
  m.colour = polygon.colour;
  m.colourFrames = polygon.colourTrack.frameCount;
  m.colourSpeed = polygon.anim.speed;
  m.colourKeyCount = polygon.colourTrack.keyCount;
  m.colourKeys = polygon.colourTrack.keys;
  m.alphaKeyCount = polygon.alphaTrack.keyCount;
  m.alphaKeys = polygon.alphaTrack.keys;
  convertLighting(m);
  convertPe(m);
  convertTextures(m);
  convertTev(m);
}

void KmbMaterialRecord::convertFlags(Material& m) {
  // An assignment, so flags copied from the old material are lost. Render kind 4 gives 0x401, or
  // 0x10401 when hidden.
  m.flags = static_cast<uint32_t>(pe.renderKind()) << 8 | 1;
  if (visible == 0) {
    unitPrint("hiding material !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
    m.flags |= kHidden;
  }
  unitPrint("MATFLAGS = %08x\n", m.flags);
}

void KmbMaterialRecord::convertCulling(Mesh& mesh) {
  // A mode with no culling code leaves the lists as they are.
  if (cullMode >= sizeof kCullCodes / sizeof kCullCodes[0]) return;
  uint32_t code = kCullCodes[cullMode];
  for (int p = 0; p < mesh.packetCount && mesh.packets; ++p) {
    Packet& packet = mesh.packets[p];
    for (int d = 0; d < packet.displayListCount && packet.displayLists; ++d) {
      uint32_t& flags = packet.displayLists[d].flags;
      // Only the low two bits change for the first three modes: 0x91 with mode 0 becomes 0x92.
      // Mode 3 sets all 32 bits.
      flags = (flags & ~3u) | code;
    }
  }
}

void KmbMaterialRecord::convertLighting(Material& m) {
  const LightingBlock& l = lighting;
  // These values go in unmasked. The ones at bits 3, 5 and 7 have two bits each, so a value above
  // 3 would spill into its neighbour; 1 at bit 0, 2 at bit 3 and 1 at bit 7 give 0x91. The flags
  // below are tested instead, so any nonzero value sets one bit.
  uint32_t f = l.L(1) | l.L(11) << 1 | l.L(6) << 2 | l.L(4) << 3 | l.L(9) << 5 | l.L(15) << 7;
  if (l.L(3)) f |= 1u << 9;
  if (l.L(8)) f |= 1u << 10;
  if (polygon.polyFlag1) f |= 1u << 11;
  if (polygon.polyFlag2) f |= 1u << 12;
  if (l.L(14)) f |= 1u << 13;
  if (l.L(19)) f |= 1u << 14;
  m.lightFlags = f;
  m.shininess = shininess;
  unitPrint(" LIGHTING = (%08x) %s : %s : %s : %d, %d, %d, %d, %d, %d\n", f, f & 1 ? "LIGHT ON" : "light off",
            f & 4 ? "ALPHA ON" : "alpha off", f & 2 ? "SPECULAR ON" : "specular off", polygon.polyFlag1,
            polygon.polyFlag2, l.L(3), l.L(8), l.L(14), l.L(19));
}

void KmbMaterialRecord::convertPe(Material& m) {
  const PeSetting& b = pe.settingB;
  const uint8_t* t = b.testValues;
  const uint8_t* d = b.depthValues;
  const uint8_t* bl = b.blendValues;
  m.peSelect = pe.mode == 0 ? 1 : 0;
  // Values 7, 1, 5, 2, 3 pack to 0x03250017, with bits 8 to 15 left empty. Each of the first four
  // needs to stay below 16 to keep to its place. The cast keeps a last value of 128 or more from
  // overflowing a signed int.
  m.peTest = t[0] | t[1] << 4 | t[2] << 16 | t[3] << 20 | static_cast<uint32_t>(t[4]) << 24;
  m.peDepth = (d[0] ? 1u : 0u) | (d[3] ? 2u : 0u) | static_cast<uint32_t>(d[1]) << 8;
  m.peBlend = bl[0] | bl[1] << 4 | bl[2] << 8 | bl[3] << 12;
}

void KmbMaterialRecord::convertTextures(Material& m) {
  const TextureInfoBlock& t = textures;
  m.hasBump = t.bumpCount != 0 ? 1 : 0;
  m.texVector = t.vector;
  m.texGenCount = t.texGenCount;
  // The copied material brought its old array pointers along; new arrays here and for the layers
  // keep the two materials from sharing them. A count of zero gives null.
  m.texGens = t.texGenCount ? new TexGen[t.texGenCount] : nullptr;
  for (int i = 0; i < t.texGenCount; ++i) m.texGens[i] = t.texGens[i];
  m.texCount = t.layerCount;
  m.texData = t.layerCount ? new RZNTextureData[t.layerCount] : nullptr;
  for (int i = 0; i < t.layerCount; ++i) {
    const TextureLayer& layer = t.layers[i];
    RZNTextureData& data = m.texData[i];
    data.attrIndex = layer.attrIndex;
    data.wrapS = layer.wrapS;
    data.wrapT = layer.wrapT;
    data.layerType = layer.layerType;
    data.mapping = layer.mapping;
    data.source = layer.source;
    data.bumpType = layer.bumpType;
    data.matrixSlot = layer.matrixSlot;
    for (int s = 0; s < 7; ++s) data.srt[s] = layer.srt[s];
    // One frame count serves all three tracks of a layer, and it is taken from the scale track.
    data.frames = layer.scaleTrack.frameCount;
    data.speed = layer.anim.speed;
    data.scaleKeyCount = layer.scaleTrack.keyCount;
    data.scaleKeys = layer.scaleTrack.keys;
    data.rotationKeyCount = layer.rotationTrack.keyCount;
    data.rotationKeys = layer.rotationTrack.keys;
    data.translationKeyCount = layer.translationTrack.keyCount;
    data.translationKeys = layer.translationTrack.keys;
  }
}

namespace {

void putCombiner(uint8_t* at, const TevCombiner& c) {
  // If kBytes is larger than the values listed, the remaining bytes are zero.
  const uint8_t bytes[TevCombiner::kBytes] = {c.a, c.b, c.c, c.d, c.op, c.bias, c.scale, c.clamp, c.out};
  std::memcpy(at, bytes, sizeof bytes);
}

void fillStage(RZNTevStage& entry, const TevStage& s, int n) {
  uint8_t* b = entry.bytes;
  b[0] = static_cast<uint8_t>(n);
  b[1] = s.texCoord;
  b[2] = s.texMap;
  b[3] = s.channel;
  b[4] = s.stageByte3;
  b[5] = s.stageByte4;
  putCombiner(b + 6, s.colourCombiner);
  // The colour combiner has bytes 6 to 17 to itself, so kBytes can be at most 12 before this write
  // would overlap it.
  putCombiner(b + 18, s.alphaCombiner);
}

void fillGroup(RZNTevInfo& group, const TevBlock& tev) {
  // The slot may still hold a candidate that convertTev found to be a duplicate, so it is reset
  // before filling.
  group = RZNTevInfo();
  for (int i = 0; i < RZNTevInfo::kRegisters; ++i) {
    const TevRegisterRecord& r = tev.registers[i];
    RZNTevRegister& reg = group.registers[i];
    reg.colour = r.colour;
    reg.frames = r.colourTrack.frameCount;
    reg.speed = r.anim.speed;
    reg.colourKeyCount = r.colourTrack.keyCount;
    reg.colourKeys = r.colourTrack.keys;
    reg.alphaKeyCount = r.alphaTrack.keyCount;
    reg.alphaKeys = r.alphaTrack.keys;
  }
  for (int i = 0; i < RZNTevInfo::kKonstColours; ++i) group.konst[i] = tev.konst[i].colour;
  group.stageCount = tev.usedStages();
  group.stages = group.stageCount ? new RZNTevStage[group.stageCount] : nullptr;
  for (int s = 0; s < group.stageCount; ++s) fillStage(group.stages[s], tev.stages[s], s);
}

}  // namespace

void KmbMaterialRecord::convertTev(Material& m) {
  int count = shape->tevGroupCount;
  // The model sized the table for one group per material; a table already full (or none)
  // cannot take a candidate, so such a material keeps no group.
  if (!shape->tevGroups || count >= tevCapacity) {
    m.tevIndex = -1;
    m.tevInfo = nullptr;
    return;
  }
  // The candidate is built in the first free slot, just past the counted groups, and becomes part
  // of the table only when the count is raised. With 3 groups and a match at 1, tevIndex is 1 and
  // slot 3 is reused next time; without a match tevIndex is 3 and the count becomes 4.
  RZNTevInfo& candidate = shape->tevGroups[count];
  fillGroup(candidate, *tev);
  m.tevIndex = count;
  for (int k = 0; k < count; ++k) {
    if (candidate.isSame(shape->tevGroups[k])) {
      m.tevIndex = k;
      unitPrint("Using already existing tevgroup!\n");
      break;
    }
  }
  if (m.tevIndex == count) shape->tevGroupCount = count + 1;
  // This points into the shape's table, so the table must stay where it is while materials use it.
  m.tevInfo = &shape->tevGroups[m.tevIndex];
}
