/*
 * Saves the values of objects' elements as JSON and loads them back by place: sections, group,
 * name and type together find an element, not its id. savePreset() walks each object's view and
 * writes one entry per element that holds a value. loadPreset() refuses an unreadable file or one
 * that is no preset before anything changes, turns the rest into Entry records, has applyTo()
 * match them object by object, and last reports those that matched nowhere. The entries point into
 * the parsed JSON, which must outlive them. Names and texts are Latin-1 in the registry and UTF-8
 * in the file.
 */
#include "tweaklink/preset.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

namespace tweaklink::detail {

namespace {

using Json = nlohmann::json;

const char* const kFormat = "tweakdock preset";
constexpr int kVersion = 1;
// Larger files are no presets the editor wrote; they are not read whole into memory.
constexpr std::streamoff kLargestFile = std::streamoff(64) << 20;

// The editor's name of an element's type; null for elements that hold no value.
const char* typeName(const Binding& b) {
  switch (b.kind) {
    // The type is part of the place: a value saved as short does not load into an element that is
    // now an int, and the report names both types.
    case Kind::integer: return b.type == kTypeByte ? "byte" : b.type == kTypeShort ? "short" : "int";
    case Kind::real: return "float";
    case Kind::colour: return "colour";
    case Kind::bits: return "bits";
    case Kind::text: return "string";
    case Kind::option: return "option";
    default: return nullptr;
  }
}

// An entry of the file, as far as it names a place.
struct Entry {
  std::vector<std::string> sections;
  std::string group, name, type;
  // Unset when the file names no object; such an entry is tried on every object being loaded.
  std::optional<std::vector<std::string>> object;
  // Points into the parsed document and is valid only as long as that is; null makes applyValue()
  // refuse.
  const Json* value = nullptr;
  bool matched = false;
  std::string otherType;  // the type a view has at this place, when only that differs
};

std::string placeKey(const std::vector<std::string>& sections, const std::string& group, const std::string& name,
                     const std::string& type) {
  // The \x1e marks where the sections end, whatever their number. An empty type gives the key of
  // the place alone, as typeAt uses it.
  std::string key;
  for (const std::string& s : sections) key += s + '\x1f';
  return key + '\x1e' + group + '\x1f' + name + '\x1f' + type;
}

std::string shown(const Entry& e) {
  std::string text;
  for (const std::string& s : e.sections) text += s + "/";
  return text + e.group + "/" + e.name + " (" + e.type + ")";
}

bool latin1Strings(const Json& array, std::vector<std::string>& into) {
  if (!array.is_array()) return false;
  into.clear();
  for (const Json& s : array) {
    if (!s.is_string()) return false;
    into.push_back(utf8ToLatin1(s.get<std::string>()));
  }
  return true;
}

bool stringField(const Json& element, const char* name, std::string& into) {
  auto found = element.find(name);
  if (found == element.end() || !found->is_string()) return false;
  into = utf8ToLatin1(found->get<std::string>());
  return true;
}

bool entryOf(const Json& element, Entry& e) {
  if (!element.is_object()) return false;
  auto sections = element.find("section");
  if (sections == element.end() || !latin1Strings(*sections, e.sections)) return false;
  if (!stringField(element, "group", e.group) || !stringField(element, "name", e.name) ||
      !stringField(element, "type", e.type))
    return false;
  static const char* const kTypes[] = {"byte", "short", "int", "float", "colour", "bits", "string", "option"};
  if (std::none_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return e.type == t; })) return false;
  auto object = element.find("object");
  if (object != element.end()) {
    std::vector<std::string> path;
    if (!latin1Strings(*object, path)) return false;
    e.object = std::move(path);
  }
  auto value = element.find("value");
  e.value = value == element.end() ? nullptr : &*value;
  return true;
}

