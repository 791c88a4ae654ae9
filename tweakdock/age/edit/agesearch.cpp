/*
 * Filters a tree by a text typed into a bar at its top. Each edit reaches textChanged, which
 * closes the parents opened for the previous text and has apply walk the tree again, hiding
 * entries that neither match nor lead to a match. AgeSearch holds the bar, the text and the list
 * of opened parents; AgeNodeSearch and AgeViewSearch supply the walk and the way to open a match.
 * An empty text matches every name, so close clears the text and applies once more to bring the
 * whole tree back.
 */
#include "tweakdock/age/edit/agesearch.h"

#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/server/treeviewgadget.h"

namespace {

// A line of the box and a pixel above and below it.
int barHeight() { return glyphSize.cy + 8; }

// Case folding of Latin-1 letters, as the font draws the bytes.
unsigned char folded(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // Capitals lie 32 below their small letters here too, so 0xC4 becomes 0xE4. 0xD7 is the
  // multiplication sign, and adding 32 would make it equal to the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

// These casts are unchecked: the leaf passed in must belong to a section tree, whose entries are
// AgeSectionLeaf.
AgeSectionLeaf* firstLeaf(treeviewleaf* parent) { return static_cast<AgeSectionLeaf*>(parent->Child()); }
AgeSectionLeaf* nextLeaf(AgeSectionLeaf* leaf) { return static_cast<AgeSectionLeaf*>(leaf->Next()); }
AgeGadget* firstGadget(AgeSectionLeaf* leaf) { return static_cast<AgeGadget*>(leaf->gadgets.Child()); }
AgeGadget* nextGadget(AgeGadget* g) { return static_cast<AgeGadget*>(g->Next()); }

AgeNode* firstOf(CoreNode& list) { return static_cast<AgeNode*>(list.Child()); }
AgeNode* nextNode(CoreNode* node) { return static_cast<AgeNode*>(node->Next()); }

bool groupsHold(AgeNode* firstGroup, const std::string& text) {
  for (AgeNode* group = firstGroup; group; group = nextNode(group)) {
    if (ageNameHolds(group->Name(), text)) return true;
    for (CoreNode* e = group->Child(); e; e = e->Next())
      if (ageNameHolds(e->Name(), text)) return true;
    // Groups can hold groups, so the search goes down until a name matches or the lists end.
    if (groupsHold(firstOf(group->groups), text)) return true;
  }
  return false;
}

}  // namespace

// Tries the text at each position of the name. For "eye" in "Left Eye" the run starting at E
// reaches the end of the text, so the name holds it. A null name counts as empty and matches only
// an empty text.
bool ageNameHolds(const char* name, const std::string& text) {
  if (text.empty()) return true;
  const unsigned char* n = reinterpret_cast<const unsigned char*>(name ? name : "");
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.c_str());
  for (; *n; ++n) {
    size_t i = 0;
    while (t[i] && n[i] && folded(n[i]) == folded(t[i])) ++i;
    if (!t[i]) return true;
  }
  return false;
}

bool ageSectionMatches(AgeNode* section, const std::string& text) {
  return ageNameHolds(section->Name(), text) || groupsHold(firstOf(section->groups), text);
}

AgeNode* ageFirstSectionMatch(AgeNode* firstSection, const std::string& text) {
  // A section is tested before the ones below it and those before its next neighbour, so the
  // result is the first match from the top of the tree.
  for (AgeNode* section = firstSection; section; section = nextNode(section)) {
    if (ageSectionMatches(section, text)) return section;
    if (AgeNode* below = ageFirstSectionMatch(static_cast<AgeNode*>(section->Child()), text)) return below;
  }
  return nullptr;
}

// ---- the bar

LRESULT AgeSearchBar::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_EDITCHANGE) search->textChanged();
      return 0;
    case WM_USER: search->openFirst(); return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        search->close();
        return 0;  // Escape must not close the window as well
      }
      break;
    default: break;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

// ---- the search

AgeSearch::AgeSearch(treeViewGadget* tree) : tree_(tree) {}

