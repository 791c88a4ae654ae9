/*
 * Keeps window places in one JSON file by reading the whole memory, changing one entry and writing
 * everything back, so the places of other lists and views survive. Readers start from load, which
 * gives either a valid memory or an empty object, and walk down with memberOf, which turns a
 * missing step into null. Writers use listToKeep and objectIn to make the missing steps. No copy
 * is held between calls.
 */
#include "tweakdock/age/frames/ageplaces.h"

#include <nlohmann/json.hpp>

#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "tweakdock/age/edit/agepreset.h"

namespace {

using Json = nlohmann::json;

const int kVersion = 1;
const size_t kPathSize = 4096;
const int kLargestMemory = 1 << 20;

const Json* memberOf(const Json& parent, const std::string& name);

// An empty, oversized, unreadable or malformed file, or one of another version, ends as an empty
// object, so callers need no error path; the next save then starts afresh.
Json load() {
  std::string path = agePlacesPath();
  RandomAccessStream* file = path.empty() ? nullptr : gsys.openFile(path.c_str(), true, true);
  if (!file) return Json::object();
  int length = file->getLength();
  bool readable = length > 0 && length <= kLargestMemory;
  std::string text(readable ? static_cast<size_t>(length) : 0, '\0');
  if (readable) file->readBytes(text.data(), length);
  readable = readable && !file->failed();
  delete file;
  // Parsing with exceptions off gives a discarded value for bad text, which memberOf turns away
  // since it is no object.
  Json memory = readable ? Json::parse(text, nullptr, false) : Json();
  const Json* version = memberOf(memory, "version");
  const Json* lists = memberOf(memory, "lists");
  bool valid = version && *version == kVersion && lists && lists->is_object();
  return valid ? memory : Json::object();
}

bool save(const Json& memory) {
  std::string path = agePlacesPath();
  char data[kPathSize];
  if (path.empty() || !System::userDataFolder("kithost", data, sizeof data) || !System::makeFolder(data)) return false;
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw from dump.
  std::string text = memory.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  RandomAccessStream* file = gsys.createFile(path.c_str(), true);
  if (!file) return false;
  file->writeBytes(text.data(), static_cast<int>(text.size()));
  file->flush();
  bool written = !file->failed();
  delete file;
  return written;
}

// Names are Latin-1 in the editor and UTF-8 in the file, as in presets.
std::string key(const char* name) { return ageLatin1ToUtf8(name ? name : ""); }

// The object under `name` in `parent`, made (or made anew in place of a value of another
// kind) when missing.
Json& objectIn(Json& parent, const std::string& name) {
  // operator[] adds a null for a missing name, which then becomes an object; `parent` must already
  // be an object.
  Json& child = parent[name];
  if (!child.is_object()) child = Json::object();
  return child;
}

const Json* memberOf(const Json& parent, const std::string& name) {
  if (!parent.is_object()) return nullptr;
  auto found = parent.find(name);
  return found == parent.end() ? nullptr : &*found;
}

// Writes `place` only once all four edges are integers and span a positive width and height, so a
// failed read leaves the caller's place alone.
bool placeOf(const Json* edges, RectArea& place) {
  if (!edges || !edges->is_array() || edges->size() != 4) return false;
  for (const Json& e : *edges)
    if (!e.is_number_integer()) return false;
  RectArea read((*edges)[0].get<int>(), (*edges)[1].get<int>(), (*edges)[2].get<int>(), (*edges)[3].get<int>());
  if (read.width() <= 0 || read.height() <= 0) return false;
  place = read;
  return true;
}

// Four bare numbers make a JSON array, the form placeOf reads back.
Json edgesOf(const RectArea& place) { return Json{place.left, place.top, place.right, place.bottom}; }

// The list's object in a valid memory, or null.
const Json* listIn(const Json& memory, const char* listName) {
  const Json* lists = memberOf(memory, "lists");
  return lists ? memberOf(*lists, key(listName)) : nullptr;
}

Json& listToKeep(Json& memory, const char* listName) {
  // load gives an empty object when nothing valid was kept, so the version goes in here; without
  // it the next load would reject the file.
  if (memory.empty()) memory = {{"version", kVersion}, {"lists", Json::object()}};
  return objectIn(objectIn(memory, "lists"), key(listName));
}

}  // namespace

std::string agePlacesPath() {
  char data[kPathSize], path[kPathSize];
  if (!System::userDataFolder("kithost", data, sizeof data) || !*data) return "";
  return System::pathIn(data, "window-places.json", path, sizeof path) ? path : "";
}

bool ageRememberedList(const char* listName, RectArea& place) {
  Json memory = load();
  const Json* list = listIn(memory, listName);
  return placeOf(list ? memberOf(*list, "nodes") : nullptr, place);
}

bool ageRememberedView(const char* listName, const char* viewName, RectArea& place, int& rightWidth) {
  Json memory = load();
  const Json* list = listIn(memory, listName);
  const Json* views = list ? memberOf(*list, "views") : nullptr;
  const Json* view = views ? memberOf(*views, key(viewName)) : nullptr;
  const Json* right = view ? memberOf(*view, "right") : nullptr;
  // The width is tested before the frame is read, so that false leaves both outputs untouched.
  if (!right || !right->is_number_integer() || right->get<int>() <= 0) return false;
  if (!placeOf(memberOf(*view, "frame"), place)) return false;
  rightWidth = right->get<int>();
  return true;
}

bool ageRememberList(const char* listName, const RectArea& place) {
  Json memory = load();
  listToKeep(memory, listName)["nodes"] = edgesOf(place);
  return save(memory);
}

bool ageRememberView(const char* listName, const char* viewName, const RectArea& place, int rightWidth) {
  Json memory = load();
  objectIn(listToKeep(memory, listName), "views")[key(viewName)] = {{"frame", edgesOf(place)}, {"right", rightWidth}};
  return save(memory);
}
