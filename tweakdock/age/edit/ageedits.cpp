#include "tweakdock/age/edit/ageedits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "frame/unit.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/agesend.h"
#include "tweakdock/age/frames/agestatus.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageEdits", nullptr, 0);

namespace {

// Bytes that no game's names are expected to hold.
const char kBetweenSections = '\x1f';
const char kBetweenFields = '\x1e';

// A key is made of parts, each made once for all the elements it is shared by: the
// sections', the group's after it, the name's and type's after that, then the occurrence.
std::string sectionsPart(const std::vector<std::string>& sections) {
  std::string part;
  for (const std::string& name : sections) part += name + kBetweenSections;
  return part;
}

std::string groupPart(const std::string& sections, const char* group) {
  return sections + kBetweenFields + group + kBetweenFields;
}

std::string placePart(const std::string& group, const char* name, int type) {
  return group + name + kBetweenFields + std::to_string(type) + kBetweenFields;
}

bool isArrow(int virtualKey) { return virtualKey == VK_LEFT || virtualKey == VK_RIGHT; }

// "Body/Shape/Grip (float)" of a key: sections, group and name, then the type.
std::string readableKey(const std::string& key) {
  std::vector<std::string> fields(1);
  for (char c : key) {
    if (c == kBetweenFields) fields.emplace_back();
    else fields.back() += c == kBetweenSections ? '/' : c;
  }
  if (fields.size() < 5) return key;
  int type = std::atoi(fields[3].c_str());
  return fields[0] + fields[1] + "/" + fields[2] + " (" + ageTypeName(type) + ")";
}

AgeSetting settingOf(AgeNode* element) {
  AgeSetting setting;
  ageSettingOf(element, setting);
  return setting;
}

bool holdsValue(AgeNode* node) { return node && node->kind(); }
int typeOf(AgeNode* element) { return element->kind()->type; }

AgeNode* firstOf(CoreNode& list) { return static_cast<AgeNode*>(list.Child()); }
AgeNode* firstChild(AgeNode* node) { return static_cast<AgeNode*>(node->Child()); }
AgeNode* next(AgeNode* node) { return static_cast<AgeNode*>(node->Next()); }

// A group and its sub-groups, as the view lays them out one after another.
void groupsInOrder(AgeNode* first, std::vector<AgeNode*>& into) {
  for (AgeNode* group = first; group; group = next(group)) {
    into.push_back(group);
    groupsInOrder(firstOf(group->groups), into);
  }
}

}  // namespace

std::string AgeElementPlace::key() const {
  return placePart(groupPart(sectionsPart(sections), group.c_str()), name.c_str(), type) + std::to_string(occurrence);
}

std::vector<AgeNode*> ageGroupElements(AgeNode* group) {
  std::vector<AgeNode*> found;
  for (AgeNode* e = group ? firstChild(group) : nullptr; e; e = next(e))
    if (holdsValue(e)) found.push_back(e);
  return found;
}

std::vector<AgeNode*> ageSectionElements(AgeNode* section) {
  std::vector<AgeNode*> groups, found;
  if (section) groupsInOrder(firstOf(section->groups), groups);
  for (AgeNode* group : groups)
    for (AgeNode* e : ageGroupElements(group)) found.push_back(e);
  return found;
}

AgeViewEdits::AgeViewEdits(AgeNode* view, AgeHistory* history, AtxServiceAge* game)
    : view_(view), history_(history), ownKeys_(history ? nullptr : std::make_unique<AgeDefaults>()), game_(game) {}

// ---- the index of elements

// What indexing needs while it runs: the keys of elements_, those met so far, and the next
// occurrence of each place met more than once.
struct AgeViewEdits::Pass {
  std::vector<std::string> keys;
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> repeats;
};

namespace {

size_t countValues(AgeNode* firstSection) {
  size_t count = 0;
  for (AgeNode* section = firstSection; section; section = next(section))
    count += ageSectionElements(section).size() + countValues(firstChild(section));
  return count;
}

}  // namespace

void AgeViewEdits::recordDefaults() {
  // Dropped, not only cleared: the new index is made to its size.
  elements_.clear();
  elements_.shrink_to_fit();
  sectionPaths_.clear();
  AgeNode* first = view_ ? firstChild(view_) : nullptr;
  Pass pass;
  size_t count = countValues(first);
  elements_.reserve(count);
  pass.keys.reserve(count);
  std::vector<std::string> path;
  index(first, path, pass);
  fileElements(pass.keys);
}

