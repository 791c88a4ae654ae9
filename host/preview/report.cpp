/*
 * Describes a shape as JSON in one of two forms and writes its texture previews on the way. For
 * textures, entries are built first and collect a list of drawings, worker threads then decode and
 * write those, and the results are put back into the entries in the same order. Materials are
 * described after that from the shape alone. The triangle form instead joins a listing with the
 * attribute words in the shape and picks warnings out of console lines.
 */
#include "host/preview/report.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <span>
#include <thread>

#include "host/preview/gxtexture.h"
#include "host/preview/pngfile.h"

namespace inspect {

namespace {

// One picture to draw: a level of a texture.
struct Drawing {
  // Points into the shape's image array, which must stay in place until the drawing is done.
  const TexImg* image;
  gx::Level level;
  int levelIndex;
  std::string file;  // relative to the output folder
  // Starts as the level's entry; draw() adds the tile counts and the picture's path or the reason
  // there is none.
  Json result;
};

std::string textOf(const char* name) { return name ? name : ""; }

// Returns the part of the level that is present, possibly cut short. With 100 bytes in all, a
// level at offset 64 needing 64 gets 36; one at offset 100 or beyond gets nothing. A negative
// byteCount counts as 0.
std::span<const uint8_t> levelData(const TexImg& image, const gx::Level& level) {
  auto have = static_cast<uint64_t>(std::max(0, image.byteCount));
  if (!image.data || level.offset >= have) return {};
  return {image.data + level.offset, static_cast<size_t>(std::min(level.bytes, have - level.offset))};
}

// Opening a file creates no folders, so the subfolder named in d.file has to exist under dir;
// otherwise the entry gets a null png and the error text. Data that is cut short is still drawn,
// and the tile counts show how much of it was there.
void draw(Drawing& d, const std::filesystem::path& dir, gx::Picture& picture) {
  gx::decodeLevelInto(d.image->format, levelData(*d.image, d.level), d.level.width, d.level.height, picture);
  d.result["tilesDecoded"] = picture.tilesDecoded;
  d.result["tilesNeeded"] = picture.tilesNeeded;
  std::string error;
  if (writePng((dir / d.file).string(), picture, error)) {
    d.result["png"] = d.file;
  } else {
    d.result["png"] = nullptr;
    d.result["reason"] = error;
  }
}

// Draws on several threads: writing the PNGs is most of the work. The calling thread draws
// too, and tells `decoded` what all of them have done after each of its pictures.
void drawAll(std::vector<Drawing>& drawings, const std::filesystem::path& dir, const Progressed& decoded) {
  std::atomic<size_t> nextIndex{0};
  std::atomic<uint64_t> done{0};
  // Each thread reuses one picture's memory.
  auto drawNext = [&](gx::Picture& picture) {
    // The atomic increment hands each index to one thread, so no two threads touch the same
    // Drawing and the results need no lock. The vector must not grow meanwhile. Each thread steps
    // past the end once and stops.
    size_t i = nextIndex++;
    if (i >= drawings.size()) return false;
    draw(drawings[i], dir, picture);
    done += levelData(*drawings[i].image, drawings[i].level).size();
    return true;
  };
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into 1.
  size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads = std::min(threads, drawings.size());
  std::vector<std::jthread> pool;
  // Starts at 1 because the calling thread is one of the count: three drawings on a large machine
  // give two workers. No drawings give none.
  for (size_t t = 1; t < threads; ++t)
    pool.emplace_back([&] {
      gx::Picture own;
      while (drawNext(own)) {
      }
    });
  uint64_t told = 0;
  // Only the calling thread runs the callback, so it needs no locking of its own. It receives the
  // bytes added since the last call, not a running total; reading the counter once keeps both uses
  // of it consistent while workers add more.
  auto tell = [&] {
    uint64_t now = done;
    if (decoded && now > told) decoded(now - told);
    told = now;
  };
  gx::Picture picture;
  while (drawNext(picture)) tell();
  // Destroying the jthreads joins them. Only then is the byte count final, so the tell() after it
  // reports what the workers finished after the caller's last picture, and the results can be
  // read.
  pool.clear();
  tell();
}

Json levelEntry(int index, const gx::Level& level) {
  return Json{{"level", index}, {"width", level.width}, {"height", level.height}, {"bytesNeeded", level.bytes}};
}

// The levels that have data are drawn (or say why not); the rest are only counted.
Json textureEntry(const TexImg& image, std::vector<Drawing>& drawings) {
  const char* name = gx::formatName(image.format);
  Json t = {{"index", image.index},       {"name", textOf(image.name)},
            {"format", image.format},     {"formatName", name ? name : "unknown"},
            {"width", image.width},       {"height", image.height},
            {"mipLevels", image.mipmaps}, {"byteCount", image.byteCount}};
  Json levels = Json::array();
  // Returns before "complete" and "bytesNeeded" are set; code that reads those keys has to allow
  // for their absence.
  if (!gx::isDecodable(image.format)) {
    t["levels"] = levels;
    t["reason"] = "the host does not convert this format: listed, not decoded";
    return t;
  }
  std::vector<gx::Level> all = gx::levelsOf(image.format, image.width, image.height, image.mipmaps);
  // Levels lie one after another, so the end of the last one is the size of the whole picture.
  uint64_t needed = all.empty() ? 0 : all.back().offset + all.back().bytes;
  int withoutData = 0;
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const gx::Level& level = all[static_cast<size_t>(i)];
    // Offsets only grow, so once a level has no data the later ones have none either. A level with
    // some of its bytes is still drawn.
    if (levelData(image, level).empty()) {
      ++withoutData;
      continue;
    }
    Json entry = levelEntry(i, level);
    // Tested before anything is decoded, so the memory for such a level is not claimed. Widening
    // to 64 bits first keeps the product from overflowing int.
    if (static_cast<uint64_t>(level.width) * static_cast<uint64_t>(level.height) > kMaxPreviewTexels) {
      entry["png"] = nullptr;
      entry["reason"] = "larger than the 4096 x 4096 texels a preview is drawn for";
      levels.push_back(entry);
      continue;
    }
    std::string file = "textures/" + std::to_string(image.index) + "_" + std::to_string(i) + ".png";
    drawings.push_back(Drawing{&image, level, i, file, entry});
    // The null holds the level's place. describeKmb() fills nulls with drawings in order, so each
    // null needs exactly one pushed Drawing, and a level refused above adds neither.
    levels.push_back(nullptr);  // filled from the drawing
  }
  t["bytesNeeded"] = needed;
  t["complete"] = static_cast<uint64_t>(std::max(0, image.byteCount)) >= needed;
  // Only reached when fewer bytes are held than needed, so the unsigned subtraction cannot wrap:
  // 100 needed and 64 held gives 36.
  if (!t["complete"].get<bool>()) t["shortBy"] = needed - static_cast<uint64_t>(std::max(0, image.byteCount));
  t["levels"] = levels;
  t["levelsWithoutData"] = withoutData;
  return t;
}

Json colourOf(const Colour& c) { return Json::array({c.r, c.g, c.b, c.a}); }
// Values are passed on unclamped; the page limits them when it draws a swatch.
Json colourOf(const ShortColour& c) { return Json::array({c.r, c.g, c.b, c.a}); }

// A valid index into the shape's groups wins over the material's own pointer. That pointer may be
// null, which the caller tests.
const RZNTevInfo* tevOf(const BaseShape& shape, const Material& m) {
  if (m.tevIndex >= 0 && m.tevIndex < shape.tevGroupCount && shape.tevGroups) return &shape.tevGroups[m.tevIndex];
  return m.tevInfo;
}

// Goes from layer to attribute to image, preferring the attribute's direct pointer over its index.
// Each index is checked against its count, and a broken step gives nullptr, written as a null
// image.
const TexImg* imageOfLayer(const BaseShape& shape, const RZNTextureData& layer) {
  if (layer.attrIndex < 0 || layer.attrIndex >= shape.texAttrCount || !shape.texAttrs) return nullptr;
  const TexAttr& attr = shape.texAttrs[layer.attrIndex];
  if (attr.image) return attr.image;
  if (attr.imageIndex >= 0 && attr.imageIndex < shape.texImgCount && shape.texImgs) {
    return &shape.texImgs[attr.imageIndex];
  }
  return nullptr;
}

// Tracks without keys are left out, so the length of the list is the number of animated tracks.
void addTrack(Json& tracks, const std::string& name, int keys) {
  if (keys > 0) tracks.push_back(Json{{"track", name}, {"keys", keys}});
}

// Besides returning the layer, this appends its tracks to the material's shared list; the prefix
// tells the layers apart, as in "layer 1 scale".
Json layerEntry(const BaseShape& shape, const RZNTextureData& layer, int index, Json& tracks) {
  Json l = {{"layer", index}, {"type", layer.layerType}, {"attrIndex", layer.attrIndex}};
  const TexImg* image = imageOfLayer(shape, layer);
  l["image"] = image ? Json(image->index) : Json(nullptr);
  if (image) l["imageName"] = textOf(image->name);
  std::string prefix = "layer " + std::to_string(index) + " ";
  addTrack(tracks, prefix + "scale", layer.scaleKeyCount);
  addTrack(tracks, prefix + "rotation", layer.rotationKeyCount);
  addTrack(tracks, prefix + "translation", layer.translationKeyCount);
  return l;
}

Json materialEntry(const BaseShape& shape, const Material& m) {
  Json tracks = Json::array();
  addTrack(tracks, "colour", m.colourKeyCount);
  addTrack(tracks, "alpha", m.alphaKeyCount);
  Json layers = Json::array();
  for (int i = 0; i < m.texCount && m.texData; ++i) layers.push_back(layerEntry(shape, m.texData[i], i, tracks));
  Json colours = {{"material", colourOf(m.colour)}};
  int stages = 0;
  // Without TEV data the stage count stays 0 and the colours lack "registers" and "konst"; the
  // page relies on that absence.
  if (const RZNTevInfo* tev = tevOf(shape, m)) {
    stages = tev->stageCount;
    Json registers = Json::array(), konst = Json::array();
    for (int r = 0; r < RZNTevInfo::kRegisters; ++r) {
      registers.push_back(colourOf(tev->registers[r].colour));
      addTrack(tracks, "register " + std::to_string(r) + " colour", tev->registers[r].colourKeyCount);
      addTrack(tracks, "register " + std::to_string(r) + " alpha", tev->registers[r].alphaKeyCount);
    }
    for (const Colour& k : tev->konst) konst.push_back(colourOf(k));
    colours["registers"] = registers;
    colours["konst"] = konst;
  }
  return Json{
      {"name", textOf(m.name)}, {"layers", layers}, {"tevStages", stages}, {"colours", colours}, {"tracks", tracks}};
}

// The filter's lines that say something went wrong, each missing triangle with its corners.
std::vector<std::string> jmpWarnings(const std::vector<std::string>& console) {
  static const char* const kMarks[] = {"COULD NOT FIND", "not counted", "skipped", "does not fit", "no shape"};
  std::vector<std::string> warnings;
  bool cornersNext = false;
  for (const std::string& line : console) {
    bool marked = std::any_of(std::begin(kMarks), std::end(kMarks),
                              [&](const char* mark) { return line.find(mark) != std::string::npos; });
    if (marked || cornersNext) warnings.push_back(line);
    // Set after the line is handled, so it applies to the next one: the line after "COULD NOT
    // FIND" holds the corners and is kept though it bears no mark. A line that meets both
    // conditions is still added once.
    cornersNext = line.find("COULD NOT FIND") != std::string::npos;
  }
  return warnings;
}

uint64_t countIf(const Json& list, const char* key, const Json& value) {
  // The contains() test comes first, so entries without the key are not counted as a match.
  return static_cast<uint64_t>(
      std::count_if(list.begin(), list.end(), [&](const Json& e) { return e.contains(key) && e[key] == value; }));
}

}  // namespace

