/*
 * Keeps the tree of the game's objects, writes it and the objects' views as wire messages, and
 * applies incoming edits to the game's variables. Describing a view runs the game's build function
 * through a Builder, whose bindings then land in one table indexed by element id; edits, button
 * calls and fetches look their id up there, so an element must have been described before it can
 * be changed. Bindings belong to a unit, either a view or one deferred section, and a rebuild
 * replaces its unit's bindings. Replaced ones are parked until releaseRetired, and refused
 * messages leave a line in the error list.
 */
#include "tweaklink/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tweaklink::detail {

namespace {

constexpr std::size_t kKeptErrors = 64;

int clampTo(long long v, long long lo, long long hi) { return static_cast<int>(std::min(std::max(v, lo), hi)); }

// Truncation toward zero that stays defined for floats no int can hold.
std::int32_t intOf(float f) {
  if (std::isnan(f)) return 0;
  // 2147483648 is a float exactly, while the largest int, 2147483647, is not, so the test is
  // against the first value that no longer fits.
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

std::string hexText(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", bits);
  return text;
}

// Six significant digits: 1234567 reads 1.23457e+06. Only the text for the observer and the error
// lines is rounded, not the stored value.
std::string floatText(float f) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
  return text;
}

std::string colourText(const Colour& c) {
  char text[32];
  std::snprintf(text, sizeof text, "%d %d %d %d", c.r, c.g, c.b, c.a);
  return text;
}

const char* kindWord(Kind kind) {
  switch (kind) {
    case Kind::integer: return "number";
    case Kind::real: return "number";
    case Kind::colour: return "colour";
    case Kind::bits: return "bit group";
    case Kind::text: return "text";
    case Kind::option: return "option list";
    case Kind::button: return "button";
    case Kind::waitingButton: return "waiting button";
    case Kind::intViewer: return "viewer";
    case Kind::floatViewer: return "viewer";
    case Kind::label: return "label";
  }
  return "element";
}

}  // namespace

// `variable` carries no type, so `store` must match the real width of what it points to. A missing
// getter reads as 0.
int Binding::readInt() const {
  switch (store) {
    case Store::u8: return *static_cast<const std::uint8_t*>(variable);
    case Store::s16: return *static_cast<const std::int16_t*>(variable);
    case Store::s32: return *static_cast<const std::int32_t*>(variable);
    case Store::callback: return getInt ? getInt() : 0;
  }
  return 0;
}

// A pointer wins over a getter, the same order in which applyFloat picks between pointer and
// setter.
float Binding::readFloat() const {
  if (variable) return *static_cast<const float*>(variable);
  return getFloat ? getFloat() : 0.0f;
}

Registry::Registry() = default;
Registry::~Registry() = default;

// ---- objects

int Registry::addObject(int parent, const std::string& name, ViewBuilder build) {
  // Parent 0 stands for the top level. Ids start at 1, so 0 can also be the result of a refusal.
  if (parent != 0 && objects_.find(parent) == objects_.end()) {
    error("object '" + name + "' added under an object that is gone; not added");
    return 0;
  }
  // Ids only count up, so the id of a removed object does not come to mean a newer one.
  int id = nextObject_++;
  ObjectRecord& record = objects_[id];
  record.parent = parent;
  record.name = name;
  record.build = std::move(build);
  if (parent != 0) objects_[parent].children.push_back(id);
  else roots_.push_back(id);
  objectsChanged_ = true;
  return id;
}

void Registry::removeObject(int id) {
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  // A copy, because removing a child erases its id from this object's own list during the loop.
  std::vector<int> children = it->second.children;
  for (int child : children) removeObject(child);
  int parent = it->second.parent;
  std::vector<int>& siblings = parent != 0 ? objects_[parent].children : roots_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  forgetObject(id);
  objects_.erase(id);
  objectsChanged_ = true;
}

// Must run while the object's record is still there, since the deferred request ids are read from
// it.
void Registry::forgetObject(int id) {
  dropUnit(-id);
  for (int request : objects_[id].deferred) {
    dropUnit(request);
    deferred_.erase(request);
  }
  for (const std::string& key : keysOf_[id]) ids_.erase(key);
  keysOf_.erase(id);
}

// The same key gives the same id in each rebuild, so ids already sent to the editor keep naming
// the same element. The key is also noted under its object, which lets forgetObject drop it.
int Registry::idOf(int object, const std::string& key) {
  auto found = ids_.find(key);
  if (found != ids_.end()) return found->second;
  int id = nextId_++;
  ids_.emplace(key, id);
  keysOf_[object].push_back(key);
  return id;
}