// Elements seen for the first time keep their value as their default.
void AgeViewEdits::fileElements(const std::vector<std::string>& elementKeys) {
  std::vector<uint32_t> entries;
  keys().enter(elementKeys, entries, [this](size_t i) { return settingOf(elements_[i].node); });
  std::vector<uint32_t> positions(elements_.size());
  for (size_t i = 0; i < elements_.size(); ++i) {
    elements_[i].entry = entries[i];
    positions[i] = static_cast<uint32_t>(i);
  }
  byNode_ = positions;
  std::stable_sort(byNode_.begin(), byNode_.end(), [this](uint32_t a, uint32_t b) {
    return std::less<AgeNode*>()(elements_[a].node, elements_[b].node);
  });
  byEntry_ = std::move(positions);
  std::stable_sort(byEntry_.begin(), byEntry_.end(),
                   [this](uint32_t a, uint32_t b) { return elements_[a].entry < elements_[b].entry; });
}

// Each key is built from its section's part and its group's part, made once; an element
// whose place earlier ones have counts one occurrence further than the last of them.
void AgeViewEdits::index(AgeNode* firstSection, std::vector<std::string>& path, Pass& pass) {
  for (AgeNode* section = firstSection; section; section = next(section)) {
    path.push_back(section->Name());
    if (section->groups.Child()) {
      const std::vector<std::string>* shared = &sectionPaths_.emplace_front(path);
      std::string sections = sectionsPart(path);
      std::vector<AgeNode*> groups;
      groupsInOrder(firstOf(section->groups), groups);
      for (AgeNode* group : groups) indexGroup(group, shared, sections, pass);
    }
    index(firstChild(section), path, pass);
    path.pop_back();
  }
}

void AgeViewEdits::indexGroup(AgeNode* group, const std::vector<std::string>* shared, const std::string& sections,
                              Pass& pass) {
  std::string inGroup = groupPart(sections, group->Name());
  for (AgeNode* e : ageGroupElements(group)) add(shared, group->Name(), e, inGroup, pass);
}

void AgeViewEdits::add(const std::vector<std::string>* sections, const char* group, AgeNode* element,
                       const std::string& inGroup, Pass& pass) {
  AgeElement e;
  e.sections = sections;
  e.group = group;
  e.name = element->Name();
  e.type = typeOf(element);
  e.node = element;
  std::string place = placePart(inGroup, e.name, e.type);
  std::string key = place + "0";
  if (pass.taken.count(key)) {  // places met before count on from where they are
    int& following = pass.repeats[place];
    e.occurrence = following = following == 0 ? 1 : following;
    ++following;
    key = place + std::to_string(e.occurrence);
  }
  elements_.push_back(e);
  pass.taken.insert(key);
  pass.keys.push_back(std::move(key));
}

// Of elements alike, the one indexed last counts.
const AgeElement* AgeViewEdits::indexed(AgeNode* element) const {
  auto after = std::upper_bound(byNode_.begin(), byNode_.end(), element, [this](AgeNode* n, uint32_t at) {
    return std::less<AgeNode*>()(n, elements_[at].node);
  });
  if (after == byNode_.begin()) return nullptr;
  const AgeElement& e = elements_[*(after - 1)];
  return e.node == element ? &e : nullptr;
}

AgeNode* AgeViewEdits::elementOf(const std::string& key) const {
  uint32_t entry = keys().find(key);
  if (entry == AgeDefaults::kNone) return nullptr;
  auto after = std::upper_bound(byEntry_.begin(), byEntry_.end(), entry,
                                [this](uint32_t wanted, uint32_t at) { return wanted < elements_[at].entry; });
  if (after == byEntry_.begin()) return nullptr;
  const AgeElement& e = elements_[*(after - 1)];
  return e.entry == entry ? e.node : nullptr;
}

std::string AgeViewEdits::keyOf(AgeNode* element) const {
  const AgeElement* e = indexed(element);
  return e ? std::string(keys().key(e->entry)) : std::string();
}

// ---- edits by the user

void AgeViewEdits::begin(AgeNode* element) {
  settle();
  if (!holdsValue(element)) return;
  editing_ = element;
  before_ = settingOf(element);
}

void AgeViewEdits::end(AgeNode* element) {
  if (!element || editing_ != element) return;
  editing_ = nullptr;
  AgeSetting after = settingOf(element);
  std::string k = keyOf(element);
  if (history_ && !k.empty() && !after.same(before_)) history_->record(AgeStep{{AgeChange{k, before_, after}}});
}

