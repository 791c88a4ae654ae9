#include "host/shapefile.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "host/shapefile_collision.h"
#include "host/shapefile_json.h"

using nlohmann::json;

namespace {

// Reading stops at the first fault; its text names the field.
struct ShapeFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& member(const json& object, const char* key, const std::string& where) {
  auto found = object.find(key);
  if (found == object.end()) throw ShapeFault(where + " needs \"" + key + "\"");
  return *found;
}

const json* optionalMember(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const json& arrayIn(const json& object, const char* key, const std::string& where) {
  static const json empty = json::array();
  const json* found = optionalMember(object, key);
  if (!found) return empty;
  if (!found->is_array()) throw ShapeFault(where + " \"" + key + "\" must be an array");
  return *found;
}

template <class T>
T number(const json& value, const std::string& where) {
  if (!value.is_number()) throw ShapeFault(where + " must be a number");
  if constexpr (std::is_integral_v<T>) {
    if (!value.is_number_integer()) throw ShapeFault(where + " must be a whole number");
    auto wide = value.get<int64_t>();
    if (wide < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        wide > static_cast<int64_t>(std::numeric_limits<T>::max()))
      throw ShapeFault(where + " is out of range");
    return static_cast<T>(wide);
  } else {
    // Converting a double beyond the float range is undefined, and would turn the value
    // into something the file does not say.
    double wide = value.get<double>();
    if (std::fabs(wide) > static_cast<double>(std::numeric_limits<T>::max()))
      throw ShapeFault(where + " is out of range");
    return static_cast<T>(wide);
  }
}

template <class T>
void optionalNumber(const json& object, const char* key, T& into, const std::string& where) {
  if (const json* v = optionalMember(object, key)) into = number<T>(*v, where + "." + key);
}

template <class T, size_t N>
void numberArray(const json& value, T (&into)[N], const std::string& where) {
  if (!value.is_array() || value.size() != N) throw ShapeFault(where + " must hold " + std::to_string(N) + " numbers");
  for (size_t i = 0; i < N; ++i) into[i] = number<T>(value[i], where);
}

template <class T>
void member(PrettyJson& out, std::string_view key, T value) {
  out.key(key);
  out.number(value);
}

void textMember(PrettyJson& out, std::string_view key, const char* text) {
  out.key(key);
  out.string(text ? text : "");
}

template <class C>
void colourMember(PrettyJson& out, std::string_view key, const C& c) {
  out.key(key);
  decltype(c.r) rgba[] = {c.r, c.g, c.b, c.a};
  out.numbers(rgba, 4);
}

template <class Key>
void keysMember(PrettyJson& out, std::string_view name, int count, const Key* keys) {
  out.key(name);
  out.beginArray();
  for (int k = 0; keys && k < count; ++k) {
    out.beginObject();
    out.key("channels");
    out.beginArray();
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
  out.numbers(d.srt, std::size(d.srt));
  member(out, "translationKeyCount", d.translationKeyCount);
  keysMember(out, "translationKeys", d.translationKeyCount, d.translationKeys);
  member(out, "wrapS", d.wrapS);
  member(out, "wrapT", d.wrapT);
  out.endObject();
}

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
  for (int s = 0; t.stages && s < t.stageCount; ++s) out.numbers(t.stages[s].bytes, kTevStageBytes);
  out.endArray();
  out.endObject();
}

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
    for (int n = 0; g && n < joint.groupCount; ++n, g = g->next) {
      out.beginObject();
      out.key("material");
      if (g->material)
        writeMaterial(out, *g->material);
      else
        out.null();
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
  for (const CoreNode* n = shape.lightGroups ? shape.lightGroups->Child() : nullptr; n; n = n->Next()) {
    const auto* group = static_cast<const LightGroup*>(n);
    out.beginObject();
    member(out, "joint", group->joint);
    textMember(out, "name", group->Name());
    out.endObject();
  }
  out.endArray();
}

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
  writeTexAttrs(out, shape);
  writeTextures(out, shape);
  out.endObject();
}

std::string shapeJsonText(const BaseShape& shape) {
  PrettyJson out;
  writeShapeJson(shape, out);
  out.finish();
  return out.text();
}

json shapeToJson(const BaseShape& shape) { return json::parse(shapeJsonText(shape)); }

// Builds a ShapeFile's records from JSON, throwing ShapeFault at the first bad field.
class ShapeFileReader {
 public:
  explicit ShapeFileReader(ShapeFile& file) : f_(file) {}