// Retiring moves the binding out and leaves an empty slot, so later messages for these ids are
// refused as unknown until a build binds them again.
void Registry::dropUnit(int unit) {
  auto it = unitElements_.find(unit);
  if (it == unitElements_.end()) return;
  for (int id : it->second) retire(bindings_[static_cast<std::size_t>(id)]);
  unitElements_.erase(it);
}

// A binding whose callback is running (a button that loads a preset) must outlive the call.
void Registry::retire(std::unique_ptr<Binding>& binding) {
  if (binding) retired_.push_back(std::move(binding));
}

void Registry::install(int object, int unit, std::vector<std::pair<int, std::unique_ptr<Binding>>> made) {
  // Object 5's view is unit -5, which keeps it apart from a deferred section whose request id is
  // 5.
  int key = unit == 0 ? -object : unit;
  // Dropping the old unit first unbinds elements that the new build no longer has.
  dropUnit(key);
  std::vector<int>& list = unitElements_[key];
  for (auto& [id, binding] : made) {
    if (static_cast<std::size_t>(id) >= bindings_.size()) bindings_.resize(static_cast<std::size_t>(id) + 1);
    // This unit's slots were just emptied, so a binding still found here came from another unit or
    // from an earlier entry of `made`.
    retire(bindings_[static_cast<std::size_t>(id)]);
    bindings_[static_cast<std::size_t>(id)] = std::move(binding);
    list.push_back(id);
  }
}

// ---- descriptions

void Registry::describeEntries(Writer& out, const std::vector<int>& ids) {
  // Children go between their parent's node and its end code: A with child B is written as node A,
  // node B, end, end.
  for (int id : ids) {
    const ObjectRecord& record = objects_[id];
    out.putInt(kNode).putInt(id).putString(record.name).putInt(0);
    describeEntries(out, record.children);
    out.putInt(kEnd);
  }
}

void Registry::describeObjects(Writer& out, const std::string& listName) {
  out.putInt(kNodeList).putString(listName);
  describeEntries(out, roots_);
  out.putInt(kEnd);
  objectsChanged_ = false;
}

// Built apart first: the game's code may throw, and the server must never get half a view.
bool Registry::describeView(int objectId, Writer& out, std::vector<Placed>* placed) {
  auto it = objects_.find(objectId);
  if (it == objects_.end()) return false;
  Writer view;
  view.putInt(kView).putString(it->second.name).putInt(objectId);
  Builder builder(*this, view, objectId, 0, std::to_string(objectId));
  builder.collectPlaces(placed);
  ViewBuilder build = it->second.build;  // the game's code may add or remove objects meanwhile
  if (build) builder.runView(build);
  // An object its own build removed binds nothing: its variables may be gone.
  if (objects_.find(objectId) == objects_.end()) return true;
  std::vector<int> declared = builder.finish();
  view.putInt(kEnd);
  // Sections the last view declared and this one did not lose their bindings and their stored
  // builder. With 7 and 9 before and only 9 declared now, 7 is dropped and 9 stays.
  std::vector<int>& before = objects_[objectId].deferred;
  for (int request : before) {
    if (std::find(declared.begin(), declared.end(), request) != declared.end()) continue;
    dropUnit(request);
    deferred_.erase(request);
  }
  before = declared;
  out.putBytes(view.data(), view.size());
  return true;
}

void Registry::describeDeferred(int requestId, Writer& out, std::vector<Placed>* placed) {
  auto it = deferred_.find(requestId);
  if (it == deferred_.end()) {
    error("groups asked for an unknown deferred section " + std::to_string(requestId) + "; sent none");
    out.putInt(kEnd);
    return;
  }
  // A copy, because the game's code run below may remove the object and with it this entry.
  Deferred section = it->second;
  Writer groups;
  Builder builder(*this, groups, section.object, requestId, section.key, section.sections);
  builder.collectPlaces(placed);
  if (section.build) builder.runGroups(section.build);
  // If the build removed the object, its elements stay unbound, but the groups and the closing
  // code still go out.
  if (objects_.find(section.object) != objects_.end()) builder.finish();
  groups.putInt(kEnd);
  out.putBytes(groups.data(), groups.size());
}

std::vector<Placed> Registry::placesOf(int objectId) {
  std::vector<Placed> placed;
  // The bytes are thrown away; only the places matter. The builds do rebind the elements, so the
  // ids returned fit the current bindings.
  Writer scratch;
  if (!describeView(objectId, scratch, &placed)) return placed;
  // describeView also returns true when the build removed the object, hence the second lookup.
  auto it = objects_.find(objectId);
  if (it == objects_.end()) return placed;
  // A copy again, since a section's build may change the object's list or remove the object.
  std::vector<int> requests = it->second.deferred;
  for (int request : requests) {
    scratch.clear();
    describeDeferred(request, scratch, &placed);
  }
  return placed;
}

