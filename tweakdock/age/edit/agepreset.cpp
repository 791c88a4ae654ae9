/*
 * Turns the settings of a view's elements into JSON text and back, and keeps such texts in files.
 * Saving runs from presetOf through elementOf and valueOf to writeText; loading runs from readText
 * through refusal, then for each entry through placeOf and settingFrom, and ends in one changeAll.
 * Names and texts are Latin-1 in memory and UTF-8 in the JSON, so recoded stands between the two
 * in both directions. The last session takes the same path, but holds changed elements alone and
 * has its own folder.
 */
#include "tweakdock/age/edit/agepreset.h"

// The plug-in raises no exceptions: the parser is asked not to throw, and every value is
// checked before it is read.
#define JSON_NOEXCEPTION
#include <nlohmann/json.hpp>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <windows.h>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/ageedits.h"
#include "tweakdock/age/frames/agestatus.h"

KIT_UNIT("agePreset", nullptr, 0);

using Json = nlohmann::json;

namespace {

const char* const kFormat = "tweakdock preset";
const UINT kLatin1 = 28591;
const size_t kPathSize = 4096;
// Larger files are no presets this editor wrote; they are not read whole into memory.
const int kLargestFile = 64 << 20;

// A name that ageKindNamed does not know gives -1, which placeOf takes as a refusal.
int typeNamed(const std::string& name) {
  const AgeKind* kind = ageKindNamed(name);
  return kind ? kind->type : -1;
}

// The shortest decimal that reads back as the same float, so 0.3 is written 0.3.
double shortestOf(float f) {
  char text[32];
  // 0.3f is about 0.300000012, yet six digits give 0.3, which reads back equal, so the loop stops
  // at once. 16777216 needs eight digits: six give 16777200 and seven 16777220, both other floats.
  // Nine are enough for any finite float.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(text, nullptr) == f) break;
  }
  // The JSON writer prints doubles, so the text is read back as one; the float widened directly
  // would be written 0.30000001192092896.
  return std::strtod(text, nullptr);
}

Json valueOf(const AgeSetting& s) {
  switch (s.kind) {
    case AgeSetting::kInteger:
    case AgeSetting::kBits: return s.number[0];
    // JSON has no infinity or NaN, so such a float is stored as null. On loading, settingFrom
    // refuses null as no number, and the element keeps the value it has.
    case AgeSetting::kFloat: return std::isfinite(s.real) ? Json(shortestOf(s.real)) : Json();
    case AgeSetting::kColour: return Json::array({s.number[0], s.number[1], s.number[2], s.number[3]});
    case AgeSetting::kText:
    case AgeSetting::kOption: return ageLatin1ToUtf8(s.text);
    default: return Json();
  }
}

Json elementOf(const AgeElement& e) {
  Json sections = Json::array();
  for (const std::string& name : *e.sections) sections.push_back(ageLatin1ToUtf8(name));
  AgeSetting setting;
  ageSettingOf(e.node, setting);
  return Json{{"section", sections},
              {"group", ageLatin1ToUtf8(e.group)},
              {"name", ageLatin1ToUtf8(e.name)},
              {"type", ageTypeName(e.type)},
              {"value", valueOf(setting)}};
}

// A whole number held to int, as a range would hold it.
bool integerOf(const Json& v, int& into) {
  // With JSON_NOEXCEPTION a get of the wrong type aborts the process, so the type test has to come
  // first, here and before the other gets.
  if (!v.is_number()) return false;
  double d = v.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  // 2.0 passes as 2, 2.5 was refused above, and 3000000000 becomes 2147483647. The bounds are
  // tested before the cast because casting a double outside int's range is undefined.
  into = d < INT_MIN ? INT_MIN : d > INT_MAX ? INT_MAX : static_cast<int>(d);
  return true;
}

