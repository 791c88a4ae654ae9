// What the game described: its objects, how to build their views, and every element of the
// views built so far, by id, bound to the game's variables. Used on the game's thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tweaklink/tweaklink.h"
#include "tweaklink/wire.h"

namespace tweaklink::detail {

// Message codes, both directions.
enum Code : std::int32_t {
  kNodeList = 100,
  kNode = 101,
  kEditor = 102,
  kView = 104,
  kButton = 105,
  kViewer = 107,
  kLabel = 108,
  kEnd = 200,
  kGenAge = 202,
  kValue = 203,
  kCallWait = 204,
  kCall = 205,
  kFetchValue = 206,
  kDeferred = 208,
  kFetchGroups = 209,
  kSection = 300,
  kSectionEnd = 301,
  kGroup = 302,
  kGroupEnd = 303,
  kRegenerate = 402,
  kRefresh = 403,
  kOpenFilename = 404,
  kSaveFilename = 405,
  kNodeListClosed = 500,
  kCloseDown = 65535,
};

// Element types, as editor records and value words carry them.
enum Type : std::int32_t {
  kTypeByte = 0,
  kTypeShort = 1,
  kTypeInt = 2,
  kTypeFloat = 3,
  kTypeColour = 4,
  kTypeBits = 7,
  kTypeText = 8,
  kTypeOption = 9,
};

constexpr std::int32_t kTagAge = 0x61676500;
constexpr std::int32_t kTagApp = 0x61707000;
constexpr std::int32_t kTagFile = 0x66696C00;
constexpr std::int32_t kServerClosing = 0xFFFF;

// The server's limits on one element's entries.
constexpr int kMaxBits = 64;
constexpr int kMaxOptions = 256;

enum class Kind : std::uint8_t {
  integer,
  real,
  colour,
  bits,
  text,
  option,
  button,
  waitingButton,
  intViewer,
  floatViewer,
  label
};

// How an integer variable is held: straight through a pointer of its width, or through the
// game's getter and setter.
enum class Store : std::uint8_t { u8, s16, s32, callback };

struct Binding {
  Kind kind = Kind::label;
  Store store = Store::callback;
  std::int32_t type = 0;  // type word of the element's value words
  std::string name;
  void* variable = nullptr;
  bool ranged = false;           // minimum differs from maximum
  int minimum = 0, maximum = 0;  // integers, ordered
  float floatMinimum = 0, floatMaximum = 0;
  int maxLength = 0;
  std::uint32_t mask = 0;       // bit groups: the entries' masks together
  std::vector<Option> choices;  // option lists

  std::function<int()> getInt;
  std::function<void(int)> setInt;
  std::function<float()> getFloat;
  std::function<void(float)> setFloat;
  std::function<double()> getDouble;  // a double editor's full value, for presets
  std::function<void(double)> setDouble;
  double doubleMinimum = 0, doubleMaximum = 0;
  std::function<Colour()> getColour;
  std::function<void(Colour)> setColour;
  std::function<std::string()> getText;
  std::function<void(const std::string&)> setText;
  std::function<void()> pressed;
  std::function<void(Call&)> waiting;

  std::function<void()> afterChange;
  std::shared_ptr<std::function<void()>> groupAfterChange;

  int readInt() const;
  float readFloat() const;

  // Values the variable cannot hold are cut to what it can.
  void writeInt(int value) const {
    switch (store) {
      case Store::u8: *static_cast<std::uint8_t*>(variable) = static_cast<std::uint8_t>(cut(value, 0, 255)); break;
      case Store::s16:
        *static_cast<std::int16_t*>(variable) = static_cast<std::int16_t>(cut(value, -32768, 32767));
        break;
      case Store::s32: *static_cast<std::int32_t*>(variable) = value; break;
      case Store::callback:
        if (setInt) setInt(value);
        break;
    }
  }
  static int cut(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
  bool watched() const { return afterChange || groupAfterChange; }
};

// Where an element sits in its object's view: the names of its sections from the top, its
// group, and its id.
struct Placed {
  std::vector<std::string> sections;
  std::string group;
  int id = 0;
};

// A waiting button's call in progress on one editor connection.
struct CallState {
  Registry* registry = nullptr;
  Writer* out = nullptr;  // where questions go, valid while the game's code runs
  bool refresh = false;
  bool regenerate = false;
  bool asking = false;  // a file question was sent and its answer has not come
  Call::Answer then;
};

class Registry {
 public:
  Registry();
  ~Registry();