// Counts whole pictures, so the bytes reported while drawing can add up to less: data after the
// last level and levels over the preview limit are not drawn.
uint64_t pictureBytes(const BaseShape& shape) {
  uint64_t bytes = 0;
  for (int i = 0; i < shape.texImgCount && shape.texImgs; ++i) {
    const TexImg& image = shape.texImgs[i];
    if (gx::isDecodable(image.format)) bytes += static_cast<uint64_t>(std::max(0, image.byteCount));
  }
  return bytes;
}

Json describeKmb(const BaseShape& shape, const std::filesystem::path& dir, const Progressed& decoded) {
  std::vector<Drawing> drawings;
  Json textures = Json::array();
  for (int i = 0; i < shape.texImgCount && shape.texImgs; ++i)
    textures.push_back(textureEntry(shape.texImgs[i], drawings));
  drawAll(drawings, dir, decoded);
  uint64_t pictures = 0, levelCount = 0;
  size_t next = 0;
  for (Json& t : textures) {
    for (Json& level : t["levels"]) {
      ++levelCount;
      // Must walk textures and levels in the order textureEntry() pushed them, or pictures would
      // end up under the wrong level.
      if (level.is_null()) level = drawings[next++].result;
      // Counts files really written; a level that was refused or failed has a null png and counts
      // as a level only.
      if (!level["png"].is_null()) ++pictures;
    }
  }
  Json materials = Json::array();
  uint64_t layers = 0, tracks = 0;
  for (int i = 0; i < shape.materialCount && shape.materials; ++i) {
    materials.push_back(materialEntry(shape, shape.materials[i]));
    layers += materials.back()["layers"].size();
    tracks += materials.back()["tracks"].size();
  }
  Json totals = {{"textures", textures.size()},
                 {"decodedTextures", textures.size() - countIf(textures, "formatName", "unknown")},
                 {"incompleteTextures", countIf(textures, "complete", false)},
                 {"levels", levelCount},
                 {"pictures", pictures},
                 {"materials", materials.size()},
                 {"layers", layers},
                 {"tracks", tracks},
                 {"tevGroups", shape.tevGroupCount},
                 {"texAttrs", shape.texAttrCount}};
  return Json{{"version", kReportVersion},
              {"kind", "kmb"},
              {"totals", totals},
              {"textures", textures},
              {"materials", materials}};
}