void AgeViewEdits::key(AgeNode* element, int virtualKey, const std::function<void()>& press) {
  if (!isArrow(virtualKey) || !holdsValue(element)) {
    press();
    return;
  }
  if (runKey_ != virtualKey || runElement_ != element) {
    settle();
    runElement_ = element;
    runKey_ = virtualKey;
    runRecorded_ = false;
    runBefore_ = settingOf(element);
  }
  press();
  AgeSetting after = settingOf(element);
  std::string k = keyOf(element);
  if (!history_ || k.empty()) return;
  if (!runRecorded_) {
    if (after.same(runBefore_)) return;
    history_->record(AgeStep{{AgeChange{k, runBefore_, after}}});
    runRecorded_ = true;
  } else if (AgeStep* last = history_->lastRecorded()) {
    last->changes.front().after = after;
  }
}

// A run that came back to where it started leaves no step.
void AgeViewEdits::keyReleased(int virtualKey) {
  if (virtualKey != runKey_) return;
  if (runRecorded_ && history_) {
    AgeStep* last = history_->lastRecorded();
    if (last && last->changes.front().after.same(runBefore_)) history_->dropLastRecorded();
  }
  runElement_ = nullptr;
  runKey_ = 0;
  runRecorded_ = false;
}

void AgeViewEdits::settle() {
  if (runKey_) keyReleased(runKey_);
  if (editing_) end(editing_);
}

void AgeViewEdits::forget(AgeNode* element) {
  if (editing_ == element) editing_ = nullptr;
  if (runElement_ == element) {
    runElement_ = nullptr;
    runKey_ = 0;
    runRecorded_ = false;
  }
}

// ---- undo and redo

void AgeViewEdits::undo() {
  settle();
  const AgeStep* step = history_ ? history_->undo() : nullptr;
  if (!step) {
    ageTell(clipboardOwner, kThisUnit, "nothing to undo\n");
    return;
  }
  replay(*step, false);
}

void AgeViewEdits::redo() {
  settle();
  const AgeStep* step = history_ ? history_->redo() : nullptr;
  if (!step) {
    ageTell(clipboardOwner, kThisUnit, "nothing to redo\n");
    return;
  }
  replay(*step, true);
}

// Changes are taken back in the reverse order they were made.
void AgeViewEdits::replay(const AgeStep& step, bool forward) {
  size_t count = step.changes.size();
  for (size_t i = 0; i < count; ++i) {
    const AgeChange& change = step.changes[forward ? i : count - 1 - i];
    AgeNode* e = elementOf(change.key);
    if (!e) {
      unitPrint("%s: %s is no longer in the view\n", forward ? "redo" : "undo", readableKey(change.key).c_str());
      continue;
    }
    enqueue(e, forward ? change.after : change.before);
  }
  resume();
}

bool AgeViewEdits::put(AgeNode* element, const AgeSetting& setting) {
  if (agePutSetting(element, setting)) return true;
  unitPrint("%s takes no %s value\n", element->Name(), ageTypeName(typeOf(element)));
  return false;
}

void AgeViewEdits::redraw(AgeNode* element) {
  if (shown.redraw) shown.redraw(element);
}

// The one place the features send from: as the element's own edit, with its call; what
// shows the element draws it anew, as after the user's edit.
void AgeViewEdits::send(AgeNode* element) {
  AgeGadget* caller = shown.gadgetOf ? shown.gadgetOf(element) : nullptr;
  ageSendEdit(element, game_, caller);
  redraw(element);
}

// The element shows its new value at once; it is sent in its turn.
void AgeViewEdits::enqueue(AgeNode* element, const AgeSetting& setting) {
  if (!put(element, setting)) return;
  std::string k = keyOf(element);
  if (k.empty()) send(element);  // not in the index: nothing could find it again later
  else queue_.push_back(Queued{std::move(k), setting});
}

// While a waiting call runs, the game has a function service reading its answer: the
// next edit (and its own call) goes once that service has finished.
bool AgeViewEdits::callRunning() const { return game_ && game_->editor()->locked; }

void AgeViewEdits::resume() {
  if (sending_) return;  // a send that runs the message loop comes back here
  sending_ = true;
  while (!queue_.empty() && !callRunning()) {
    Queued queued = std::move(queue_.front());
    queue_.pop_front();
    AgeNode* e = elementOf(queued.key);
    if (!e) unitPrint("%s is no longer in the view: it is not sent\n", readableKey(queued.key).c_str());
    else if (put(e, queued.setting)) send(e);
  }
  // Those that wait show their new values meanwhile.
  for (const Queued& waiting : queue_)
    if (AgeNode* e = elementOf(waiting.key)) redraw(e);
  sending_ = false;
}