  int addObject(int parent, const std::string& name, ViewBuilder build);
  void removeObject(int id);
  bool hasObject(int id) const { return objects_.count(id) != 0; }
  // Set when objects came or went since the last object list went out.
  bool objectsChanged() const { return objectsChanged_; }

  void describeObjects(Writer& out, const std::string& listName);
  // An object's view from the game's current values; false for an unknown object. With
  // `placed`, the place of every element is added to it.
  bool describeView(int objectId, Writer& out, std::vector<Placed>* placed = nullptr);
  // A deferred section's groups, then the closing code; only the code for an unknown request.
  void describeDeferred(int requestId, Writer& out, std::vector<Placed>* placed = nullptr);
  // Builds the object's view and all its deferred sections, and gives every element's place.
  std::vector<Placed> placesOf(int objectId);
  // Objects in the order of the object list, parents before their children.
  std::vector<int> objectsInOrder() const;
  // The names from the top-level object down to this one.
  std::vector<std::string> objectPath(int objectId) const;
  const std::string& objectName(int objectId) { return objects_[objectId].name; }
  Binding* bindingAt(int id) {
    return id > 0 && static_cast<std::size_t>(id) < bindings_.size() ? bindings_[static_cast<std::size_t>(id)].get()
                                                                     : nullptr;
  }
  // Frees the bindings that rebuilds replaced; only where none of their callbacks runs.
  void releaseRetired() { retired_.clear(); }
  // The after-change callbacks of a change that did not come from the editor.
  void notify(const Binding& binding);

  // Edits: each checks the element and its range, stores, then runs the callbacks. Numbers
  // come by the million in a flood of edits, so their common case is here.
  void applyInteger(std::int32_t type, int id, int value) {
    Binding* b =
        static_cast<std::size_t>(id) < bindings_.size() ? bindings_[static_cast<std::size_t>(id)].get() : nullptr;
    if (!b || b->kind != Kind::integer || b->type != type) return refuseInteger(type, id);
    if (b->ranged) value = Binding::cut(value, b->minimum, b->maximum);
    b->writeInt(value);
    if (b->watched() || observer_) changed(*b, std::to_string(b->readInt()));
  }
  void applyFloat(int id, float value) {
    Binding* b =
        static_cast<std::size_t>(id) < bindings_.size() ? bindings_[static_cast<std::size_t>(id)].get() : nullptr;
    if (!b || b->kind != Kind::real || !std::isfinite(value)) return refuseFloat(id, value);
    if (b->ranged)
      value = value < b->floatMinimum ? b->floatMinimum : value > b->floatMaximum ? b->floatMaximum : value;
    if (b->variable) *static_cast<float*>(b->variable) = value;
    else if (b->setFloat) b->setFloat(value);
    if (b->watched() || observer_) changedFloat(*b, value);
  }
  void applyColour(int id, const std::int32_t channels[4]);
  void applyBits(int id, std::uint32_t bits);
  void applyText(int id, const std::string& text);
  void applyOption(int id, int value);
  void pressPlain(int id);
  // Runs a waiting button's handler for `call`; false when `id` is no waiting button.
  bool pressWaiting(int id, CallState& call);
  // Hands a file question's answer (nothing: cancelled) to the function that asked.
  void deliverAnswer(CallState& call, const std::optional<std::string>& path);
  // The answer to a viewer's fetch; false (nothing written) for a type whose words are unknown.
  bool answerFetch(std::int32_t type, int id, Writer& out);

  void error(const std::string& line);
  std::vector<std::string> takeErrors();
  std::uint64_t errorCount() const { return errorCount_; }
  void setObserver(std::function<void(const Edit&)> observer) { observer_ = std::move(observer); }