Json describeJmp(const BaseShape& shape, const JmpListing& listing, const std::vector<std::string>& console) {
  // A triangle may be listed more than once. Sorting the pointers and dropping repeats counts it
  // once per field: records finding A, B, A give 3 found and 2 tagged.
  std::vector<const CollTriInfo*> tagged = listing.found;
  std::sort(tagged.begin(), tagged.end());
  tagged.erase(std::unique(tagged.begin(), tagged.end()), tagged.end());
  Json fields = Json::array();
  for (const JmpField& f : listing.fields) {
    // The map keeps values in ascending order and holds only those some triangle carries, so
    // unused menu items do not appear.
    std::map<uint32_t, uint64_t> counts;
    for (const CollTriInfo* t : tagged) ++counts[fieldValue(f, t->attribute)];
    Json values = Json::array();
    for (auto [value, count] : counts) {
      Json v = {{"value", value}, {"triangles", count}};
      // A value past the end of the menu, or of a field without one, has no name and gets null.
      v["name"] = value < f.valueNames.size() ? Json(f.valueNames[value]) : Json(nullptr);
      values.push_back(v);
    }
    fields.push_back(Json{{"name", f.name}, {"shift", f.shift}, {"width", f.width}, {"values", values}});
  }
  Json missing = Json::array();
  for (const MissingTriangle& m : listing.notFound) {
    auto corner = [](const Vector3f& v) { return Json::array({v.x, v.y, v.z}); };
    missing.push_back(Json{{"name", m.name}, {"a", corner(m.a)}, {"b", corner(m.b)}, {"c", corner(m.c)}});
  }
  Json warnings = Json::array();
  for (const std::string& line : jmpWarnings(console)) warnings.push_back(line);
  // Each listed record ends as skipped, not found or found, so those three add up to "listed";
  // "tagged" can be smaller than "found".
  Json triangles = {{"inShape", shape.collTris.size()},    {"listed", listing.listed},
                    {"found", listing.found.size()},       {"tagged", tagged.size()},
                    {"notFound", listing.notFound.size()}, {"skipped", listing.skipped}};
  return Json{{"version", kReportVersion}, {"kind", "jmp"},       {"triangles", triangles},
              {"fields", fields},          {"notFound", missing}, {"warnings", warnings}};
}

std::string reportText(const Json& report) {
  // Names may hold bytes that are not valid UTF-8. The default handler would throw on them; this
  // one writes the replacement character instead.
  return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace inspect