// The stored value as a setting of the kind the element holds; false when it cannot be one.
bool settingFrom(const Json& v, AgeNode* element, AgeSetting& into) {
  AgeSetting current;
  // The current setting supplies only the kind. `into` starts blank and may be partly filled after
  // a false return, so the caller must drop it then.
  ageSettingOf(element, current);
  into = AgeSetting{};
  into.kind = current.kind;
  switch (current.kind) {
    case AgeSetting::kInteger: return integerOf(v, into.number[0]);
    case AgeSetting::kFloat: {
      if (!v.is_number()) return false;
      double d = v.get<double>();
      // 1e300 becomes FLT_MAX. The comparison is made in double, because narrowing a value beyond
      // float's range is undefined.
      into.real = static_cast<float>(d < -FLT_MAX ? -FLT_MAX : d > FLT_MAX ? FLT_MAX : d);
      return true;
    }
    case AgeSetting::kColour: {
      if (!v.is_array() || v.size() != 4) return false;
      for (int i = 0; i < 4; ++i)
        if (!integerOf(v[static_cast<size_t>(i)], into.number[i])) return false;
      return true;
    }
    // Bits do not go through integerOf, whose upper bound would turn a word such as 4294967295
    // into 2147483647.
    case AgeSetting::kBits: return v.is_number() && ageWordOf(v.get<double>(), into.number[0]);
    case AgeSetting::kText:
      if (!v.is_string()) return false;
      into.text = ageUtf8ToLatin1(v.get<std::string>());
      return true;
    case AgeSetting::kOption:
      // An option is saved as its text, so the element is needed to turn that text back into a
      // setting.
      return v.is_string() && ageSettingOfText(element, ageUtf8ToLatin1(v.get<std::string>()).c_str(), into);
    default: return false;
  }
}

bool stringField(const Json& element, const char* name, std::string& into) {
  auto found = element.find(name);
  if (found == element.end() || !found->is_string()) return false;
  into = ageUtf8ToLatin1(found->get<std::string>());
  return true;
}

// The place an entry names; false for an entry that names none.
bool placeOf(const Json& element, AgeElementPlace& place) {
  if (!element.is_object()) return false;
  auto sections = element.find("section");
  if (sections == element.end() || !sections->is_array()) return false;
  place.sections.clear();
  for (const Json& s : *sections) {
    if (!s.is_string()) return false;
    place.sections.push_back(ageUtf8ToLatin1(s.get<std::string>()));
  }
  std::string type;
  if (!stringField(element, "group", place.group) || !stringField(element, "name", place.name) ||
      !stringField(element, "type", type))
    return false;
  // The occurrence is not set here: ageLoadPresetText counts it over the entries of the file.
  place.type = typeNamed(type);
  return place.type >= 0;
}

std::string shown(const AgeElementPlace& place) {
  std::string text;
  for (const std::string& s : place.sections) text += s + "/";
  return text + place.group + "/" + place.name + " (" + ageTypeName(place.type) + ")";
}

// Why the view has no element at this place with this type.
std::string missing(const AgeViewEdits& edits, const AgeElementPlace& place) {
  // Called once the lookup has failed: an element at the same place with another type explains the
  // failure, and the first one found is reported.
  for (const AgeElement& e : edits.elements())
    if (e.samePlace(place) && e.type != place.type) return std::string("the view's is ") + ageTypeName(e.type);
  return "not in this view";
}

// Why a text is no preset of a version this editor reads; empty when it is one.
std::string refusal(const Json& preset) {
  // The order matters: each test makes the next read valid, since a member can be looked up only
  // in an object and a string read only from a string.
  if (preset.is_discarded()) return "is not valid JSON";
  if (!preset.is_object()) return "is not a preset";
  auto format = preset.find("format");
  if (format == preset.end() || !format->is_string() || format->get<std::string>() != kFormat) return "is not a preset";
  auto version = preset.find("version");
  // A version written 1.0 is a floating-point number to the parser, so it is refused here too.
  if (version == preset.end() || !version->is_number_integer()) return "is a preset without a version";
  if (version->get<long long>() != kAgePresetVersion)
    return "is a preset of version " + std::to_string(version->get<long long>()) + "; this editor reads version 1";
  auto elements = preset.find("elements");
  if (elements == preset.end() || !elements->is_array()) return "is a preset without elements";
  return "";
}

