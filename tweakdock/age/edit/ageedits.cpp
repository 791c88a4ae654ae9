#include "tweakdock/age/edit/ageedits.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "frame/unit.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agestatus.h"
#include "tweakdock/age/frames/agewindowsections.h"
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

AgeSetting settingOf(AgeGadget* gadget) {
  AgeSetting setting;
  gadget->getSetting(setting);
  return setting;
}

AgeGadget* firstGadget(AgeSectionLeaf* leaf) { return static_cast<AgeGadget*>(leaf->gadgets.Child()); }
AgeGadget* nextGadget(AgeGadget* gadget) { return static_cast<AgeGadget*>(gadget->Next()); }
AgeSectionLeaf* firstLeaf(treeviewleaf* parent) { return static_cast<AgeSectionLeaf*>(parent->Child()); }
AgeSectionLeaf* nextLeaf(AgeSectionLeaf* leaf) { return static_cast<AgeSectionLeaf*>(leaf->Next()); }

}  // namespace

std::string AgeElementPlace::key() const {
  return placePart(groupPart(sectionsPart(sections), group.c_str()), name.c_str(), type) + std::to_string(occurrence);
}

std::vector<AgeGadget*> ageValueGadgetsOf(AgeSectionLeaf* group) {
  std::vector<AgeGadget*> found;
  for (AgeGadget* g = firstGadget(group); g; g = nextGadget(g))
    if (g->holdsValue()) found.push_back(g);
  return found;
}

std::vector<AgeGadget*> ageSectionGadgetsOf(AgeSectionLeaf* section) {
  std::vector<AgeGadget*> found;
  if (!section->twin) return found;
  for (AgeSectionLeaf* group = firstLeaf(section->twin); group; group = nextLeaf(group))
    for (AgeGadget* g : ageValueGadgetsOf(group)) found.push_back(g);
  return found;
}

AgeViewEdits::AgeViewEdits(AgeSectionTree* sections, AgeHistory* history, AtxServiceAge* game)
    : sections_(sections),
      history_(history),
      ownKeys_(history ? nullptr : std::make_unique<AgeDefaults>()),
      game_(game) {}

// ---- the index of elements

// What indexing needs while it runs: the keys of elements_, those met so far, and the next
// occurrence of each place met more than once.
struct AgeViewEdits::Pass {
  std::vector<std::string> keys;
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, int> repeats;
};

void AgeViewEdits::recordDefaults() {
  // Dropped, not only cleared: the new index is made to its size.
  elements_.clear();
  elements_.shrink_to_fit();
  sectionPaths_.clear();
  AgeSectionLeaf* first = sections_ && sections_->root ? firstLeaf(sections_->root) : nullptr;
  Pass pass;
  size_t count = first ? countValues(first) : 0;
  elements_.reserve(count);
  pass.keys.reserve(count);
  std::vector<std::string> path;
  if (first) index(first, path, pass);
  fileElements(pass.keys);
}

// Elements seen for the first time keep their value as their default.
void AgeViewEdits::fileElements(const std::vector<std::string>& elementKeys) {
  std::vector<uint32_t> entries;
  keys().enter(elementKeys, entries, [this](size_t i) { return settingOf(elements_[i].gadget); });
  std::vector<uint32_t> positions(elements_.size());
  for (size_t i = 0; i < elements_.size(); ++i) {
    elements_[i].entry = entries[i];
    positions[i] = static_cast<uint32_t>(i);
  }
  byGadget_ = positions;
  std::stable_sort(byGadget_.begin(), byGadget_.end(), [this](uint32_t a, uint32_t b) {
    return std::less<AgeGadget*>()(elements_[a].gadget, elements_[b].gadget);
  });
  byEntry_ = std::move(positions);
  std::stable_sort(byEntry_.begin(), byEntry_.end(),
                   [this](uint32_t a, uint32_t b) { return elements_[a].entry < elements_[b].entry; });
}

