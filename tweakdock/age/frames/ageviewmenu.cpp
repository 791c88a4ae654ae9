#include "tweakdock/age/frames/ageviewmenu.h"

#include <windows.h>

#include <vector>

#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/ageedits.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/ui/agegadget.h"

namespace {

AgeGadget* firstGadget(AgeSectionLeaf* leaf) { return static_cast<AgeGadget*>(leaf->gadgets.Child()); }
AgeGadget* nextGadget(AgeGadget* gadget) { return static_cast<AgeGadget*>(gadget->Next()); }
AgeSectionLeaf* firstLeaf(treeviewleaf* parent) { return static_cast<AgeSectionLeaf*>(parent->Child()); }
AgeSectionLeaf* nextLeaf(AgeSectionLeaf* leaf) { return static_cast<AgeSectionLeaf*>(leaf->Next()); }

template <class Visit>
void eachGadget(AgeSectionLeaf* first, Visit visit) {
  for (AgeSectionLeaf* section = first; section; section = nextLeaf(section)) {
    if (section->twin)
      for (AgeSectionLeaf* group = firstLeaf(section->twin); group; group = nextLeaf(group))
        for (AgeGadget* g = firstGadget(group); g; g = nextGadget(g)) visit(g);
    eachGadget(firstLeaf(section), visit);
  }
}

// The elements a group leaf's gadgets show.
std::vector<AgeNode*> elementsOf(AgeSectionLeaf* group) {
  std::vector<AgeNode*> found;
  for (AgeGadget* g = firstGadget(group); g; g = nextGadget(g))
    if (g->holdsValue()) found.push_back(g->element());
  return found;
}

enum MenuChoice { kNoChoice, kReset, kCopy, kPaste, kUndo, kRedo, kResetGroup, kResetSection, kRestore };

void addRow(HMENU menu, MenuChoice choice, const char* text, bool applies) {
  AppendMenuA(menu, MF_STRING | (applies ? MF_ENABLED : MF_GRAYED), choice, text);
}

void addRestore(HMENU menu, const std::function<void()>& restore) {
  if (!restore) return;
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  addRow(menu, kRestore, "Restore last session", true);
}

int runMenu(HMENU menu, AgeSectionTree* tree, POINT screen) {
  HWND owner = tree->parentWindow && tree->parentWindow->hWnd ? tree->parentWindow->hWnd : tree->hWnd;
  int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
  DestroyMenu(menu);
  return chosen;
}

void gadgetMenu(AgeViewEdits& edits, AgeSectionTree* tree, AgeGadget* gadget, POINT screen,
                const std::function<void()>& restore) {
  AgeNode* element = gadget->element();
  edits.settle();
  HMENU menu = CreatePopupMenu();
  addRow(menu, kReset, "Reset", !edits.atDefault(element));
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  addRow(menu, kCopy, "Copy", true);
  addRow(menu, kPaste, "Paste", IsClipboardFormatAvailable(CF_TEXT) != FALSE);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  addRow(menu, kUndo, "Undo", edits.canUndo());
  addRow(menu, kRedo, "Redo", edits.canRedo());
  addRestore(menu, restore);
  int chosen = runMenu(menu, tree, screen);
  // The menu's loop ran the connection too: a fetch may have replaced the element meanwhile.
  if (edits.keyOf(element).empty()) return;
  switch (chosen) {
    case kReset: edits.reset(element); break;
    case kCopy: edits.copy(element); break;
    case kPaste: edits.paste(element); break;
    case kUndo: edits.undo(); break;
    case kRedo: edits.redo(); break;
    case kRestore: restore(); break;
    default: break;
  }
}

// The left tree shows sections, the right one groups.
void labelMenu(AgeViewEdits& edits, AgeSectionTree* tree, AgeSectionLeaf* leaf, POINT screen,
               const std::function<void()>& restore) {
  edits.settle();
  bool section = tree->panelTree != nullptr;
  std::vector<AgeNode*> elements = section ? ageSectionElements(leaf->section()) : elementsOf(leaf);
  HMENU menu = CreatePopupMenu();
  if (section) addRow(menu, kResetSection, "Reset section", !edits.allAtDefault(elements));
  else addRow(menu, kResetGroup, "Reset group", !edits.allAtDefault(elements));
  addRestore(menu, restore);
  int chosen = runMenu(menu, tree, screen);
  if (chosen == kRestore) restore();
  if (chosen == kResetSection) edits.resetSection(leaf->section());
  if (chosen == kResetGroup) edits.resetAll(elementsOf(leaf));
}

}  // namespace

void AgeShownGadgets::rebuild(AgeSectionTree* sections) {
  byElement_.clear();
  if (!sections || !sections->root) return;
  eachGadget(firstLeaf(sections->root), [this](AgeGadget* g) {
    if (g->holdsValue()) byElement_[g->element()] = g;
  });
}

AgeGadget* AgeShownGadgets::of(AgeNode* element) const {
  auto found = byElement_.find(element);
  return found == byElement_.end() ? nullptr : found->second;
}

void AgeShownGadgets::redraw(AgeNode* element) const {
  if (AgeGadget* g = of(element)) g->invalidate();
}

void ageViewMenu(AgeViewEdits& edits, AgeSectionTree* tree, int x, int y, const std::function<void()>& restore) {
  treeViewGadget::Spot spot = tree->spotAt(x, y);
  if (!spot.leaf) return;
  auto* leaf = static_cast<AgeSectionLeaf*>(spot.leaf);
  POINT screen{x, y};
  ClientToScreen(tree->hWnd, &screen);
  if (spot.onLabel) {
    labelMenu(edits, tree, leaf, screen, restore);
    return;
  }
  AgeGadget* g = leaf->gadgetAt(spot.panelX, spot.panelY);
  if (!g || !g->holdsValue()) return;  // labels, buttons and viewers have no menu
  tree->focusedGadget = g;
  gadgetMenu(edits, tree, g, screen, restore);
}