// Why a text is no preset of the version this library reads; empty when it is one.
std::string refusal(const Json& preset) {
  if (preset.is_discarded()) return "is not valid JSON";
  if (!preset.is_object()) return "is not a preset";
  auto format = preset.find("format");
  if (format == preset.end() || !format->is_string() || format->get<std::string>() != kFormat) return "is not a preset";
  auto version = preset.find("version");
  if (version == preset.end() || !version->is_number_integer()) return "is a preset without a version";
  if (version->get<long long>() != kVersion)
    return "is a preset of version " + std::to_string(version->get<long long>()) + "; this library reads version 1";
  auto elements = preset.find("elements");
  if (elements == preset.end() || !elements->is_array()) return "is a preset without elements";
  return "";
}

// A whole number held to int, as a range would hold it.
bool integerOf(const Json& v, int& into) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  // 2.0 passes as 2, and 2.5 is refused. 3e9 becomes INT_MAX; the limits are tested before the
  // cast, which is undefined for a double outside int.
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  into = d < INT_MIN ? INT_MIN : d > INT_MAX ? INT_MAX : static_cast<int>(d);
  return true;
}

bool applyNumber(const Binding& b, const Json& v) {
  int value = 0;
  if (!integerOf(v, value)) return false;
  if (b.ranged) value = Binding::cut(value, b.minimum, b.maximum);
  b.writeInt(value);
  return true;
}

bool applyReal(const Binding& b, const Json& v) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (b.setDouble) {
    if (b.ranged) d = std::min(std::max(d, b.doubleMinimum), b.doubleMaximum);
    b.setDouble(d);
    return true;
  }
  // Held to the float range before the cast, which is undefined for a double such as 1e300, and
  // then to the element's own range.
  auto f = static_cast<float>(d < -FLT_MAX ? -FLT_MAX : d > FLT_MAX ? FLT_MAX : d);
  if (b.ranged) f = std::min(std::max(f, b.floatMinimum), b.floatMaximum);
  if (b.variable) *static_cast<float*>(b.variable) = f;
  else if (b.setFloat) b.setFloat(f);
  return true;
}

bool applyColour(const Binding& b, const Json& v) {
  if (!v.is_array() || v.size() != 4) return false;
  // All four channels are read before the colour is set, so one bad channel leaves it alone; 300
  // is held to 255 and -5 to 0.
  int channel[4];
  for (std::size_t i = 0; i < 4; ++i)
    if (!integerOf(v[i], channel[i])) return false;
  auto held = [&](int i) { return static_cast<std::uint8_t>(Binding::cut(channel[i], 0, 255)); };
  if (b.setColour) b.setColour(Colour{held(0), held(1), held(2), held(3)});
  return true;
}

// Signed, or up to 4294967295, as the editor writes a bit word; only the entries' bits change.
bool applyBits(const Binding& b, const Json& v) {
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (d != std::trunc(d) || d < INT_MIN || d > UINT_MAX) return false;
  // Going through int64 makes -1 and 4294967295 the same word, 0xFFFFFFFF; casting a negative
  // double straight to an unsigned type is undefined.
  auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(d));
  std::uint32_t now = b.getInt ? static_cast<std::uint32_t>(b.getInt()) : 0;
  // With mask 0x0F, a present 0xA5 and a stored 0x3C give 0xA0 | 0x0C = 0xAC.
  if (b.setInt) b.setInt(static_cast<int>((now & ~b.mask) | (word & b.mask)));
  return true;
}

bool applyText(const Binding& b, const Json& v) {
  if (!v.is_string()) return false;
  std::string text = utf8ToLatin1(v.get<std::string>());
  // Cut after the conversion, where one byte is one character, so no character is split.
  if (static_cast<long long>(text.size()) > b.maxLength) text.resize(static_cast<std::size_t>(b.maxLength));
  if (b.setText) b.setText(text);
  return true;
}