size_t AgeViewEdits::countValues(AgeSectionLeaf* first) {
  size_t count = 0;
  for (AgeSectionLeaf* section = first; section; section = nextLeaf(section)) {
    count += ageSectionGadgetsOf(section).size();
    count += countValues(firstLeaf(section));
  }
  return count;
}

// Each key is built from its section's part and its group's part, made once; an element
// whose place earlier ones have counts one occurrence further than the last of them.
void AgeViewEdits::index(AgeSectionLeaf* first, std::vector<std::string>& path, Pass& pass) {
  for (AgeSectionLeaf* section = first; section; section = nextLeaf(section)) {
    path.push_back(section->Name());
    if (section->twin) {
      const std::vector<std::string>* shared = &sectionPaths_.emplace_front(path);
      std::string sections = sectionsPart(path);
      for (AgeSectionLeaf* group = firstLeaf(section->twin); group; group = nextLeaf(group)) {
        std::string inGroup = groupPart(sections, group->Name());
        for (AgeGadget* g : ageValueGadgetsOf(group)) add(shared, group->Name(), g, inGroup, pass);
      }
    }
    index(firstLeaf(section), path, pass);
    path.pop_back();
  }
}

void AgeViewEdits::add(const std::vector<std::string>* sections, const char* group, AgeGadget* gadget,
                       const std::string& inGroup, Pass& pass) {
  AgeElement e;
  e.sections = sections;
  e.group = group;
  e.name = gadget->Name();
  e.type = gadget->elementType();
  e.gadget = gadget;
  std::string place = placePart(inGroup, e.name, e.type);
  std::string key = place + "0";
  if (pass.taken.count(key)) {  // places met before count on from where they are
    int& next = pass.repeats[place];
    e.occurrence = next = next == 0 ? 1 : next;
    ++next;
    key = place + std::to_string(e.occurrence);
  }
  elements_.push_back(e);
  pass.taken.insert(key);
  pass.keys.push_back(std::move(key));
}

// Of elements alike, the one indexed last counts.
const AgeElement* AgeViewEdits::elementOf(AgeGadget* gadget) const {
  auto after = std::upper_bound(byGadget_.begin(), byGadget_.end(), gadget, [this](AgeGadget* g, uint32_t at) {
    return std::less<AgeGadget*>()(g, elements_[at].gadget);
  });
  if (after == byGadget_.begin()) return nullptr;
  const AgeElement& e = elements_[*(after - 1)];
  return e.gadget == gadget ? &e : nullptr;
}

AgeGadget* AgeViewEdits::gadgetOf(const std::string& key) const {
  uint32_t entry = keys().find(key);
  if (entry == AgeDefaults::kNone) return nullptr;
  auto after = std::upper_bound(byEntry_.begin(), byEntry_.end(), entry,
                                [this](uint32_t wanted, uint32_t at) { return wanted < elements_[at].entry; });
  if (after == byEntry_.begin()) return nullptr;
  const AgeElement& e = elements_[*(after - 1)];
  return e.entry == entry ? e.gadget : nullptr;
}

std::string AgeViewEdits::keyOf(AgeGadget* gadget) const {
  const AgeElement* e = elementOf(gadget);
  return e ? std::string(keys().key(e->entry)) : std::string();
}

// ---- edits by the user

void AgeViewEdits::begin(AgeGadget* gadget) {
  settle();
  if (!gadget || !gadget->holdsValue()) return;
  editing_ = gadget;
  before_ = settingOf(gadget);
}

void AgeViewEdits::end(AgeGadget* gadget) {
  if (!gadget || editing_ != gadget) return;
  editing_ = nullptr;
  AgeSetting after = settingOf(gadget);
  std::string k = keyOf(gadget);
  if (history_ && !k.empty() && !after.same(before_)) history_->record(AgeStep{{AgeChange{k, before_, after}}});
}

