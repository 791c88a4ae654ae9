// What a view does with its values beyond ordinary edits: it keeps their history (undo and
// redo), puts them back to their defaults, takes pasted text, and finds them by their place
// in the view. It works on the view's elements, the nodes of its description, held by their
// keys: a section fetched again replaces its nodes, and the index follows. Every change goes
// out as an ordinary edit of its element (ageSendEdit), so the game receives the words of
// the same edit made by hand; no window or gadget is needed.
#pragma once

#include <cstdint>
#include <deque>
#include <forward_list>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "tweakdock/age/core/agehistory.h"
#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/core/agesetting.h"

class AgeGadget;
class AgeNode;
class AtxServiceAge;

// An element's place: the names of its sections from the top, its group, its own name and
// its type; `occurrence` counts earlier elements of the view with all of these alike.
struct AgeElementPlace {
  std::vector<std::string> sections;
  std::string group;
  std::string name;
  int type = 0;
  int occurrence = 0;

  std::string key() const;
};

// An element of the index: its place kept compactly (the sections' names are shared by the
// elements of one section, the names are those of the nodes), its node as the index last
// found it, and the entry of its key among the defaults (which hold the key's text).
struct AgeElement {
  const std::vector<std::string>* sections = nullptr;
  const char* group = "";
  const char* name = "";
  int type = 0;
  int occurrence = 0;
  AgeNode* node = nullptr;
  uint32_t entry = AgeDefaults::kNone;

  AgeElementPlace place() const { return AgeElementPlace{*sections, group, name, type, occurrence}; }
  bool samePlace(const AgeElementPlace& p) const {
    return *sections == p.sections && p.group == group && p.name == name;
  }
};

// What shows the view's elements, when anything does (its window): told when an element
// changed, so that its gadget draws it anew, and asked for the gadget that hears the
// finish of the call an edit runs. Either may be empty.
struct AgeElementsShown {
  std::function<void(AgeNode*)> redraw;
  std::function<AgeGadget*(AgeNode*)> gadgetOf;
};

// The elements of one group (not of its sub-groups), and of all of a section's groups,
// sub-groups included, that hold values, in the order of the view.
std::vector<AgeNode*> ageGroupElements(AgeNode* group);
std::vector<AgeNode*> ageSectionElements(AgeNode* section);

class AgeViewEdits {
 public:
  // `view`: the root of the view's description. `game`: the connection its edits go to,
  // whose waiting calls a sequence waits for.
  AgeViewEdits(AgeNode* view, AgeHistory* history, AtxServiceAge* game = nullptr);
  // The game came back on a new connection: edits go there.
  void takeGame(AtxServiceAge* game) { game_ = game; }
  // The view's window, where what is told about its edits shows.
  HWND viewWindow() const { return clipboardOwner; }

  // The view's nodes were made anew (the view was read, a section fetched): the index
  // follows, and elements seen for the first time keep their value as their default.
  void recordDefaults();
  // Every element of the view that holds a value, sections open or not, in the order of
  // the view.
  const std::vector<AgeElement>& elements() const { return elements_; }
  AgeNode* elementOf(const std::string& key) const;
  // Empty for a node that is not in the index.
  std::string keyOf(AgeNode* element) const;

  // An edit by the user: begin before the element's value changes, end once it was sent.
  void begin(AgeNode* element);
  void end(AgeNode* element);
  // A key for the focused element, which `press` hands to what shows it; arrows held on
  // one element make one step until released.
  void key(AgeNode* element, int virtualKey, const std::function<void()>& press);
  void keyReleased(int virtualKey);
  // The element is no longer shown; an edit it was in is dropped.
  void forget(AgeNode* element);
  // Ends the edit or the run of keys under way, as another action does first.
  void settle();

  bool canUndo() const { return history_ && history_->canUndo(); }
  bool canRedo() const { return history_ && history_->canRedo(); }
  void undo();
  void redo();