// Through UTF-16, as the system converts.
std::string recoded(const std::string& text, UINT from, UINT to) {
  // The conversion calls fail on a length of zero, so empty text has to return first.
  if (text.empty()) return text;
  const int length = static_cast<int>(text.size());
  // Each conversion runs twice, first without a buffer to learn the size, then to fill one of that
  // size. The length is passed explicitly, so no terminating zero is counted.
  std::vector<WCHAR> wide(static_cast<size_t>(MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0)));
  const int units = MultiByteToWideChar(from, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  // Without this flag a character missing from Latin-1 could turn into a lookalike letter. For
  // UTF-8 the system accepts no such flag, and the call would fail.
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  std::string out(static_cast<size_t>(WideCharToMultiByte(to, flags, wide.data(), units, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(to, flags, wide.data(), units, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

}  // namespace

std::string agePresetFileName(const char* name) {
  std::string fit = name ? name : "";
  // The cast keeps Latin-1 letters: as a signed char, 0xE4 would be negative, fall below 32 and
  // become '_'. A name such as a/b:c becomes a_b_c.
  for (char& c : fit)
    if (static_cast<unsigned char>(c) < 32 || std::strchr("/\\:*?\"<>|", c)) c = '_';
  // "." and ".." name folders that already exist, so they are replaced just as an empty or null
  // name is.
  if (fit.empty() || fit == "." || fit == "..") fit = "unnamed";
  return fit;
}

std::string agePresetFolder(const char* listName) {
  char data[kPathSize], presets[kPathSize], folder[kPathSize];
  if (!System::userDataFolder("kithost", data, sizeof data)) {
    unitPrint("no user data folder is known (HOME is not set): choose the place yourself\n");
    return std::string();
  }
  // `named` stays true only while each step gives a path. Once it is false `folder` may be
  // unfilled, and the test below stops before makeFolder would read it.
  bool named = System::pathIn(data, "presets", presets, sizeof presets);
  if (named && listName && *listName)
    named = System::pathIn(presets, agePresetFileName(listName).c_str(), folder, sizeof folder);
  else if (named) std::snprintf(folder, sizeof folder, "%s", presets);
  if (!named || !System::makeFolder(folder)) {
    unitPrint("the preset folder cannot be made in %s: choose the place yourself\n", data);
    return std::string();
  }
  return folder;
}

std::string agePathIn(const std::string& folder, const std::string& name) {
  char path[kPathSize];
  return System::pathIn(folder.c_str(), name.c_str(), path, sizeof path) ? std::string(path) : std::string();
}

// Code page 28591 gives each byte the code point of the same value, so a text taken to UTF-8 and
// back comes out unchanged.
std::string ageLatin1ToUtf8(const std::string& text) { return recoded(text, kLatin1, CP_UTF8); }

std::string ageUtf8ToLatin1(const std::string& text) { return recoded(text, CP_UTF8, kLatin1); }

namespace {

const char* const kLastSession = "last-session.json";

std::string presetOf(const AgeViewEdits& edits, const char* viewName, bool changedOnly) {
  Json elements = Json::array();
  for (const AgeElement& e : edits.elements())
    if (!changedOnly || !edits.atDefault(e.node)) elements.push_back(elementOf(e));
  // The empty text tells ageKeepLastSession to write nothing. A whole preset of a view without
  // elements is still a valid text, with an empty list.
  if (changedOnly && elements.empty()) return std::string();
  Json preset{{"format", kFormat},
              {"version", kAgePresetVersion},
              {"view", ageLatin1ToUtf8(viewName ? viewName : "")},
              {"elements", elements}};
  // The `replace` handler writes a substitute character for invalid UTF-8; the default handler
  // would raise an error, which aborts here.
  return preset.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The file written whole, or its console line said why not.
bool writeText(HWND window, const char* path, const std::string& text) {
  RandomAccessStream* file = gsys.createFile(path, false);
  if (!file) {
    ageTell(window, kThisUnit, "%s cannot be written\n", path);
    return false;
  }
  file->writeBytes(text.data(), static_cast<int>(text.size()));
  file->flush();
  // Asked after the flush, so that a failure there counts as well, and before the stream is
  // deleted.
  bool written = !file->failed();
  delete file;
  if (!written) ageTell(window, kThisUnit, "%s could not be written whole\n", path);
  return written;
}

bool readText(const char* path, std::string& text) {
  RandomAccessStream* file = gsys.openFile(path, true, true);
  if (!file) return false;
  int length = file->getLength();
  // A length outside these bounds leaves the text empty and fails the read. An empty file does
  // count as readable; it is the parser that turns its text down.
  bool readable = length >= 0 && length <= kLargestFile;
  text.assign(readable ? static_cast<size_t>(length) : 0, '\0');
  if (readable && length > 0) file->readBytes(text.data(), length);
  readable = readable && !file->failed();
  delete file;
  return readable;
}

// The view's own folder beside its presets, made when `make` asks for it; empty when there
// is none.
std::string sessionFolder(const char* listName, const char* viewName, bool make) {
  // agePresetFolder makes the list's folder even when `make` is false; the flag governs the view's
  // folder alone. Without it the path is returned unchecked, and readText fails if nothing is
  // there.
  std::string presets = agePresetFolder(listName);
  std::string folder = presets.empty() ? presets : agePathIn(presets, agePresetFileName(viewName));
  if (folder.empty() || !make || System::makeFolder(folder.c_str())) return folder;
  unitPrint("%s cannot be made: the last session is not kept\n", folder.c_str());
  return std::string();
}

}  // namespace

std::string agePresetText(const AgeViewEdits& edits, const char* viewName) { return presetOf(edits, viewName, false); }

std::string ageChangedPresetText(const AgeViewEdits& edits, const char* viewName) {
  return presetOf(edits, viewName, true);
}

bool ageSavePreset(const AgeViewEdits& edits, const char* viewName, const char* path) {
  if (!writeText(edits.viewWindow(), path, agePresetText(edits, viewName))) return false;
  ageTell(edits.viewWindow(), kThisUnit, "saved %d elements to %s\n", static_cast<int>(edits.elements().size()), path);
  return true;
}

bool ageKeepLastSession(const AgeViewEdits& edits, const char* listName, const char* viewName) {
  // The text is built first, so a view with nothing changed returns before a folder is made.
  std::string text = ageChangedPresetText(edits, viewName);
  if (text.empty()) return false;
  std::string folder = sessionFolder(listName, viewName, true);
  std::string path = folder.empty() ? folder : agePathIn(folder, kLastSession);
  if (path.empty() || !writeText(nullptr, path.c_str(), text)) return false;
  unitPrint("kept the changed values of %s as its last session in %s\n", viewName, path.c_str());
  return true;
}

std::string ageReadLastSession(const char* listName, const char* viewName) {
  std::string folder = sessionFolder(listName, viewName, false);
  std::string path = folder.empty() ? folder : agePathIn(folder, kLastSession);
  std::string text;
  // A read that failed part way may have left bytes in `text`, so it is cleared to look the same
  // as no session.
  if (path.empty() || !readText(path.c_str(), text)) text.clear();
  return text;
}

bool ageLoadPresetText(AgeViewEdits& edits, const std::string& text, const char* source) {
  // With exceptions turned off, a syntax error gives a discarded value, which refusal tests first.
  // Once refusal is passed, "elements" is known to be an array.
  Json preset = Json::parse(text, nullptr, false);
  std::string why = refusal(preset);
  if (!why.empty()) {
    ageTell(edits.viewWindow(), kThisUnit, "%s %s; nothing was changed\n", source, why.c_str());
    return false;
  }
  std::vector<AgeViewEdits::Wanted> wanted;
  std::map<std::string, int> seen;
  int index = 0;
  for (const Json& element : preset["elements"]) {
    ++index;
    AgeElementPlace place;
    if (!placeOf(element, place)) {
      unitPrint("element %d of %s names no element\n", index, source);
      continue;
    }
    // Entries naming the same place are told apart by their order in the file: the first gets
    // occurrence 0, the next 1. The count goes up even if the entry is skipped further down.
    place.occurrence = seen[place.key()]++;
    AgeNode* found = edits.elementOf(place.key());
    if (!found) {
      unitPrint("%s: %s\n", shown(place).c_str(), missing(edits, place).c_str());
      continue;
    }
    AgeSetting setting;
    auto value = element.find("value");
    if (value == element.end() || !settingFrom(*value, found, setting)) {
      unitPrint("%s: the stored value does not fit\n", shown(place).c_str());
      continue;
    }
    ageHoldToRange(found, setting);
    wanted.push_back(AgeViewEdits::Wanted{found, setting});
  }
  // Settings are gathered before any is sent, so a skipped entry does not stop the others and the
  // view sees a single change.
  edits.changeAll(wanted);
  // `index` has counted skipped entries too: five entries with two refused are reported as 3 of 5.
  ageTell(edits.viewWindow(), kThisUnit, "loaded %d of %d elements from %s\n", static_cast<int>(wanted.size()), index,
          source);
  return true;
}

bool ageLoadPreset(AgeViewEdits& edits, const char* path) {
  std::string text;
  if (!readText(path, text)) {
    ageTell(edits.viewWindow(), kThisUnit, "%s cannot be read; nothing was changed\n", path);
    return false;
  }
  return ageLoadPresetText(edits, text, path);
}
