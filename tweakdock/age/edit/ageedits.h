// What a view window does with its values beyond ordinary edits: it keeps their history
// (undo and redo), puts them back to their defaults, and finds them by their place in the
// view. Every change goes out through the gadget's own commit, so the game receives the
// words of an ordinary edit of that gadget.
#pragma once

#include <cstdint>
#include <deque>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "tweakdock/age/core/agehistory.h"
#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/core/agesetting.h"

class AgeGadget;
class AgeSectionLeaf;
class AgeSectionTree;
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
// elements of one section, the names are those of the leaves and gadgets), its gadget, and
// the entry of its key among the defaults (which hold the key's text).
struct AgeElement {
  const std::vector<std::string>* sections = nullptr;
  const char* group = "";
  const char* name = "";
  int type = 0;
  int occurrence = 0;
  AgeGadget* gadget = nullptr;
  uint32_t entry = AgeDefaults::kNone;

  AgeElementPlace place() const { return AgeElementPlace{*sections, group, name, type, occurrence}; }
  bool samePlace(const AgeElementPlace& p) const {
    return *sections == p.sections && p.group == group && p.name == name;
  }
};

class AgeViewEdits {
 public:
  // `sections`: the view's left tree; its leaves reach every group and gadget of the view.
  // `game`: the connection its edits go to, whose waiting calls a sequence waits for.
  AgeViewEdits(AgeSectionTree* sections, AgeHistory* history, AtxServiceAge* game = nullptr);
  // The view's window, where what is told about its edits shows.
  HWND viewWindow() const { return clipboardOwner(); }

  // The gadgets were made anew (the view was built, a section fetched): the index follows,
  // and elements seen for the first time keep their value as their default.
  void recordDefaults();
  // Every value gadget of the view, sections open or not, in the order of the tree.
  const std::vector<AgeElement>& elements() const { return elements_; }
  AgeGadget* gadgetOf(const std::string& key) const;
  // Empty for a gadget that is not in the index.
  std::string keyOf(AgeGadget* gadget) const;

  // An edit by the user: begin before the gadget's value changes, end once it was sent.
  void begin(AgeGadget* gadget);
  void end(AgeGadget* gadget);
  // A key for the focused gadget; arrows held on one gadget make one step until released.
  void key(AgeGadget* gadget, int virtualKey);
  void keyReleased(int virtualKey);
  // The gadget is no longer shown; an edit it was in is dropped.
  void forget(AgeGadget* gadget);

  bool canUndo() const { return history_ && history_->canUndo(); }
  bool canRedo() const { return history_ && history_->canRedo(); }
  void undo();
  void redo();

  // Changes several gadgets as one step: each takes its setting and is sent; gadgets whose
  // value stays as it was send nothing. False when nothing changed. The edits are sent one
  // by one as the user would make them: after one that opened a waiting call, the next
  // goes when the game has finished that call (resume).
  struct Wanted {
    AgeGadget* gadget;
    AgeSetting setting;
  };
  bool changeAll(const std::vector<Wanted>& wanted);

  bool atDefault(AgeGadget* gadget) const;
  // Puts a gadget, a group leaf's gadgets or a section's groups back to their defaults.
  void reset(AgeGadget* gadget);
  void resetGroup(AgeSectionLeaf* group);
  void resetSection(AgeSectionLeaf* section);
  bool groupAtDefault(AgeSectionLeaf* group) const;
  bool sectionAtDefault(AgeSectionLeaf* section) const;

  // Ctrl+C: the gadget's value as its box shows it, to the system's clipboard. Ctrl+V: a
  // text from the clipboard that fits the gadget's type and range, sent as an edit (one
  // step); anything else is refused with a console line.
  void copy(AgeGadget* gadget);
  void paste(AgeGadget* gadget);

  // The menu of a right click at (x, y) in one of the view's trees: for a value gadget
  // Reset, Copy, Paste, Undo and Redo; for a group's or a section's label its reset. Rows
  // that cannot apply are greyed.
  void contextMenu(AgeSectionTree* tree, int x, int y);

  // The edits still to be sent; the game's waiting call ended: they go on (until the next
  // waiting call); the game asks for the view again: they are dropped, with a console line.
  size_t waitingEdits() const { return queue_.size(); }
  void resume();
  // A commit of the user's while edits wait: it joins them, true; false when it goes now.
  bool waitsItsTurn(AgeGadget* gadget);
  void endSequence(const char* why);

  AgeSectionTree* sectionTree() const { return sections_; }
  AgeHistory* history() const { return history_; }

 private:
  struct Pass;

  // An edit waiting its turn: the element by its key (its gadget may be made anew before it
  // goes) and the setting to send.
  struct Queued {
    std::string key;
    AgeSetting setting;
  };

  void settle();
  bool put(AgeGadget* gadget, const AgeSetting& setting);
  void enqueue(AgeGadget* gadget, const AgeSetting& setting);
  bool callRunning() const;
  void replay(const AgeStep& step, bool forward);
  void index(AgeSectionLeaf* first, std::vector<std::string>& path, Pass& pass);
  size_t countValues(AgeSectionLeaf* first);
  void add(const std::vector<std::string>* sections, const char* group, AgeGadget* gadget, const std::string& inGroup,
           Pass& pass);
  void fileElements(const std::vector<std::string>& keys);
  const AgeElement* elementOf(AgeGadget* gadget) const;
  AgeDefaults& keys() const { return history_ ? history_->defaults : *ownKeys_; }
  void resetGadgets(const std::vector<AgeGadget*>& gadgets);
  bool defaultOf(AgeGadget* gadget, AgeSetting& into) const;
  void gadgetMenu(AgeSectionTree* tree, AgeGadget* gadget, POINT screen);
  void labelMenu(AgeSectionTree* tree, AgeSectionLeaf* leaf, POINT screen);
  HWND clipboardOwner() const;

  AgeSectionTree* sections_;
  AgeHistory* history_;
  // A view without a history still knows its elements' keys; they are kept here.
  std::unique_ptr<AgeDefaults> ownKeys_;
  AtxServiceAge* game_;
  std::deque<Queued> queue_;
  bool sending_ = false;
  std::vector<AgeElement> elements_;
  std::forward_list<std::vector<std::string>> sectionPaths_;
  // Positions in elements_, in the order of their gadgets and of their keys' entries: a view
  // keeps its index as long as its window, so sorted lists, not hash tables.
  std::vector<uint32_t> byGadget_;
  std::vector<uint32_t> byEntry_;

  // The edit under way: its gadget and the setting it had before.
  AgeGadget* editing_ = nullptr;
  AgeSetting before_;
  // A run of held keys: its gadget and key; `runKey_` is 0 when no run is open.
  AgeGadget* runGadget_ = nullptr;
  int runKey_ = 0;
  bool runRecorded_ = false;
  AgeSetting runBefore_;
};

// The game asks again for the view that shows `caller` (the gadget whose waiting call
// ended): the rest of that view's sequence is dropped, with a console line.
void ageEndSequenceOf(AtxServiceAge* game, AgeGadget* caller);
// A waiting call of `game` ended: the sequences of its open views go on.
void ageResumeSequences(AtxServiceAge* game);

// The gadgets of a group leaf, and of a section leaf's groups, that hold values.
std::vector<AgeGadget*> ageValueGadgetsOf(AgeSectionLeaf* group);
std::vector<AgeGadget*> ageSectionGadgetsOf(AgeSectionLeaf* section);