bool applyOption(const Binding& b, const Json& v) {
  if (!v.is_string()) return false;
  std::string name = utf8ToLatin1(v.get<std::string>());
  // Options are stored by name, so a choice whose number has changed still loads; a name the view
  // lacks is refused.
  auto choice = std::find_if(b.choices.begin(), b.choices.end(), [&](const Option& o) { return o.name == name; });
  if (choice == b.choices.end()) return false;
  if (b.setInt) b.setInt(choice->value);
  return true;
}

// The functions called here check the whole value before they write, so false means the element is
// as it was.
bool applyValue(const Binding& b, const Json* v) {
  if (!v) return false;
  switch (b.kind) {
    case Kind::integer: return applyNumber(b, *v);
    case Kind::real: return applyReal(b, *v);
    case Kind::colour: return applyColour(b, *v);
    case Kind::bits: return applyBits(b, *v);
    case Kind::text: return applyText(b, *v);
    case Kind::option: return applyOption(b, *v);
    default: return false;
  }
}

// The shortest decimal that reads back as the same float, so 0.3 is written 0.3.
double shortestOf(float f) {
  char text[32];
  // Nine digits always bring a float back, so the loop ends with a fitting text. 0.3f is about
  // 0.300000012 as a double, but six digits print 0.3, which strtof reads as the same float. NaN
  // would never compare equal; valueOf() keeps it out.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(text, nullptr) == f) break;
  }
  return std::strtod(text, nullptr);
}

Json valueOf(const Binding& b) {
  switch (b.kind) {
    case Kind::integer: return b.readInt();
    case Kind::real: {
      if (b.getDouble) {
        double d = b.getDouble();
        // JSON has no NaN or infinity, so null is written instead. On loading, null is refused and
        // the element keeps its value.
        return std::isfinite(d) ? Json(d) : Json();
      }
      float f = b.readFloat();
      return std::isfinite(f) ? Json(shortestOf(f)) : Json();
    }
    case Kind::colour: {
      Colour c = b.getColour ? b.getColour() : Colour{};
      return Json::array({c.r, c.g, c.b, c.a});
    }
    case Kind::bits: return b.getInt ? static_cast<std::uint32_t>(b.getInt()) : 0u;
    case Kind::text: return latin1ToUtf8(b.getText ? b.getText() : std::string());
    case Kind::option: {
      int value = b.getInt ? b.getInt() : 0;
      for (const Option& o : b.choices)
        if (o.value == value) return latin1ToUtf8(o.name);
      return Json();
    }
    default: return Json();
  }
}

Json utf8Array(const std::vector<std::string>& names) {
  Json array = Json::array();
  for (const std::string& n : names) array.push_back(latin1ToUtf8(n));
  return array;
}

std::optional<std::string> readFile(const std::string& path) {
  // Opened at its end so that tellg() gives the length. An empty file gives an empty text, which
  // then fails as JSON.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  std::streamoff length = file.tellg();
  if (length < 0 || length > kLargestFile) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  file.seekg(0);
  if (length > 0 && !file.read(text.data(), length)) return std::nullopt;
  return text;
}

// Matches the entries to one object's elements, in order where a place holds several, and
// applies what fits.
int applyTo(Registry& registry, int object, std::vector<Entry>& entries, bool byObject) {
  std::map<std::string, std::vector<int>> ids;  // by place, in the view's order
  std::map<std::string, std::string> typeAt;    // place without type -> a type the view has
  for (const Placed& p : registry.placesOf(object)) {
    const Binding* b = registry.bindingAt(p.id);
    const char* type = b ? typeName(*b) : nullptr;
    if (!type) continue;
    ids[placeKey(p.sections, p.group, b->name, type)].push_back(p.id);
    typeAt[placeKey(p.sections, p.group, b->name, "")] = type;
  }
  std::vector<std::string> path = registry.objectPath(object);
  std::map<std::string, std::size_t> seen;
  int loaded = 0;
  for (Entry& e : entries) {
    // Skipped before seen is raised, so another object's entry does not use up an occurrence here.
    if (byObject && e.object && *e.object != path) continue;
    std::string key = placeKey(e.sections, e.group, e.name, e.type);
    // Elements sharing a place are paired by order: the second entry with a key goes to the second
    // id under it, and a third entry finds none if the view has two.
    std::size_t occurrence = seen[key]++;
    auto found = ids.find(key);
    if (found == ids.end() || occurrence >= found->second.size()) {
      auto other = typeAt.find(placeKey(e.sections, e.group, e.name, ""));
      if (other != typeAt.end() && other->second != e.type) e.otherType = other->second;
      continue;
    }
    // Set before the value is tried, so a misfit is reported once and not again as an entry in no
    // view.
    e.matched = true;
    Binding* b = registry.bindingAt(found->second[occurrence]);
    if (!applyValue(*b, e.value)) {
      registry.error("preset " + shown(e) + ": the stored value does not fit");
      continue;
    }
    registry.notify(*b);
    ++loaded;
  }
  return loaded;
}

}  // namespace