void AgeViewEdits::key(AgeGadget* gadget, int virtualKey) {
  if (!isArrow(virtualKey) || !gadget->holdsValue()) {
    gadget->keyDown(virtualKey);
    return;
  }
  if (runKey_ != virtualKey || runGadget_ != gadget) {
    settle();
    runGadget_ = gadget;
    runKey_ = virtualKey;
    runRecorded_ = false;
    runBefore_ = settingOf(gadget);
  }
  gadget->keyDown(virtualKey);
  AgeSetting after = settingOf(gadget);
  std::string k = keyOf(gadget);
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
  runGadget_ = nullptr;
  runKey_ = 0;
  runRecorded_ = false;
}

void AgeViewEdits::settle() {
  if (runKey_) keyReleased(runKey_);
  if (editing_) end(editing_);
}

void AgeViewEdits::forget(AgeGadget* gadget) {
  if (editing_ == gadget) editing_ = nullptr;
  if (runGadget_ == gadget) {
    runGadget_ = nullptr;
    runKey_ = 0;
    runRecorded_ = false;
  }
}

// ---- undo and redo

void AgeViewEdits::undo() {
  settle();
  const AgeStep* step = history_ ? history_->undo() : nullptr;
  if (!step) {
    ageTell(clipboardOwner(), kThisUnit, "nothing to undo\n");
    return;
  }
  replay(*step, false);
}

void AgeViewEdits::redo() {
  settle();
  const AgeStep* step = history_ ? history_->redo() : nullptr;
  if (!step) {
    ageTell(clipboardOwner(), kThisUnit, "nothing to redo\n");
    return;
  }
  replay(*step, true);
}

// Changes are taken back in the reverse order they were made.
void AgeViewEdits::replay(const AgeStep& step, bool forward) {
  size_t count = step.changes.size();
  for (size_t i = 0; i < count; ++i) {
    const AgeChange& change = step.changes[forward ? i : count - 1 - i];
    AgeGadget* g = gadgetOf(change.key);
    if (!g) {
      unitPrint("%s: %s is no longer in the view\n", forward ? "redo" : "undo", readableKey(change.key).c_str());
      continue;
    }
    enqueue(g, forward ? change.after : change.before);
  }
  resume();
}

bool AgeViewEdits::put(AgeGadget* gadget, const AgeSetting& setting) {
  if (gadget->putSetting(setting)) return true;
  unitPrint("%s takes no %s value\n", gadget->Name(), ageTypeName(gadget->elementType()));
  return false;
}

// The gadget shows its new value at once; it is sent in its turn.
void AgeViewEdits::enqueue(AgeGadget* gadget, const AgeSetting& setting) {
  if (!put(gadget, setting)) return;
  std::string k = keyOf(gadget);
  if (k.empty()) gadget->commit();  // not in the index: nothing could find it again later
  else queue_.push_back(Queued{std::move(k), setting});
}

// While a waiting call runs, the game has a function service reading its answer: the
// next edit (and its own call) goes once that service has finished.
bool AgeViewEdits::callRunning() const { return game_ && game_->editor()->locked; }

void AgeViewEdits::resume() {
  if (sending_) return;  // a commit that runs the message loop comes back here
  sending_ = true;
  while (!queue_.empty() && !callRunning()) {
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    AgeGadget* g = gadgetOf(next.key);
    if (!g) unitPrint("%s is no longer in the view: it is not sent\n", readableKey(next.key).c_str());
    else if (put(g, next.setting)) g->commit();
  }
  sending_ = false;
}

