// What a view window adds to its editing features (ageedits.h): the gadget that shows each
// element, and the right click's menu.
#pragma once

#include <functional>
#include <unordered_map>

class AgeGadget;
class AgeNode;
class AgeSectionTree;
class AgeViewEdits;

// The gadgets of a view's elements, by their nodes; made anew whenever the trees' gadgets
// are, so it never holds a gadget a fetch dropped.
class AgeShownGadgets {
 public:
  void rebuild(AgeSectionTree* sections);
  AgeGadget* of(AgeNode* element) const;
  // Its place in the panel is drawn anew.
  void redraw(AgeNode* element) const;

 private:
  std::unordered_map<AgeNode*, AgeGadget*> byElement_;
};

// The menu of a right click at (x, y) in one of the view's trees: for a value gadget Reset,
// Copy, Paste, Undo and Redo; for a group's or a section's label its reset. Rows that
// cannot apply are greyed. Both end with "Restore last session" when `restore` is given.
void ageViewMenu(AgeViewEdits& edits, AgeSectionTree* tree, int x, int y, const std::function<void()>& restore);
