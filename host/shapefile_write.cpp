// Writing a shape as a result file: members in the order of their keys, as a dumped
// document has them, so the text is the one the file format has always had.
#include "host/shapefile.h"

#include <iterator>

#include "host/shapefile_collision.h"
#include "host/shapefile_json.h"

using nlohmann::json;

namespace {

// PrettyJson picks the number's form from T: floating types as reals, signed ones as signed
// integers, the rest as unsigned. A uint8_t of 65 is therefore written as 65, not as a character,
// and a bool as 0 or 1.
template <class T>
void member(PrettyJson& out, std::string_view key, T value) {
  out.key(key);
  out.number(value);
}

// A null pointer is written as "", so the member is present either way and a reader cannot tell a
// missing text from an empty one.
void textMember(PrettyJson& out, std::string_view key, const char* text) {
  out.key(key);
  out.string(text ? text : "");
}

template <class C>
void colourMember(PrettyJson& out, std::string_view key, const C& c) {
  out.key(key);
  // The element type follows the colour's own channels, so signed channels keep their sign: -5
  // stays -5. The braces refuse, at compile time, a channel that would be narrowed to the type of
  // r.
  decltype(c.r) rgba[] = {c.r, c.g, c.b, c.a};
  out.numbers(rgba, 4);
}

// Writes an animation track as an array of keys. A null pointer or a count of 0 or less gives an
// empty array, while the count member the callers write beforehand still shows the stored number:
// a count of 3 without keys reads as 3 beside [].
template <class Key>
void keysMember(PrettyJson& out, std::string_view name, int count, const Key* keys) {
  out.key(name);
  out.beginArray();
  for (int k = 0; keys && k < count; ++k) {
    out.beginObject();
    out.key("channels");
    out.beginArray();
    // The number of channels comes from the Key type, so one template serves tracks of different
    // widths.
    for (const auto& c : keys[k].channel) {
      out.beginObject();
      member(out, "inSlope", c.inSlope);
      member(out, "outSlope", c.outSlope);
      member(out, "value", c.value);
      out.endObject();
    }
    out.endArray();
    member(out, "frame", keys[k].frame);
    out.endObject();
  }
  out.endArray();
}

// Each key count comes just before its array because 'C' sorts before 's': "rotationKeyCount",
// then "rotationKeys". A new member has to be placed by the same byte order.
void writeTexData(PrettyJson& out, const RZNTextureData& d) {
  out.beginObject();
  member(out, "attrIndex", d.attrIndex);
  member(out, "bumpType", d.bumpType);
  member(out, "frames", d.frames);
  member(out, "layerType", d.layerType);
  member(out, "mapping", d.mapping);
  member(out, "matrixSlot", d.matrixSlot);
  member(out, "rotationKeyCount", d.rotationKeyCount);
  keysMember(out, "rotationKeys", d.rotationKeyCount, d.rotationKeys);
  member(out, "scaleKeyCount", d.scaleKeyCount);
  keysMember(out, "scaleKeys", d.scaleKeyCount, d.scaleKeys);
  member(out, "source", d.source);
  member(out, "speed", d.speed);
  out.key("srt");
  // The length is taken from the declared array, so it follows a change of the array's size.
  out.numbers(d.srt, std::size(d.srt));
  member(out, "translationKeyCount", d.translationKeyCount);
  keysMember(out, "translationKeys", d.translationKeyCount, d.translationKeys);
  member(out, "wrapS", d.wrapS);
  member(out, "wrapT", d.wrapT);
  out.endObject();
}

// The konst colours and registers are written in full, whatever stageCount says; only the stages
// depend on that count and on a pointer that may be null.
void writeTevGroup(PrettyJson& out, const RZNTevInfo& t) {
  out.beginObject();
  out.key("konst");
  out.beginArray();
  for (const Colour& c : t.konst) {
    uint8_t rgba[] = {c.r, c.g, c.b, c.a};
    out.numbers(rgba, 4);
  }
  out.endArray();
  out.key("registers");
  out.beginArray();
  for (const RZNTevRegister& r : t.registers) {
    out.beginObject();
    member(out, "alphaKeyCount", r.alphaKeyCount);
    keysMember(out, "alphaKeys", r.alphaKeyCount, r.alphaKeys);
    colourMember(out, "colour", r.colour);
    member(out, "colourKeyCount", r.colourKeyCount);
    keysMember(out, "colourKeys", r.colourKeyCount, r.colourKeys);
    member(out, "frames", r.frames);
    member(out, "speed", r.speed);
    out.endObject();
  }
  out.endArray();
  member(out, "stageCount", t.stageCount);
  out.key("stages");
  out.beginArray();
  // A stage is written as a flat array of kTevStageBytes numbers, without names for its bytes.
  for (int s = 0; t.stages && s < t.stageCount; ++s) out.numbers(t.stages[s].bytes, kTevStageBytes);
  out.endArray();
  out.endObject();
}

// Writes a value only, so the caller must have written the key. A missing mesh becomes null, which
// keeps it distinct from a mesh without packets.
void writeMesh(PrettyJson& out, const Mesh* mesh) {
  if (!mesh) {
    out.null();
    return;
  }
  out.beginObject();
  member(out, "flags", mesh->flags);
  out.key("packets");
  out.beginArray();
  for (int p = 0; mesh->packets && p < mesh->packetCount; ++p) {
    const Packet& packet = mesh->packets[p];
    out.beginObject();
    out.key("displayLists");
    out.beginArray();
    // A display list contributes just its flags. Packets and lists have no count members; the
    // array lengths carry them.
    for (int d = 0; packet.displayLists && d < packet.displayListCount; ++d) {
      out.beginObject();
      member(out, "flags", packet.displayLists[d].flags);
      out.endObject();
    }
    out.endArray();
    out.endObject();
  }
  out.endArray();
  out.endObject();
}

// Serves both the groups of a joint and the shape's material table, so a material reachable from
// both is written out in full in each place.
void writeMaterial(PrettyJson& out, const Material& m) {
  out.beginObject();
  member(out, "alphaKeyCount", m.alphaKeyCount);
  keysMember(out, "alphaKeys", m.alphaKeyCount, m.alphaKeys);
  colourMember(out, "colour", m.colour);
  member(out, "colourFrames", m.colourFrames);
  member(out, "colourKeyCount", m.colourKeyCount);
  keysMember(out, "colourKeys", m.colourKeyCount, m.colourKeys);
  member(out, "colourSpeed", m.colourSpeed);
  member(out, "flags", m.flags);
  member(out, "hasBump", m.hasBump);
  member(out, "lightFlags", m.lightFlags);
  textMember(out, "name", m.name);
  member(out, "peBlend", m.peBlend);
  member(out, "peDepth", m.peDepth);
  member(out, "peSelect", m.peSelect);
  member(out, "peTest", m.peTest);
  member(out, "shininess", m.shininess);
  member(out, "tevIndex", m.tevIndex);
  member(out, "texCount", m.texCount);
  out.key("texData");
  out.beginArray();
  for (int i = 0; m.texData && i < m.texCount; ++i) writeTexData(out, m.texData[i]);
  out.endArray();
  member(out, "texGenCount", m.texGenCount);
  out.key("texGens");
  out.beginArray();
  for (int i = 0; m.texGens && i < m.texGenCount; ++i) {
    const TexGen& g = m.texGens[i];
    // These four have no keys, so their position is their meaning: coord 0, type 1, source 4,
    // matrix 60 gives [0, 1, 4, 60]. Reordering them changes the format.
    uint8_t fields[] = {g.coord, g.type, g.source, g.matrix};
    out.numbers(fields, 4);
  }
  out.endArray();
  out.key("texVector");
  float xyz[] = {m.texVector.x, m.texVector.y, m.texVector.z};
  out.numbers(xyz, 3);
  out.endObject();
}

void writeJoints(PrettyJson& out, const BaseShape& shape) {
  out.key("joints");
  out.beginArray();
  for (int j = 0; shape.joints && j < shape.jointCount; ++j) {
    const Joint& joint = shape.joints[j];
    out.beginObject();
    out.key("groups");
    out.beginArray();
    const MatPolyGroup* g = joint.groups;
    // The groups form a linked list that is also counted, and the walk ends at whichever runs out
    // first: a count of 3 over two linked groups writes two, and a count of 1 writes the first
    // alone.
    for (int n = 0; g && n < joint.groupCount; ++n, g = g->next) {
      out.beginObject();
      out.key("material");
      // The null branch is needed because a key must be followed by a value before the next key.
      if (g->material) writeMaterial(out, *g->material);
      else out.null();
      member(out, "materialIndex", g->materialIndex);
      out.key("mesh");
      writeMesh(out, g->mesh);
      out.endObject();
    }
    out.endArray();
    textMember(out, "name", joint.name);
    out.endObject();
  }
  out.endArray();
}

void writeLightGroups(PrettyJson& out, const BaseShape& shape) {
  out.key("lightGroups");
  out.beginArray();
  // The node in shape.lightGroups is only the parent: its children are the entries, in sibling
  // order, and no count is involved.
  for (const CoreNode* n = shape.lightGroups ? shape.lightGroups->Child() : nullptr; n; n = n->Next()) {
    // The cast is unchecked, so every child under that node has to be a LightGroup.
    const auto* group = static_cast<const LightGroup*>(n);
    out.beginObject();
    member(out, "joint", group->joint);
    textMember(out, "name", group->Name());
    out.endObject();
  }
  out.endArray();
}

// Describes the textures without their image data; byteCount gives a size, but no texels are
// written.
void writeTextures(PrettyJson& out, const BaseShape& shape) {
  out.key("textures");
  out.beginArray();
  for (int i = 0; shape.texImgs && i < shape.texImgCount; ++i) {
    const TexImg& t = shape.texImgs[i];
    out.beginObject();
    member(out, "byteCount", t.byteCount);
    member(out, "format", t.format);
    member(out, "height", t.height);
    member(out, "index", t.index);
    member(out, "mipmaps", t.mipmaps);
    textMember(out, "name", t.name);
    member(out, "width", t.width);
    out.endObject();
  }
  out.endArray();
}

void writeTexAttrs(PrettyJson& out, const BaseShape& shape) {
  out.key("texAttrs");
  out.beginArray();
  for (int i = 0; shape.texAttrs && i < shape.texAttrCount; ++i) {
    const TexAttr& a = shape.texAttrs[i];
    out.beginObject();
    // Here the key differs from the field's name, and it is the key, "image", that decides the
    // member's place before "index".
    member(out, "image", a.imageIndex);
    member(out, "index", a.index);
    member(out, "mode", a.mode);
    member(out, "value", a.value);
    member(out, "wrapFlags", a.wrapFlags);
    out.endObject();
  }
  out.endArray();
}

}  // namespace