// The value as the gadget holds it now is what this commit would have sent.
bool AgeViewEdits::waitsItsTurn(AgeGadget* gadget) {
  if (sending_ || queue_.empty()) return false;
  std::string k = keyOf(gadget);
  if (k.empty()) return false;
  queue_.push_back(Queued{std::move(k), settingOf(gadget)});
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
    std::string k = keyOf(w.gadget);  // none for a gadget a fetch dropped
    AgeSetting before = settingOf(w.gadget);
    if (k.empty() || before.same(w.setting) || !put(w.gadget, w.setting)) continue;
    queue_.push_back(Queued{k, w.setting});
    AgeSetting after = settingOf(w.gadget);
    if (!after.same(before)) step.changes.push_back(AgeChange{k, before, after});
  }
  resume();
  if (step.changes.empty()) return false;
  if (history_) history_->record(step);
  return true;
}

// ---- defaults

bool AgeViewEdits::defaultOf(AgeGadget* gadget, AgeSetting& into) const {
  const AgeElement* e = history_ ? elementOf(gadget) : nullptr;
  if (!e) return false;
  into = history_->defaults.setting(e->entry);
  return true;
}

bool AgeViewEdits::atDefault(AgeGadget* gadget) const {
  AgeSetting wanted;
  return !defaultOf(gadget, wanted) || settingOf(gadget).same(wanted);
}

bool AgeViewEdits::groupAtDefault(AgeSectionLeaf* group) const {
  for (AgeGadget* g : ageValueGadgetsOf(group))
    if (!atDefault(g)) return false;
  return true;
}

bool AgeViewEdits::sectionAtDefault(AgeSectionLeaf* section) const {
  for (AgeGadget* g : ageSectionGadgetsOf(section))
    if (!atDefault(g)) return false;
  return true;
}

void AgeViewEdits::resetGadgets(const std::vector<AgeGadget*>& list) {
  std::vector<Wanted> wanted;
  for (AgeGadget* g : list) {
    AgeSetting d;
    if (defaultOf(g, d)) wanted.push_back(Wanted{g, d});
  }
  changeAll(wanted);
}

void AgeViewEdits::reset(AgeGadget* gadget) { resetGadgets({gadget}); }
void AgeViewEdits::resetGroup(AgeSectionLeaf* group) { resetGadgets(ageValueGadgetsOf(group)); }
void AgeViewEdits::resetSection(AgeSectionLeaf* section) { resetGadgets(ageSectionGadgetsOf(section)); }

// ---- the clipboard