  void read(const json& doc) {
    if (!doc.is_object()) throw ShapeFault("a shape file holds one JSON object");
    BaseShape& s = f_.shape;
    s.name = text(optionalMember(doc, "name"), "name");
    readMaterials(arrayIn(doc, "materials", "shape"));
    readJoints(arrayIn(doc, "joints", "shape"));
    readLightGroups(arrayIn(doc, "lightGroups", "shape"));
    collisionFromJson(doc, s);
  }

 private:
  ShapeFile& f_;

  const char* text(const json* value, const std::string& where) {
    if (!value) return f_.texts_.emplace_back().c_str();
    if (!value->is_string()) throw ShapeFault(where + " must be a text");
    return f_.texts_.emplace_back(value->get<std::string>()).c_str();
  }

  void readMaterials(const json& list) {
    f_.materials_.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      readMaterial(list[i], f_.materials_[i], "materials[" + std::to_string(i) + "]");
    f_.shape.materialCount = static_cast<int>(f_.materials_.size());
    f_.shape.materials = f_.materials_.empty() ? nullptr : f_.materials_.data();
  }

  void readMaterial(const json& j, Material& m, const std::string& where) {
    if (!j.is_object()) throw ShapeFault(where + " must be an object");
    m.name = text(&member(j, "name", where), where + ".name");
    optionalNumber(j, "flags", m.flags, where);
    if (const json* c = optionalMember(j, "colour")) {
      uint8_t rgba[4];
      numberArray(*c, rgba, where + ".colour");
      m.colour = Colour{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    optionalNumber(j, "colourFrames", m.colourFrames, where);
    optionalNumber(j, "colourSpeed", m.colourSpeed, where);
    optionalNumber(j, "lightFlags", m.lightFlags, where);
    optionalNumber(j, "shininess", m.shininess, where);
    optionalNumber(j, "peSelect", m.peSelect, where);
    optionalNumber(j, "peTest", m.peTest, where);
    optionalNumber(j, "peDepth", m.peDepth, where);
    optionalNumber(j, "peBlend", m.peBlend, where);
    if (const json* v = optionalMember(j, "texVector")) {
      float xyz[3];
      numberArray(*v, xyz, where + ".texVector");
      m.texVector = Vector3f(xyz[0], xyz[1], xyz[2]);
    }
    optionalNumber(j, "hasBump", m.hasBump, where);
    optionalNumber(j, "tevIndex", m.tevIndex, where);
    readTexGens(arrayIn(j, "texGens", where), m, where + ".texGens");
    readTexData(arrayIn(j, "texData", where), m, where + ".texData");
  }

  void readTexGens(const json& list, Material& m, const std::string& where) {
    auto& gens = f_.texGens_.emplace_back(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      uint8_t b[4];
      numberArray(list[i], b, where);
      gens[i] = TexGen{b[0], b[1], b[2], b[3]};
    }
    m.texGenCount = static_cast<int>(gens.size());
    m.texGens = gens.empty() ? nullptr : gens.data();
  }

  void readTexData(const json& list, Material& m, const std::string& where) {
    auto& layers = f_.texData_.emplace_back(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      const json& j = list[i];
      RZNTextureData& d = layers[i];
      if (!j.is_object()) throw ShapeFault(where + " entries must be objects");
      optionalNumber(j, "attrIndex", d.attrIndex, where);
      optionalNumber(j, "wrapS", d.wrapS, where);
      optionalNumber(j, "wrapT", d.wrapT, where);
      optionalNumber(j, "layerType", d.layerType, where);
      optionalNumber(j, "mapping", d.mapping, where);
      optionalNumber(j, "source", d.source, where);
      optionalNumber(j, "bumpType", d.bumpType, where);
      optionalNumber(j, "matrixSlot", d.matrixSlot, where);
      if (const json* srt = optionalMember(j, "srt")) numberArray(*srt, d.srt, where + ".srt");
      optionalNumber(j, "frames", d.frames, where);
      optionalNumber(j, "speed", d.speed, where);
    }
    m.texCount = static_cast<int>(layers.size());
    m.texData = layers.empty() ? nullptr : layers.data();
  }

  void readJoints(const json& list) {
    f_.joints_.resize(list.size());
    for (size_t j = 0; j < list.size(); ++j) {
      std::string where = "joints[" + std::to_string(j) + "]";
      if (!list[j].is_object()) throw ShapeFault(where + " must be an object");
      Joint& joint = f_.joints_[j];
      joint.name = text(&member(list[j], "name", where), where + ".name");
      const json& groups = arrayIn(list[j], "groups", where);
      MatPolyGroup* previous = nullptr;
      for (size_t g = 0; g < groups.size(); ++g) {
        MatPolyGroup& group = readGroup(groups[g], where + ".groups[" + std::to_string(g) + "]");
        (previous ? previous->next : joint.groups) = &group;
        previous = &group;
      }
      joint.groupCount = static_cast<int>(groups.size());
    }
    f_.shape.jointCount = static_cast<int>(f_.joints_.size());
    f_.shape.joints = f_.joints_.empty() ? nullptr : f_.joints_.data();
  }

  MatPolyGroup& readGroup(const json& j, const std::string& where) {
    if (!j.is_object()) throw ShapeFault(where + " must be an object");
    MatPolyGroup& group = f_.groups_.emplace_back();
    int material = number<int>(member(j, "material", where), where + ".material");
    if (material < 0 || material >= f_.shape.materialCount)
      throw ShapeFault(where + ".material " + std::to_string(material) + " is not a position in \"materials\"");
    group.material = &f_.materials_[static_cast<size_t>(material)];
    group.materialIndex = material;
    optionalNumber(j, "materialIndex", group.materialIndex, where);
    if (const json* mesh = optionalMember(j, "mesh")) group.mesh = &readMesh(*mesh, where + ".mesh");
    return group;
  }

  Mesh& readMesh(const json& j, const std::string& where) {
    if (!j.is_object()) throw ShapeFault(where + " must be an object");
    Mesh& mesh = f_.meshes_.emplace_back();
    optionalNumber(j, "flags", mesh.flags, where);
    const json& packets = arrayIn(j, "packets", where);
    auto& packetStore = f_.packets_.emplace_back(packets.size());
    for (size_t p = 0; p < packets.size(); ++p) {
      std::string at = where + ".packets[" + std::to_string(p) + "]";
      if (!packets[p].is_object()) throw ShapeFault(at + " must be an object");
      const json& lists = arrayIn(packets[p], "displayLists", at);
      auto& listStore = f_.displayLists_.emplace_back(lists.size());
      for (size_t d = 0; d < lists.size(); ++d) {
        if (!lists[d].is_object()) throw ShapeFault(at + ".displayLists entries must be objects");
        optionalNumber(lists[d], "flags", listStore[d].flags, at + ".displayLists");
      }
      packetStore[p].displayListCount = static_cast<int>(listStore.size());
      packetStore[p].displayLists = listStore.empty() ? nullptr : listStore.data();
    }
    mesh.packetCount = static_cast<int>(packetStore.size());
    mesh.packets = packetStore.empty() ? nullptr : packetStore.data();
    return mesh;
  }

  void readLightGroups(const json& list) {
    f_.shape.lightGroups = &f_.lightRoot_;
    for (size_t i = 0; i < list.size(); ++i) {
      std::string where = "lightGroups[" + std::to_string(i) + "]";
      if (!list[i].is_object()) throw ShapeFault(where + " must be an object");
      LightGroup& group = f_.lightGroups_.emplace_back();
      group.joint = number<int>(member(list[i], "joint", where), where + ".joint");
      group.setName(text(&member(list[i], "name", where), where + ".name"));
      f_.lightGroupNames_.push_back(group.Name());
      f_.lightRoot_.add(&group);
    }
  }
};

ShapeFile::ShapeFile() = default;

ShapeFile::~ShapeFile() {
  // An import renames light groups with copies from StdSystem::stringDup.
  for (size_t i = 0; i < lightGroups_.size(); ++i)
    if (lightGroups_[i].Name() != lightGroupNames_[i]) GlobalFree(const_cast<char*>(lightGroups_[i].Name()));
}

std::unique_ptr<ShapeFile> ShapeFile::fromJson(const json& document, std::string& error) {
  auto file = std::make_unique<ShapeFile>();
  try {
    ShapeFileReader(*file).read(document);
  } catch (const std::exception& fault) {
    error = fault.what();
    return nullptr;
  }
  return file;
}

std::unique_ptr<ShapeFile> ShapeFile::load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return nullptr;
  }
  json document;
  try {
    document = json::parse(in, nullptr, false);
  } catch (const std::exception& fault) {
    // Opening succeeds on a directory, and a read error only shows while parsing.
    error = "cannot read " + path + ": " + fault.what();
    return nullptr;
  }
  if (document.is_discarded()) {
    error = path + " is not valid JSON";
    return nullptr;
  }
  auto file = fromJson(document, error);
  if (!file) error = path + ": " + error;
  return file;
}
