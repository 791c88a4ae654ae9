// Views as the game describes them: the builder facades of the public header, and the
// records they write.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tweaklink/registry.h"

namespace tweaklink {

using detail::Binding;
using detail::Builder;
using detail::Kind;
using detail::Store;

namespace {

// Sets only what every kind needs; ranges, variables and callbacks keep the Binding's defaults
// until the caller fills them in.
std::unique_ptr<Binding> made(Kind kind, std::int32_t type, const std::string& name) {
  auto b = std::make_unique<Binding>();
  b->kind = kind;
  b->type = type;
  b->name = name;
  return b;
}

// The limits may come in either order, and equal limits mean no range: 10 and 0 give 0 to 10 with
// ranged set, while 0 and 0 leave ranged false. writeRecord() sends both limits in either case.
std::unique_ptr<Binding> integer(std::int32_t type, const std::string& name, int minimum, int maximum) {
  auto b = made(Kind::integer, type, name);
  b->minimum = std::min(minimum, maximum);
  b->maximum = std::max(minimum, maximum);
  b->ranged = minimum != maximum;
  return b;
}

// The pointer loses its type here, so store is what tells how wide the variable is; it must match
// the type pointed to. Only the address is kept, so the variable has to outlive the binding.
std::unique_ptr<Binding> pointerInteger(std::int32_t type, const std::string& name, void* variable, Store store,
                                        int minimum, int maximum) {
  auto b = integer(type, name, minimum, maximum);
  b->variable = variable;
  b->store = store;
  return b;
}

std::unique_ptr<Binding> callbackInteger(std::int32_t type, const std::string& name, std::function<int()> get,
                                         std::function<void(int)> set, int minimum, int maximum) {
  auto b = integer(type, name, minimum, maximum);
  b->getInt = std::move(get);
  b->setInt = std::move(set);
  return b;
}

// Same rules as integer(): swapped limits are put in order, and equal ones leave ranged false.
std::unique_ptr<Binding> real(const std::string& name, float minimum, float maximum) {
  auto b = made(Kind::real, detail::kTypeFloat, name);
  b->floatMinimum = std::min(minimum, maximum);
  b->floatMaximum = std::max(minimum, maximum);
  b->ranged = minimum != maximum;
  return b;
}

template <class T>
std::function<T()> readerOf(const T* variable) {
  // Captures the address and not the value, so each call sees what the variable holds at that
  // moment. The variable must live as long as the returned function.
  return [variable] { return *variable; };
}

}  // namespace

// ---- Element, Group and sections

Element& Element::afterChange(std::function<void()> callback) {
  // The slot is -1 when Builder::element() refused the element. The callback is then dropped, and
  // the chained call stays harmless.
  if (builder_ && slot_ >= 0) builder_->afterChange(slot_, std::move(callback));
  return *this;
}

Group& Group::afterChange(std::function<void()> callback) {
  // May come before or after the group's elements are described, since finish() hands the callback
  // to them at the end.
  builder_->groupAfterChange(slot_, std::move(callback));
  return *this;
}

Element Group::byteEditor(const std::string& name, std::uint8_t* variable, int minimum, int maximum, int width) {
  // The two numbers after the binding are the width and the column width. Column width matters to
  // bit groups alone, so the other editors pass 0 there and no entries.
  return Element(
      builder_, builder_->element(slot_, pointerInteger(detail::kTypeByte, name, variable, Store::u8, minimum, maximum),
                                  width, 0, nullptr));
}

Element Group::byteEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                          int maximum, int width) {
  // With callbacks there is no variable and no Store to set; the type sent is still the byte type,
  // so the server is told the same thing as in the pointer form.
  return Element(builder_,
                 builder_->element(
                     slot_, callbackInteger(detail::kTypeByte, name, std::move(get), std::move(set), minimum, maximum),
                     width, 0, nullptr));
}

Element Group::shortEditor(const std::string& name, std::int16_t* variable, int minimum, int maximum, int width) {
  // Store::s16 has to go with the int16_t pointer: another width would touch the memory beside the
  // variable or miss a part of it.
  return Element(builder_, builder_->element(
                               slot_, pointerInteger(detail::kTypeShort, name, variable, Store::s16, minimum, maximum),
                               width, 0, nullptr));
}