// The helpers that take the shape write their own key and array; writeMaterial and writeTevGroup
// write a bare value, so their keys and arrays are opened here.
void writeShapeJson(const BaseShape& shape, PrettyJson& out) {
  // Members in the order of their keys, as a dumped document has them.
  out.beginObject();
  writeCollision(shape, out);
  writeJoints(out, shape);
  writeLightGroups(out, shape);
  out.key("materials");
  out.beginArray();
  for (int i = 0; shape.materials && i < shape.materialCount; ++i) writeMaterial(out, shape.materials[i]);
  out.endArray();
  textMember(out, "name", shape.name);
  out.key("tevGroups");
  out.beginArray();
  for (int i = 0; shape.tevGroups && i < shape.tevGroupCount; ++i) writeTevGroup(out, shape.tevGroups[i]);
  out.endArray();
  // "texAttrs" precedes "textures" because 'A' has a smaller byte value than 't'.
  writeTexAttrs(out, shape);
  writeTextures(out, shape);
  out.endObject();
}

std::string shapeJsonText(const BaseShape& shape) {
  PrettyJson out;
  writeShapeJson(shape, out);
  // Adds the closing line break. The result can be ignored, since only writes to a file descriptor
  // can set the failure flag.
  out.finish();
  // text() is a view into the writer's buffer, which is freed on return, so the text is copied.
  return std::string(out.text());
}

// Going through the text keeps a single list of members for both forms. A float that is not finite
// arrives in the document as null.
json shapeToJson(const BaseShape& shape) { return json::parse(shapeJsonText(shape)); }