// The value as the element holds it now is what this commit would have sent.
bool AgeViewEdits::waitsItsTurn(AgeNode* element) {
  if (sending_ || queue_.empty()) return false;
  std::string k = keyOf(element);
  if (k.empty()) return false;
  queue_.push_back(Queued{std::move(k), settingOf(element)});
  return true;
}

void AgeViewEdits::endSequence(const char* why) {
  if (queue_.empty()) return;
  unitPrint("%s: %zu further edits are not sent\n", why, queue_.size());
  queue_.clear();
}

bool AgeViewEdits::changeAll(const std::vector<Wanted>& wanted) {
  settle();
  AgeStep step;
  for (const Wanted& w : wanted) {
    std::string k = keyOf(w.element);  // none for a node a fetch replaced
    if (k.empty()) continue;
    AgeSetting before = settingOf(w.element);
    if (before.same(w.setting) || !put(w.element, w.setting)) continue;
    queue_.push_back(Queued{k, w.setting});
    AgeSetting after = settingOf(w.element);
    if (!after.same(before)) step.changes.push_back(AgeChange{k, before, after});
  }
  resume();
  if (step.changes.empty()) return false;
  if (history_) history_->record(step);
  return true;
}

// ---- defaults

bool AgeViewEdits::defaultOf(AgeNode* element, AgeSetting& into) const {
  const AgeElement* e = history_ ? indexed(element) : nullptr;
  if (!e) return false;
  into = history_->defaults.setting(e->entry);
  return true;
}

bool AgeViewEdits::atDefault(AgeNode* element) const {
  AgeSetting wanted;
  return !defaultOf(element, wanted) || settingOf(element).same(wanted);
}

bool AgeViewEdits::allAtDefault(const std::vector<AgeNode*>& list) const {
  return std::all_of(list.begin(), list.end(), [this](AgeNode* e) { return atDefault(e); });
}

void AgeViewEdits::resetAll(const std::vector<AgeNode*>& list) {
  std::vector<Wanted> wanted;
  for (AgeNode* e : list) {
    AgeSetting d;
    if (defaultOf(e, d)) wanted.push_back(Wanted{e, d});
  }
  changeAll(wanted);
}

void AgeViewEdits::reset(AgeNode* element) { resetAll({element}); }

// ---- the clipboard

namespace {

// A text for a console line: cut, on one line.
std::string quoted(const std::string& text) {
  const size_t kShown = 60;
  std::string cut = text.substr(0, kShown);
  for (char& c : cut)
    if (c == '\n' || c == '\r') c = ' ';
  return "'" + cut + (text.size() > kShown ? "...'" : "'");
}

}  // namespace

void AgeViewEdits::copy(AgeNode* element) {
  std::string text;
  if (!ageCopyText(element, text)) return;
  if (!OpenClipboard(clipboardOwner)) {
    ageTell(clipboardOwner, kThisUnit, "the clipboard is in use: %s was not copied\n", element->Name());
    return;
  }
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block) {
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

void AgeViewEdits::paste(AgeNode* element) {
  if (!holdsValue(element)) return;
  std::string text;
  bool held = false;
  if (OpenClipboard(clipboardOwner)) {
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
      const char* bytes = static_cast<const char*>(GlobalLock(block));
      text.assign(bytes, strnlen(bytes, GlobalSize(block)));
      GlobalUnlock(block);
      held = true;
    }
    CloseClipboard();
  }
  if (!held) {
    ageTell(clipboardOwner, kThisUnit, "the clipboard holds no text to paste into %s\n", element->Name());
    return;
  }
  pasteText(element, text);
}

bool AgeViewEdits::pasteText(AgeNode* element, const std::string& text) {
  if (!holdsValue(element)) return false;
  AgeSetting setting;
  if (!ageSettingOfText(element, text.c_str(), setting)) {
    ageTell(clipboardOwner, kThisUnit, "%s does not fit %s (%s)\n", quoted(text).c_str(), element->Name(),
            ageTypeName(typeOf(element)));
    return false;
  }
  // As a popup edit goes: sent even when the value stays.
  begin(element);
  enqueue(element, setting);
  end(element);
  resume();
  return true;
}