void Registry::appendInOrder(const std::vector<int>& ids, std::vector<int>& into) const {
  // Depth first: roots 1 and 4, with 2 under 1, give 1, 2, 4.
  for (int id : ids) {
    into.push_back(id);
    appendInOrder(objects_.at(id).children, into);
  }
}

std::vector<int> Registry::objectsInOrder() const {
  std::vector<int> ids;
  appendInOrder(roots_, ids);
  return ids;
}

std::vector<std::string> Registry::objectPath(int objectId) const {
  // Climbs from the object to the top, putting each name in front. Parent 0 has no record and ends
  // the climb; an unknown id gives an empty path.
  std::vector<std::string> path;
  for (auto it = objects_.find(objectId); it != objects_.end(); it = objects_.find(it->second.parent))
    path.insert(path.begin(), it->second.name);
  return path;
}

void Registry::notify(const Binding& binding) {
  // The element's own callback runs before its group's. The group's function is shared and may
  // exist but be empty, so both the pointer and the function are tested.
  if (binding.afterChange) binding.afterChange();
  if (binding.groupAfterChange && *binding.groupAfterChange) (*binding.groupAfterChange)();
}

// ---- edits

Binding* Registry::element(int id, Kind kind, const char* what) {
  // `what` opens the error line: a text sent to an integer element named speed gives "a text for
  // 'speed', a number; dropped".
  Binding* binding = id > 0 && static_cast<std::size_t>(id) < bindings_.size()
                         ? bindings_[static_cast<std::size_t>(id)].get()
                         : nullptr;
  if (!binding) {
    error(std::string(what) + " for unknown element " + std::to_string(id) + "; dropped");
    return nullptr;
  }
  // A call may reach either kind of button; pressPlain and pressWaiting tell them apart
  // themselves.
  bool matches = binding->kind == kind || (kind == Kind::button && binding->kind == Kind::waitingButton);
  if (!matches) {
    error(std::string(what) + " for '" + binding->name + "', a " + kindWord(binding->kind) + "; dropped");
    return nullptr;
  }
  return binding;
}

// Callers store the value first, so the callbacks already see it. The observer comes last;
// `binding` is still valid then even if a callback rebuilt the view, because replaced bindings are
// only retired.
void Registry::changed(const Binding& binding, const std::string& text) {
  notify(binding);
  if (observer_) observer_(Edit{binding.name, text, false});
}

void Registry::refuseInteger(std::int32_t type, int id) {
  // The slow path of applyInteger. element() reports an unknown id or a wrong kind itself, which
  // leaves only the type mismatch to report here.
  Binding* b = element(id, Kind::integer, "a number");
  if (b && b->type != type)
    error("value of type " + std::to_string(type) + " for '" + b->name + "' of type " + std::to_string(b->type) +
          "; dropped");
}

// A value is refused only for a wrong element or for not being a number.
void Registry::refuseFloat(int id, float value) {
  // If element() accepts the id, the value was infinite or not a number, the one other reason
  // applyFloat comes here.
  Binding* b = element(id, Kind::real, "a float");
  if (b) error("value " + floatText(value) + " for '" + b->name + "'; dropped");
}

void Registry::changedFloat(const Binding& binding, float value) { changed(binding, floatText(value)); }

void Registry::applyColour(int id, const std::int32_t channels[4]) {
  Binding* b = element(id, Kind::colour, "a colour");
  if (!b) return;
  // Channels outside a byte are clamped, not wrapped: 300 becomes 255 and -5 becomes 0.
  auto channel = [&](int i) { return static_cast<std::uint8_t>(clampTo(channels[i], 0, 255)); };
  Colour c{channel(0), channel(1), channel(2), channel(3)};
  if (b->setColour) b->setColour(c);
  changed(*b, colourText(c));
}

// Bits outside the entries' masks stay as the game has them.
void Registry::applyBits(int id, std::uint32_t bits) {
  Binding* b = element(id, Kind::bits, "a bit word");
  if (!b) return;
  std::uint32_t now = b->getInt ? static_cast<std::uint32_t>(b->getInt()) : 0;
  // With 0xF1 in the game, mask 0x0F and 0x3C sent, 0xF0 is kept and 0x0C taken, giving 0xFC.
  std::uint32_t next = (now & ~b->mask) | (bits & b->mask);
  if (b->setInt) b->setInt(static_cast<int>(next));
  changed(*b, hexText(next));
}