std::string latin1ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // 0xE9 becomes 0xC3 0xA9: its top two bits go to the first byte, the low six to the second.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string utf8ToLatin1(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // The shift leaves the lead byte's own bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. 0xC3
    // 0xA9 gives (3 << 6) | 0x29 = 0xE9, while the euro sign, 0x20AC, is beyond Latin-1 and
    // becomes a question mark.
    unsigned code = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    out += code < 256 ? static_cast<char>(code) : '?';
    i += static_cast<std::size_t>(length);
  }
  return out;
}

bool loadPreset(Registry& registry, const std::string& path, const std::vector<int>& objects, bool byObject) {
  std::optional<std::string> text = readFile(path);
  if (!text) {
    registry.error("preset " + path + " cannot be read; nothing was changed");
    return false;
  }
  // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
  // refusal() looks for first.
  Json preset = Json::parse(*text, nullptr, false);
  std::string why = refusal(preset);
  if (!why.empty()) {
    registry.error("preset " + path + " " + why + "; nothing was changed");
    return false;
  }
  std::vector<Entry> entries;
  int index = 0;
  for (const Json& element : preset["elements"]) {
    ++index;
    Entry e;
    if (entryOf(element, e)) entries.push_back(std::move(e));
    else registry.error("preset " + path + ": element " + std::to_string(index) + " names no element");
  }
  for (int object : objects) applyTo(registry, object, entries, byObject);
  // Done only after all objects have had their turn, since an entry missing from one view may fit
  // another. The result is still true: it says the file was read, not that every entry loaded.
  for (const Entry& e : entries) {
    if (e.matched) continue;
    registry.error("preset " + shown(e) + ": " + (e.otherType.empty() ? "in no view" : "the view's is " + e.otherType));
  }
  return true;
}

bool savePreset(Registry& registry, const std::string& path, const std::vector<int>& objects,
                const std::string& viewName) {
  Json elements = Json::array();
  for (int object : objects) {
    Json objectPath = utf8Array(registry.objectPath(object));
    // Written in the view's order, the order in which applyTo() pairs elements that share a place.
    for (const Placed& p : registry.placesOf(object)) {
      const Binding* b = registry.bindingAt(p.id);
      const char* type = b ? typeName(*b) : nullptr;
      if (!type) continue;
      elements.push_back(Json{{"object", objectPath},
                              {"section", utf8Array(p.sections)},
                              {"group", latin1ToUtf8(p.group)},
                              {"name", latin1ToUtf8(b->name)},
                              {"type", type},
                              {"value", valueOf(*b)}});
    }
  }
  Json preset{{"format", kFormat}, {"version", kVersion}, {"view", latin1ToUtf8(viewName)}, {"elements", elements}};
  std::string text = preset.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered text may fail to be written only at close, so the stream is closed before the final
  // test.
  if (file) file.close();
  if (!file) {
    registry.error("preset " + path + " cannot be written");
    return false;
  }
  return true;
}

}  // namespace tweaklink::detail