namespace {

// A text for a console line: cut, on one line.
std::string quoted(const std::string& text) {
  const size_t kShown = 60;
  std::string shown = text.substr(0, kShown);
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

}  // namespace

HWND AgeViewEdits::clipboardOwner() const {
  UIWindow* frame = sections_ ? sections_->parentWindow : nullptr;
  return frame ? frame->hWnd : nullptr;
}

void AgeViewEdits::copy(AgeGadget* gadget) {
  std::string text;
  if (!gadget->copyText(text)) return;
  if (!OpenClipboard(clipboardOwner())) {
    ageTell(clipboardOwner(), kThisUnit, "the clipboard is in use: %s was not copied\n", gadget->Name());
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

void AgeViewEdits::paste(AgeGadget* gadget) {
  if (!gadget->holdsValue()) return;
  std::string text;
  bool held = false;
  if (OpenClipboard(clipboardOwner())) {
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
      const char* bytes = static_cast<const char*>(GlobalLock(block));
      text.assign(bytes, strnlen(bytes, GlobalSize(block)));
      GlobalUnlock(block);
      held = true;
    }
    CloseClipboard();
  }
  if (!held) {
    ageTell(clipboardOwner(), kThisUnit, "the clipboard holds no text to paste into %s\n", gadget->Name());
    return;
  }
  AgeSetting setting;
  if (!gadget->settingOfText(text.c_str(), setting)) {
    ageTell(clipboardOwner(), kThisUnit, "%s does not fit %s (%s)\n", quoted(text).c_str(), gadget->Name(),
            ageTypeName(gadget->elementType()));
    return;
  }
  // As a popup edit goes: sent even when the value stays.
  begin(gadget);
  enqueue(gadget, setting);
  end(gadget);
  resume();
}

// ---- sequences and the game's waiting calls

namespace {

bool showsGadget(AgeViewFrame* view, AgeGadget* gadget) {
  AgeSectionLeaf* leaf = gadget ? gadget->owner : nullptr;
  return leaf && leaf->tree && leaf->tree->parentWindow == view;
}

}  // namespace

void ageEndSequenceOf(AtxServiceAge* game, AgeGadget* caller) {
  for (AgeViewFrame* view = game ? game->firstView : nullptr; view; view = view->nextView)
    if (view->edits && showsGadget(view, caller)) view->edits->endSequence("the game asks for the view again");
}

void ageResumeSequences(AtxServiceAge* game) {
  for (AgeViewFrame* view = game ? game->firstView : nullptr; view; view = view->nextView)
    if (view->edits) view->edits->resume();
}

// ---- the right click's menu

namespace {

enum MenuChoice { kNoChoice, kReset, kCopy, kPaste, kUndo, kRedo, kResetGroup, kResetSection };

void addRow(HMENU menu, MenuChoice choice, const char* text, bool applies) {
  AppendMenuA(menu, MF_STRING | (applies ? MF_ENABLED : MF_GRAYED), choice, text);
}

int runMenu(HMENU menu, AgeSectionTree* tree, POINT screen) {
  HWND owner = tree->parentWindow && tree->parentWindow->hWnd ? tree->parentWindow->hWnd : tree->hWnd;
  int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
  DestroyMenu(menu);
  return chosen;
}

}  // namespace

void AgeViewEdits::contextMenu(AgeSectionTree* tree, int x, int y) {
  treeViewGadget::Spot spot = tree->spotAt(x, y);
  if (!spot.leaf) return;
  auto* leaf = static_cast<AgeSectionLeaf*>(spot.leaf);
  POINT screen{x, y};
  ClientToScreen(tree->hWnd, &screen);
  if (spot.onLabel) {
    labelMenu(tree, leaf, screen);
    return;
  }
  AgeGadget* g = leaf->gadgetAt(spot.panelX, spot.panelY);
  if (!g || !g->holdsValue()) return;  // labels, buttons and viewers have no menu
  tree->focusedGadget = g;
  gadgetMenu(tree, g, screen);
}

void AgeViewEdits::gadgetMenu(AgeSectionTree* tree, AgeGadget* gadget, POINT screen) {
  settle();
  HMENU menu = CreatePopupMenu();
  addRow(menu, kReset, "Reset", !atDefault(gadget));
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  addRow(menu, kCopy, "Copy", true);
  addRow(menu, kPaste, "Paste", IsClipboardFormatAvailable(CF_TEXT) != FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  addRow(menu, kUndo, "Undo", canUndo());
  addRow(menu, kRedo, "Redo", canRedo());
  int chosen = runMenu(menu, tree, screen);
  // The menu's loop ran the connection too: a fetch may have dropped the gadget meanwhile.
  if (keyOf(gadget).empty()) return;
  switch (chosen) {
    case kReset: reset(gadget); break;
    case kCopy: copy(gadget); break;
    case kPaste: paste(gadget); break;
    case kUndo: undo(); break;
    case kRedo: redo(); break;
    default: break;
  }
}

// The left tree shows sections, the right one groups.
void AgeViewEdits::labelMenu(AgeSectionTree* tree, AgeSectionLeaf* leaf, POINT screen) {
  settle();
  bool section = tree->panelTree != nullptr;
  HMENU menu = CreatePopupMenu();
  if (section) addRow(menu, kResetSection, "Reset section", !sectionAtDefault(leaf));
  else addRow(menu, kResetGroup, "Reset group", !groupAtDefault(leaf));
  int chosen = runMenu(menu, tree, screen);
  if (chosen == kResetSection) resetSection(leaf);
  if (chosen == kResetGroup) resetGroup(leaf);
}