Element Group::shortEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                           int maximum, int width) {
  return Element(builder_,
                 builder_->element(
                     slot_, callbackInteger(detail::kTypeShort, name, std::move(get), std::move(set), minimum, maximum),
                     width, 0, nullptr));
}

Element Group::intEditor(const std::string& name, std::int32_t* variable, int minimum, int maximum, int width) {
  return Element(
      builder_, builder_->element(slot_, pointerInteger(detail::kTypeInt, name, variable, Store::s32, minimum, maximum),
                                  width, 0, nullptr));
}

Element Group::intEditor(const std::string& name, std::function<int()> get, std::function<void(int)> set, int minimum,
                         int maximum, int width) {
  return Element(builder_,
                 builder_->element(
                     slot_, callbackInteger(detail::kTypeInt, name, std::move(get), std::move(set), minimum, maximum),
                     width, 0, nullptr));
}

Element Group::floatEditor(const std::string& name, float* variable, float minimum, float maximum, int width) {
  auto b = real(name, minimum, maximum);
  // No Store is needed, because a real binding's variable is a float; doubles go through callbacks
  // instead.
  b->variable = variable;
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

Element Group::floatEditor(const std::string& name, std::function<float()> get, std::function<void(float)> set,
                           float minimum, float maximum, int width) {
  auto b = real(name, minimum, maximum);
  b->getFloat = std::move(get);
  b->setFloat = std::move(set);
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

namespace {

// What a float holds, so the range and the shown value stay finite on the wire.
float toFloat(double d) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  // NaN has to be caught first: it compares false with both limits and would pass through the
  // clamp unchanged. Clamping comes before the cast because converting a double beyond float's
  // range is undefined; 1e300 becomes the largest float, about 3.4e38.
  if (std::isnan(d)) return 0.0f;
  return static_cast<float>(d < -kLargest ? -kLargest : d > kLargest ? kLargest : d);
}

}  // namespace

Element Group::doubleEditor(const std::string& name, double* variable, double minimum, double maximum, int width) {
  // Wraps the variable in a reader and a writer, so both forms share the float conversion below.
  return doubleEditor(
      name, readerOf(variable), [variable](double d) { *variable = d; }, minimum, maximum, width);
}

Element Group::doubleEditor(const std::string& name, std::function<double()> get, std::function<void(double)> set,
                            double minimum, double maximum, int width) {
  // The record carries floats, so the range is narrowed for it, while the limits are also kept as
  // doubles in the binding at full precision.
  auto b = real(name, toFloat(minimum), toFloat(maximum));
  b->doubleMinimum = std::min(minimum, maximum);
  b->doubleMaximum = std::max(minimum, maximum);
  // The float reader takes its own copy of get, and setFloat one of set. Both copies must be made
  // before the originals are moved into getDouble and setDouble below, or they would wrap
  // functions already moved from.
  b->getFloat = [get] { return get ? toFloat(get()) : 0.0f; };
  b->setFloat = [set](float f) {
    if (set) set(f);
  };
  b->getDouble = std::move(get);
  b->setDouble = std::move(set);
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

Element Group::boolEditor(const std::string& name, bool* variable) {
  return boolEditor(name, readerOf(variable), [variable](bool on) { *variable = on; });
}

Element Group::boolEditor(const std::string& name, std::function<bool()> get, std::function<void(bool)> set) {
  // A bool is described as a bit group with a single entry of mask 1, named like the element
  // itself. True is sent as 1 and false as 0, and on an edit just the lowest bit decides: 1 calls
  // set(true), 0 calls set(false). Missing callbacks read as false and ignore the edit.
  return bits(
      name, [get = std::move(get)] { return get && get() ? 1u : 0u; },
      [set = std::move(set)](std::uint32_t v) {
        if (set) set((v & 1u) != 0);
      },
      {Bit{name, 1u, 0}});
}

Element Group::colour(const std::string& name, Colour* variable) {
  return colour(name, readerOf(variable), [variable](Colour c) { *variable = c; });
}

Element Group::colour(const std::string& name, std::function<Colour()> get, std::function<void(Colour)> set) {
  // Empty callbacks are accepted here; writeRecord() sends a default Colour when there is no
  // reader.
  auto b = made(Kind::colour, detail::kTypeColour, name);
  b->getColour = std::move(get);
  b->setColour = std::move(set);
  return Element(builder_, builder_->element(slot_, std::move(b), 0, 0, nullptr));
}

Element Group::options(const std::string& name, int* variable, std::vector<Option> choices, int width) {
  return options(
      name, readerOf(variable), [variable](int v) { *variable = v; }, std::move(choices), width);
}

Element Group::options(const std::string& name, std::function<int()> get, std::function<void(int)> set,
                       std::vector<Option> choices, int width) {
  auto b = made(Kind::option, detail::kTypeOption, name);
  b->getInt = std::move(get);
  b->setInt = std::move(set);
  // The choices stay in the binding, where writeRecord() reads them; a bit group's entries are
  // passed beside the binding instead.
  b->choices = std::move(choices);
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

Element Group::bits(const std::string& name, std::uint32_t* variable, std::vector<Bit> entries, int columnWidth) {
  return bits(
      name, readerOf(variable), [variable](std::uint32_t v) { *variable = v; }, std::move(entries), columnWidth);
}

Element Group::bits(const std::string& name, std::function<std::uint32_t()> get, std::function<void(std::uint32_t)> set,
                    std::vector<Bit> entries, int columnWidth) {
  auto b = made(Kind::bits, detail::kTypeBits, name);
  // The 32 bits travel through the binding's int functions as a pattern, not as a number. With the
  // top bit set, 0x80000000 becomes -2147483648 and turns back into 0x80000000 on the way in.
  b->getInt = [get = std::move(get)] { return get ? static_cast<int>(get()) : 0; };
  b->setInt = [set = std::move(set)](int v) {
    if (set) set(static_cast<std::uint32_t>(v));
  };
  // The entries are lent for the length of this call. element() writes them out and keeps just
  // their combined mask, so the pointer must not be stored.
  return Element(builder_, builder_->element(slot_, std::move(b), 0, columnWidth, &entries));
}

Element Group::text(const std::string& name, std::string* variable, int maxLength) {
  return text(
      name, readerOf(variable), [variable](const std::string& t) { *variable = t; }, maxLength);
}

Element Group::text(const std::string& name, std::function<std::string()> get,
                    std::function<void(const std::string&)> set, int maxLength) {
  auto b = made(Kind::text, detail::kTypeText, name);
  b->getText = std::move(get);
  b->setText = std::move(set);
  // A negative length counts as 0.
  b->maxLength = std::max(maxLength, 0);
  return Element(builder_, builder_->element(slot_, std::move(b), 0, 0, nullptr));
}

Element Group::button(const std::string& name, std::function<void()> pressed, int width) {
  // A button has no value type; 0 here and 1 for a waiting button match the flag writeRecord()
  // derives from the kind.
  auto b = made(Kind::button, 0, name);
  b->pressed = std::move(pressed);
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

Element Group::waitingButton(const std::string& name, std::function<void(Call&)> pressed, int width) {
  // Unlike a plain button's callback, this one receives a Call, through which it can ask for a
  // file name or request a refresh.
  auto b = made(Kind::waitingButton, 1, name);
  b->waiting = std::move(pressed);
  return Element(builder_, builder_->element(slot_, std::move(b), width, 0, nullptr));
}

Element Group::intViewer(const std::string& name, const std::int32_t* variable) {
  return intViewer(name, readerOf(variable));
}

Element Group::intViewer(const std::string& name, std::function<int()> get) {
  // Viewers get a reader and no setter, so there is nothing an edit could be written through.
  auto b = made(Kind::intViewer, detail::kTypeInt, name);
  b->getInt = std::move(get);
  return Element(builder_, builder_->element(slot_, std::move(b), 0, 0, nullptr));
}

Element Group::floatViewer(const std::string& name, const float* variable) {
  return floatViewer(name, readerOf(variable));
}

Element Group::floatViewer(const std::string& name, std::function<float()> get) {
  auto b = made(Kind::floatViewer, detail::kTypeFloat, name);
  b->getFloat = std::move(get);
  return Element(builder_, builder_->element(slot_, std::move(b), 0, 0, nullptr));
}

Element Group::label(const std::string& name) {
  // A label goes through element() like the others and so takes an id and a slot, although its
  // record carries just the name.
  return Element(builder_, builder_->element(slot_, made(Kind::label, 0, name), 0, 0, nullptr));
}

// The build runs before this returns, so a reference is enough.
void Groups::group(const std::string& name, const GroupBuilder& build) { builder_->group(name, build); }

void Section::section(const std::string& name, const SectionBuilder& build, bool open) {
  builder_->section(name, open, build);
}

// The build is taken by value because it is kept for later: finish() stores it in the registry.
// Whatever it captures must still be alive after the view has been described.
void Section::deferredSection(const std::string& name, GroupsBuilder build, bool open) {
  builder_->deferredSection(name, open, std::move(build));
}

void View::section(const std::string& name, const SectionBuilder& build, bool open) {
  builder_->section(name, open, build);
}

void View::deferredSection(const std::string& name, GroupsBuilder build, bool open) {
  builder_->deferredSection(name, open, std::move(build));
}

// ---- Call

void Call::refresh() { state_->refresh = true; }
// Sets a flag in the call's state and writes nothing, so calling it twice is the same as calling
// it once.
void Call::regenerate() { state_->regenerate = true; }

namespace {

// One question at a time: there is room for a single pending answer callback. A second question is
// reported, writes nothing and its callback is dropped, so the first one keeps its answer.
void ask(detail::CallState* state, std::int32_t code, const std::string& prompt, Call::Answer then) {
  if (state->asking) {
    state->registry->error("'" + prompt + "' asked while another file question waits for its answer; refused");
    return;
  }
  // The question goes into the call's output at once, while the callback waits in the state until
  // an answer is there to give it.
  state->asking = true;
  state->then = std::move(then);
  state->out->putInt(code).putString(prompt);
}

}  // namespace

// Opening and saving differ in the code sent with the prompt and in nothing else.
void Call::askOpenFile(const std::string& prompt, Answer then) {
  ask(state_, detail::kOpenFilename, prompt, std::move(then));
}
void Call::askSaveFile(const std::string& prompt, Answer then) {
  ask(state_, detail::kSaveFilename, prompt, std::move(then));
}

// ---- Builder

namespace detail {

// The paths and the counters start with one level each, so childKey() can rely on back(). From
// here on they must grow and shrink together. The section names may start non-empty, for a build
// that belongs inside sections already described.
Builder::Builder(Registry& registry, Writer& out, int object, int unit, std::string key,
                 std::vector<std::string> sections)
    : registry_(registry), out_(out), object_(object), unit_(unit), sectionNames_(std::move(sections)) {
  path_.push_back(std::move(key));
  counts_.emplace_back();
}

// The facade just points at this builder, so it must not be kept after the build returns.
void Builder::runView(const ViewBuilder& build) {
  View view(this);
  build(view);
}

void Builder::runGroups(const GroupsBuilder& build) {
  Groups groups(this);
  build(groups);
}

// Keyed by name and by how many came before with that name, so an element keeps its id
// when others are added or removed around it, and an open view's edits still find it.
std::string Builder::childKey(const char* kind, const std::string& name) {
  // With a path of "v", two elements named Speed get "v/e:Speed#0" and "v/e:Speed#1". The kind
  // prefix keeps a group and a section of the same name apart. Renaming a parent changes the keys
  // of its children too, as the path is part of them.
  std::string base = path_.back() + "/" + kind + name;
  int n = counts_.back()[base]++;
  return base + "#" + std::to_string(n);
}

void Builder::section(const std::string& name, bool open, const SectionBuilder& build) {
  // Refused before anything is written or pushed, so the records around it stay properly nested.
  if (openGroup_ >= 0) {
    registry_.error("section '" + name + "' described inside a group; left out");
    return;
  }
  // The key has to be made before the new counter level is added, since the section is counted
  // among its siblings and not among its own children.
  path_.push_back(childKey("s:", name));
  counts_.emplace_back();
  sectionNames_.push_back(name);
  out_.putInt(kSection).putInt(open ? 1 : 0).putString(name);
  Section section(this);
  // An empty build still yields a complete, empty section: the end mark is written either way.
  if (build) build(section);
  out_.putInt(kSectionEnd);
  sectionNames_.pop_back();
  path_.pop_back();
  counts_.pop_back();
}

// The server marks the section it is reading as deferred, so the mark goes before anything
// else in it.
void Builder::deferredSection(const std::string& name, bool open, GroupsBuilder build) {
  if (openGroup_ >= 0) {
    registry_.error("section '" + name + "' described inside a group; left out");
    return;
  }
  // The request number is the id of this key, so it follows the same naming rule as element ids.
  // The "d:" prefix keeps it apart from an ordinary section of the same name.
  std::string key = childKey("d:", name);
  int request = registry_.idOf(object_, key);
  // The whole section is written now, with the request number in place of contents; nothing of the
  // build runs here.
  out_.putInt(kSection).putInt(open ? 1 : 0).putString(name).putInt(kDeferred).putInt(request).putInt(kSectionEnd);
  deferred_.push_back(request);
  // A copy, because sectionNames_ goes on changing. With the section's own name added, it gives
  // the later build its full place: described inside "World", a deferred "Lights" keeps "World",
  // "Lights".
  std::vector<std::string> sections = sectionNames_;
  sections.push_back(name);
  // Held back until finish(), so the registry learns of the deferred sections when the elements
  // are installed.
  deferredMade_.push_back({request, Registry::Deferred{object_, key, std::move(build), std::move(sections)}});
}

void Builder::group(const std::string& name, const GroupBuilder& build) {
  if (openGroup_ >= 0) {
    registry_.error("group '" + name + "' described inside a group; left out");
    return;
  }
  path_.push_back(childKey("g:", name));
  counts_.emplace_back();
  // The slot is the group's index in groupCallbacks_, so the empty entry must be added right along
  // with it. It stays null when the group sets no callback.
  int slot = static_cast<int>(groupCallbacks_.size());
  groupCallbacks_.emplace_back();
  // element() accepts elements for this slot alone until the group ends.
  openGroup_ = slot;
  groupName_ = name;
  out_.putInt(kGroup).putString(name);
  Group group(this, slot);
  if (build) build(group);
  out_.putInt(kGroupEnd);
  // From here a Group kept beyond its build no longer matches, and elements added through it are
  // refused.
  openGroup_ = -1;
  path_.pop_back();
  counts_.pop_back();
}

// Returns the element's slot in made_, or -1 when its group is not the open one. In that case no
// record is written, no id is taken and the binding is destroyed.
int Builder::element(int groupSlot, std::unique_ptr<Binding> binding, int width, int columnWidth,
                     const std::vector<Bit>* entries) {
  if (groupSlot != openGroup_) {
    registry_.error("element '" + binding->name + "' described outside the build of its group; left out");
    return -1;
  }
  int id = registry_.idOf(object_, childKey("e:", binding->name));
  // The record is written while the binding is still here, which calls the game's readers during
  // the description itself.
  writeRecord(id, *binding, width, columnWidth, entries);
  if (placed_) placed_->push_back(Placed{sectionNames_, groupName_, id});
  // Collects the bits the entries cover, from the same first 64 entries the record shows. Masks 1,
  // 2 and 8 give 11.
  if (binding->kind == Kind::bits && entries) {
    for (std::size_t i = 0; i < entries->size() && i < static_cast<std::size_t>(kMaxBits); ++i)
      binding->mask |= (*entries)[i].mask;
  }
  // made_ and groupOfSlot_ are filled side by side: the same slot must find the binding in one and
  // its group in the other.
  int slot = static_cast<int>(made_.size());
  made_.emplace_back(id, std::move(binding));
  groupOfSlot_.push_back(groupSlot);
  return slot;
}

// Works until finish(), which moves the bindings out and leaves the slots without meaning.
void Builder::afterChange(int slot, std::function<void()> callback) {
  made_[static_cast<std::size_t>(slot)].second->afterChange = std::move(callback);
}

void Builder::groupAfterChange(int groupSlot, std::function<void()> callback) {
  // Shared, so the elements of a group point to one callback object instead of each holding a
  // copy. Setting it again replaces the earlier one.
  groupCallbacks_[static_cast<std::size_t>(groupSlot)] = std::make_shared<std::function<void()>>(std::move(callback));
}

std::vector<int> Builder::finish() {
  // Joined at the very end because a group's callback may be set after its elements were made.
  // This has to come before install(), which takes the bindings away.
  for (std::size_t i = 0; i < made_.size(); ++i)
    made_[i].second->groupAfterChange = groupCallbacks_[static_cast<std::size_t>(groupOfSlot_[i])];
  registry_.install(object_, unit_, std::move(made_));
  made_.clear();
  // A section described again under the same request number replaces the one stored before.
  for (auto& [request, section] : deferredMade_) registry_.deferred_[request] = std::move(section);
  deferredMade_.clear();
  return deferred_;
}

// The order of the puts is the format the server reads, so a field added, dropped or moved here
// shifts what follows it. Values are taken from the game as the record is written.
void Builder::writeRecord(int id, const Binding& b, int width, int columnWidth, const std::vector<Bit>* entries) {
  switch (b.kind) {
    case Kind::integer:
      out_.putInt(kEditor).putString(b.name).putInt(b.type).putInt(id);
      out_.putInt(b.readInt()).putInt(b.minimum).putInt(b.maximum).putInt(width);
      break;
    case Kind::real:
      out_.putInt(kEditor).putString(b.name).putInt(kTypeFloat).putInt(id);
      out_.putFloat(b.readFloat()).putFloat(b.floatMinimum).putFloat(b.floatMaximum).putInt(width);
      break;
    case Kind::colour: {
      // Without a reader the default Colour is sent, so the four numbers are there in any case.
      Colour c = b.getColour ? b.getColour() : Colour{};
      out_.putInt(kEditor).putString(b.name).putInt(kTypeColour).putInt(id);
      out_.putInt(c.r).putInt(c.g).putInt(c.b).putInt(c.a);
      break;
    }
    case Kind::bits: {
      // The two reply words come back first in every edit: the type and the id, as for
      // every other element.
      out_.putInt(kEditor).putString(b.name).putInt(kTypeBits).putInt(id);
      out_.putInt(kTypeBits).putInt(id).putInt(b.getInt ? b.getInt() : 0).putInt(columnWidth);
      std::size_t count = entries ? entries->size() : 0;
      // Entries past the limit are reported and left out; the element itself still works with
      // those shown.
      if (count > static_cast<std::size_t>(kMaxBits)) {
        registry_.error("bit group '" + b.name + "' has " + std::to_string(count) + " entries; the first 64 are shown");
        count = kMaxBits;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const Bit& bit = (*entries)[i];
        // Each entry is announced by a 1 and the list ends with a 0, so no count is sent. Two
        // entries read: 1, name, mask, group, 1, name, mask, group, 0.
        out_.putInt(1).putString(bit.name).putInt(static_cast<std::int32_t>(bit.mask)).putInt(bit.exclusionGroup);
      }
      if (count < static_cast<std::size_t>(kMaxBits)) out_.putInt(0);  // the server stops by itself at 64
      break;
    }
    case Kind::text:
      out_.putInt(kEditor).putString(b.name).putInt(kTypeText).putInt(id);
      out_.putString(b.getText ? b.getText() : std::string()).putInt(b.maxLength);
      break;
    case Kind::option: {
      out_.putInt(kEditor).putString(b.name).putInt(kTypeOption).putInt(id);
      // Type and id are repeated here as in a bit group, ahead of the current value.
      out_.putInt(kTypeOption).putInt(id).putInt(b.getInt ? b.getInt() : 0).putInt(width);
      std::size_t count = b.choices.size();
      if (count > static_cast<std::size_t>(kMaxOptions)) {
        registry_.error("option list '" + b.name + "' has " + std::to_string(count) +
                        " options; the first 256 are shown");
        count = kMaxOptions;
      }
      for (std::size_t i = 0; i < count; ++i) out_.putInt(1).putString(b.choices[i].name).putInt(b.choices[i].value);
      // Like the bit list, a full list has no closing 0: 255 options are followed by one, 256 are
      // not.
      if (count < static_cast<std::size_t>(kMaxOptions)) out_.putInt(0);
      break;
    }
    case Kind::button:
    case Kind::waitingButton:
      // The two button kinds share a record; the flag before the id tells them apart.
      out_.putInt(kButton).putString(b.name).putInt(width).putInt(b.kind == Kind::waitingButton ? 1 : 0).putInt(id);
      break;
    case Kind::intViewer:
      out_.putInt(kViewer).putString(b.name).putInt(kTypeInt).putInt(id).putInt(b.getInt ? b.getInt() : 0);
      break;
    case Kind::floatViewer:
      out_.putInt(kViewer).putString(b.name).putInt(kTypeFloat).putInt(id).putFloat(b.getFloat ? b.getFloat() : 0.0f);
      break;
    // No id is sent, so nothing in the record links back to the binding.
    case Kind::label: out_.putInt(kLabel).putString(b.name); break;
  }
}

}  // namespace detail
}  // namespace tweaklink