  // Builders hand over what they made.
  friend class Builder;

 private:
  struct ObjectRecord {
    int parent = 0;
    std::string name;
    ViewBuilder build;
    std::vector<int> children;
    std::vector<int> deferred;  // request ids its last view declared
  };
  struct Deferred {
    int object = 0;
    std::string key;
    GroupsBuilder build;
    std::vector<std::string> sections;  // the names down to the deferred section itself
  };

  Binding* element(int id, Kind kind, const char* what);
  void refuseInteger(std::int32_t type, int id);
  void refuseFloat(int id, float value);
  void changed(const Binding& binding, const std::string& text);
  void changedFloat(const Binding& binding, float value);
  void describeEntries(Writer& out, const std::vector<int>& ids);
  void appendInOrder(const std::vector<int>& ids, std::vector<int>& into) const;
  int idOf(int object, const std::string& key);
  // Replaces what one build of a view (unit 0) or of a deferred section bound.
  void install(int object, int unit, std::vector<std::pair<int, std::unique_ptr<Binding>>> made);
  void dropUnit(int unit);
  void retire(std::unique_ptr<Binding>& binding);
  void forgetObject(int id);

  std::map<int, ObjectRecord> objects_;
  std::vector<int> roots_;
  int nextObject_ = 1;
  bool objectsChanged_ = true;

  std::vector<std::unique_ptr<Binding>> bindings_;            // by element id
  std::vector<std::unique_ptr<Binding>> retired_;             // replaced, freed between polls
  std::unordered_map<std::string, int> ids_;                  // stable ids by element key
  std::unordered_map<int, std::vector<std::string>> keysOf_;  // by object
  std::unordered_map<int, std::vector<int>> unitElements_;    // by unit
  std::unordered_map<int, Deferred> deferred_;                // by request id
  int nextId_ = 1;

  std::deque<std::string> errors_;
  std::uint64_t errorCount_ = 0;
  std::function<void(const Edit&)> observer_;
};

// Writes one build of a view or of a deferred section and collects its bindings.
class Builder {
 public:
  // unit 0: the object's view; a request id: that deferred section.
  Builder(Registry& registry, Writer& out, int object, int unit, std::string key,
          std::vector<std::string> sections = {});
  // Every element described from now on adds its place here.
  void collectPlaces(std::vector<Placed>* placed) { placed_ = placed; }

  void runView(const ViewBuilder& build);
  void runGroups(const GroupsBuilder& build);
  void section(const std::string& name, bool open, const SectionBuilder& build);
  void deferredSection(const std::string& name, bool open, GroupsBuilder build);
  void group(const std::string& name, const GroupBuilder& build);
  // Adds an element to the open group `groupSlot`; -1 when refused.
  int element(int groupSlot, std::unique_ptr<Binding> binding, int width, int columnWidth,
              const std::vector<Bit>* entries);
  void afterChange(int slot, std::function<void()> callback);
  void groupAfterChange(int groupSlot, std::function<void()> callback);
  // Hands the bindings to the registry; returns the request ids of deferred sections declared.
  std::vector<int> finish();

 private:
  std::string childKey(const char* kind, const std::string& name);
  void writeRecord(int id, const Binding& binding, int width, int columnWidth, const std::vector<Bit>* entries);

  Registry& registry_;
  Writer& out_;
  int object_;
  int unit_;
  std::vector<std::string> path_;
  std::vector<std::string> sectionNames_;
  std::string groupName_;
  std::vector<Placed>* placed_ = nullptr;
  std::vector<std::unordered_map<std::string, int>> counts_;  // children so far by key, per level
  int openGroup_ = -1;
  std::vector<std::pair<int, std::unique_ptr<Binding>>> made_;
  std::vector<std::shared_ptr<std::function<void()>>> groupCallbacks_;
  std::vector<int> groupOfSlot_;
  std::vector<int> deferred_;
  std::vector<std::pair<int, Registry::Deferred>> deferredMade_;
};

}  // namespace tweaklink::detail