  // Changes several elements as one step: each takes its setting and is sent; elements
  // whose value stays as it was send nothing. False when nothing changed. The edits are
  // sent one by one as the user would make them: after one that opened a waiting call,
  // the next goes when the game has finished that call (resume).
  struct Wanted {
    AgeNode* element;
    AgeSetting setting;
  };
  bool changeAll(const std::vector<Wanted>& wanted);

  bool atDefault(AgeNode* element) const;
  bool allAtDefault(const std::vector<AgeNode*>& elements) const;
  // Puts elements, a group's or a section's groups' back to their defaults, as one step.
  void reset(AgeNode* element);
  void resetAll(const std::vector<AgeNode*>& elements);
  void resetGroup(AgeNode* group) { resetAll(ageGroupElements(group)); }
  void resetSection(AgeNode* section) { resetAll(ageSectionElements(section)); }

  // Ctrl+C: the element's value as its box shows it, to the system's clipboard. Ctrl+V: a
  // text from the clipboard that fits the element's type and range, sent as an edit (one
  // step); anything else is refused with a console line.
  void copy(AgeNode* element);
  void paste(AgeNode* element);
  // The text as a paste takes it; false when it was refused.
  bool pasteText(AgeNode* element, const std::string& text);

  // The edits still to be sent; the game's waiting call ended: they go on (until the next
  // waiting call); the game asks for the view again: they are dropped, with a console line.
  size_t waitingEdits() const { return queue_.size(); }
  void resume();
  // A commit of the user's while edits wait: it joins them, true; false when it goes now.
  bool waitsItsTurn(AgeNode* element);
  void endSequence(const char* why);

  AgeHistory* history() const { return history_; }

  AgeElementsShown shown;
  // The window that owns the clipboard while the view copies; none is needed.
  HWND clipboardOwner = nullptr;

 private:
  struct Pass;

  // An edit waiting its turn: the element by its key (its node may be made anew before it
  // goes) and the setting to send.
  struct Queued {
    std::string key;
    AgeSetting setting;
  };

  bool put(AgeNode* element, const AgeSetting& setting);
  void send(AgeNode* element);
  void redraw(AgeNode* element);
  void enqueue(AgeNode* element, const AgeSetting& setting);
  bool callRunning() const;
  void replay(const AgeStep& step, bool forward);
  void index(AgeNode* firstSection, std::vector<std::string>& path, Pass& pass);
  void indexGroup(AgeNode* group, const std::vector<std::string>* shared, const std::string& sections, Pass& pass);
  void add(const std::vector<std::string>* sections, const char* group, AgeNode* element, const std::string& inGroup,
           Pass& pass);
  void fileElements(const std::vector<std::string>& keys);
  const AgeElement* indexed(AgeNode* element) const;
  AgeDefaults& keys() const { return history_ ? history_->defaults : *ownKeys_; }
  bool defaultOf(AgeNode* element, AgeSetting& into) const;

  AgeNode* view_;
  AgeHistory* history_;
  // A view without a history still knows its elements' keys; they are kept here.
  std::unique_ptr<AgeDefaults> ownKeys_;
  AtxServiceAge* game_;
  std::deque<Queued> queue_;
  bool sending_ = false;
  std::vector<AgeElement> elements_;
  std::forward_list<std::vector<std::string>> sectionPaths_;
  // Positions in elements_, in the order of their nodes and of their keys' entries: a view
  // keeps its index as long as its window, so sorted lists, not hash tables.
  std::vector<uint32_t> byNode_;
  std::vector<uint32_t> byEntry_;

  // The edit under way: its element and the setting it had before.
  AgeNode* editing_ = nullptr;
  AgeSetting before_;
  // A run of held keys: its element and key; `runKey_` is 0 when no run is open.
  AgeNode* runElement_ = nullptr;
  int runKey_ = 0;
  bool runRecorded_ = false;
  AgeSetting runBefore_;
};