void AgeSearch::open() {
  if (!tree_ || !tree_->hWnd) return;
  if (!bar_) bar_ = new AgeSearchBar(this);
  if (!isOpen()) {
    // The bar needs its window before the box is made, because the box is a child window of it. If
    // the bar is already open, this block is skipped and only the focus moves.
    bar_->initFrame(tree_, kLayoutTop, WS_CHILD | WS_VISIBLE, 0, false);
    bar_->sizeWindow(0, barHeight(), 0);
    bar_->createWindow("DUIGenWin", "Search", nullptr);
    bar_->box.initFrame(bar_, kLayoutFill, WS_CHILD | WS_VISIBLE, 0, false);
    bar_->box.createWindow("DUIClearWin", "SearchBox", nullptr);
    SendMessageA(bar_->box.hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    SendMessageA(bar_->box.control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
    tree_->topMargin = barHeight();
    refresh(tree_);
  }
  SetFocus(bar_->box.control());
}

void AgeSearch::close() {
  if (!isOpen()) return;
  text_.clear();
  // With the text empty this shows all entries and opens no parents, so restoreParents can follow
  // it. In textChanged the order must be the other way round, or the parents just opened would
  // close again.
  apply();
  restoreParents();
  HWND bar = bar_->hWnd;
  tree_->topMargin = 0;
  DestroyWindow(bar);
  refresh(tree_);
  // Destroying the bar takes the box that had the focus with it, so the focus goes to the window
  // around the tree.
  UIWindow* top = tree_->parentWindow;
  if (top && top->hWnd) SetFocus(top->hWnd);
}

void AgeSearch::textChanged() {
  char typed[512] = {};
  if (!bar_) return;
  SendMessageA(bar_->box.control(), WM_GETTEXT, sizeof typed, reinterpret_cast<LPARAM>(typed));
  text_ = typed;
  restoreParents();
  apply();
}

void AgeSearch::reapply() {
  if (text_.empty()) return;
  apply();
}

void AgeSearch::openFirst() {
  // An empty text matches everything, so without this test the first entry of the tree would open.
  if (text_.empty()) return;
  if (treeviewleaf* first = firstMatch()) openEntry(first);
}

bool AgeSearch::matches(const char* name) const { return ageNameHolds(name, text_); }

void AgeSearch::show(treeviewleaf* leaf, bool shown, bool asParent) {
  leaf->hidden = !shown;
  // Only a closed parent is recorded, so restoreParents leaves alone those that were open before
  // the search. The list keeps plain pointers: the leaves must live until it is restored.
  if (!shown || !asParent || leaf->expanded) return;
  opened_.emplace_back(leaf, leaf->expanded);
  leaf->expanded = true;
}

void AgeSearch::restoreParents() {
  for (auto& [leaf, expanded] : opened_) leaf->expanded = expanded;
  opened_.clear();
}

void AgeSearch::refresh(treeViewGadget* tree) {
  if (!tree || !tree->hWnd) return;
  tree->updateScrollRange();
  InvalidateRect(tree->hWnd, nullptr, TRUE);
}

// ---- node lists

void AgeNodeSearch::apply() {
  if (tree_->root) applyTo(tree_->root->firstChild());
  refresh(tree_);
}

// True when any entry of the list starting at `first` is shown.
bool AgeNodeSearch::applyTo(treeviewleaf* first) {
  bool any = false;
  for (treeviewleaf* leaf = first; leaf; leaf = leaf->nextLeaf()) {
    // Children come first, because a parent is shown and opened when something below it matches.
    // With "eye", a parent "Face" over "Eyelid" and "Nose" stays visible and opens, while "Nose"
    // is hidden.
    bool below = applyTo(leaf->firstChild());
    bool self = matches(leaf->Name());
    show(leaf, self || below, below && !text_.empty());
    any = any || self || below;
  }
  return any;
}

treeviewleaf* AgeNodeSearch::firstMatch() { return tree_->root ? firstIn(tree_->root->firstChild()) : nullptr; }

treeviewleaf* AgeNodeSearch::firstIn(treeviewleaf* first) {
  for (treeviewleaf* leaf = first; leaf; leaf = leaf->nextLeaf()) {
    if (matches(leaf->Name())) return leaf;
    if (treeviewleaf* below = firstIn(leaf->firstChild())) return below;
  }
  return nullptr;
}

void AgeNodeSearch::openEntry(treeviewleaf* leaf) { leaf->labelClick(tree_, 0, 0); }

// ---- views

AgeViewSearch::AgeViewSearch(AgeSectionTree* sections) : AgeSearch(sections), sections_(sections) {}

void AgeViewSearch::apply() {
  if (sections_->root) applyTo(firstLeaf(sections_->root));
  refresh(sections_);
  if (AgeSectionTree* right = sections_->panelTree) {
    refresh(right);
    right->updateHorizontalRange();
  }
}

bool AgeViewSearch::applyTo(AgeSectionLeaf* first) {
  bool any = false;
  for (AgeSectionLeaf* section = first; section; section = nextLeaf(section)) {
    bool below = applyTo(firstLeaf(section));
    bool self = matches(section->Name());
    // Kept apart from the `||` below, which would skip the call for a section matching by name and
    // leave its groups' old highlights standing.
    bool inside = applyToGroups(section, self);
    show(section, self || inside || below, below && !text_.empty());
    any = any || self || inside || below;
  }
  return any;
}

bool AgeViewSearch::applyToGroups(AgeSectionLeaf* section, bool sectionMatches) {
  // The groups hang below the twin; a section without one has none to mark and is judged by its
  // name and the sections below it.
  if (!section->twin) return false;
  bool any = false;
  for (AgeSectionLeaf* group = firstLeaf(section->twin); group; group = nextLeaf(group)) {
    bool found = !text_.empty() && matches(group->Name());
    for (AgeGadget* g = firstGadget(group); g; g = nextGadget(g)) {
      g->highlighted = !text_.empty() && matches(g->Name());
      found = found || g->highlighted;
    }
    // A section that matches by name shows all its groups, but the result reports only matches
    // among the groups themselves. An empty text also arrives with `sectionMatches` true, which
    // brings hidden groups back.
    group->hidden = !(found || sectionMatches);
    any = any || found;
  }
  return any;
}

// Reads the section's nodes, not its gadgets, so firstIn can find a match in a section that has no
// twin.
bool AgeViewSearch::sectionMatches(AgeSectionLeaf* section) { return ageSectionMatches(section->section(), text_); }

treeviewleaf* AgeViewSearch::firstMatch() { return sections_->root ? firstIn(firstLeaf(sections_->root)) : nullptr; }

treeviewleaf* AgeViewSearch::firstIn(AgeSectionLeaf* first) {
  for (AgeSectionLeaf* section = first; section; section = nextLeaf(section)) {
    if (sectionMatches(section)) return section;
    if (treeviewleaf* below = firstIn(firstLeaf(section))) return below;
  }
  return nullptr;
}

// The cast relies on the leaf coming from firstMatch, which returns section leaves.
void AgeViewSearch::openEntry(treeviewleaf* leaf) { static_cast<AgeSectionLeaf*>(leaf)->openSection(true); }