void Registry::applyText(int id, const std::string& text) {
  Binding* b = element(id, Kind::text, "a text");
  if (!b) return;
  // Text that is too long is refused whole, not shortened. The size is made signed so that the
  // comparison with the int limit stays signed.
  if (static_cast<long long>(text.size()) > b->maxLength) {
    error("text of " + std::to_string(text.size()) + " bytes for '" + b->name + "', longer than its " +
          std::to_string(b->maxLength) + "; dropped");
    return;
  }
  if (b->setText) b->setText(text);
  changed(*b, text);
}

void Registry::applyOption(int id, int value) {
  Binding* b = element(id, Kind::option, "an option");
  if (!b) return;
  // The observer is given the option's name, not its number; where two options share a value, the
  // first one's name is used.
  auto choice = std::find_if(b->choices.begin(), b->choices.end(), [&](const Option& o) { return o.value == value; });
  if (choice == b->choices.end()) {
    error("option value " + std::to_string(value) + " for '" + b->name + "', which has no such option; dropped");
    return;
  }
  if (b->setInt) b->setInt(value);
  changed(*b, choice->name);
}

void Registry::pressPlain(int id) {
  Binding* b = element(id, Kind::button, "a call");
  if (!b) return;
  // A waiting handler needs a Call to work with, and a plain press has none to give it.
  if (b->kind == Kind::waitingButton) {
    error("'" + b->name + "' waits for its call, but the server called it plainly; dropped");
    return;
  }
  if (b->pressed) b->pressed();
  if (b->afterChange) b->afterChange();
  if (b->groupAfterChange && *b->groupAfterChange) (*b->groupAfterChange)();
  if (observer_) observer_(Edit{b->name, std::string(), true});
}

bool Registry::pressWaiting(int id, CallState& call) {
  Binding* b = element(id, Kind::button, "a waiting call");
  if (!b) return false;
  Call handle(&call);
  // A plain button called this way runs its ordinary handler and also gives true; false means that
  // `id` is no button. The callbacks and the observer below run as soon as the handler returns,
  // even if it left a file question open.
  if (b->kind == Kind::waitingButton && b->waiting) b->waiting(handle);
  if (b->kind == Kind::button && b->pressed) b->pressed();
  if (b->afterChange) b->afterChange();
  if (b->groupAfterChange && *b->groupAfterChange) (*b->groupAfterChange)();
  if (observer_) observer_(Edit{b->name, std::string(), true});
  return true;
}

void Registry::deliverAnswer(CallState& call, const std::optional<std::string>& path) {
  // The function is taken out and the state cleared before it runs, so that it can ask a further
  // question through the same call without that being wiped afterwards.
  Call::Answer then = std::move(call.then);
  call.then = nullptr;
  call.asking = false;
  Call handle(&call);
  if (then) then(handle, path);
}

// The server reads the reply at once, whatever it is, so a fetch of an element it should
// not ask for still gets a value of the asked type.
bool Registry::answerFetch(std::int32_t type, int id, Writer& out) {
  if (type != kTypeByte && type != kTypeShort && type != kTypeInt && type != kTypeFloat) {
    error("fetch of type " + std::to_string(type) + " for element " + std::to_string(id) + "; not answered");
    return false;
  }
  Binding* b = id > 0 && static_cast<std::size_t>(id) < bindings_.size() ? bindings_[static_cast<std::size_t>(id)].get()
                                                                         : nullptr;
  bool viewer = b && (b->kind == Kind::intViewer || b->kind == Kind::floatViewer || b->kind == Kind::integer ||
                      b->kind == Kind::real);
  // An element of another kind, such as a button, is treated like an unknown one: `b` is cleared
  // and the reply is 0.
  if (!viewer) {
    error("fetch for unknown element " + std::to_string(id) + "; answered 0");
    b = nullptr;
  }
  bool isFloat = b && (b->kind == Kind::floatViewer || b->kind == Kind::real);
  // The asked type decides the form of the reply, not the element's own: a float of 2.7 fetched as
  // an integer goes out as 2, and an integer 3 fetched as a float as 3.0. Byte and short replies
  // are written as whole ints too.
  if (type == kTypeFloat) out.putFloat(!b ? 0.0f : isFloat ? b->readFloat() : static_cast<float>(b->readInt()));
  else out.putInt(!b ? 0 : isFloat ? intOf(b->readFloat()) : b->readInt());
  return true;
}

// ---- errors

void Registry::error(const std::string& line) {
  // The count covers every error reported, while the list holds the latest 64 at most; neither the
  // dropping of old lines nor takeErrors lowers it.
  ++errorCount_;
  errors_.push_back(line);
  if (errors_.size() > kKeptErrors) errors_.pop_front();
}

std::vector<std::string> Registry::takeErrors() {
  std::vector<std::string> lines(errors_.begin(), errors_.end());
  errors_.clear();
  return lines;
}

}  // namespace tweaklink::detail
