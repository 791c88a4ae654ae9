/*
 * Fills a view's two trees and lets the user work the gadgets in them. buildTree makes a left leaf
 * for each section and, where it has groups, a twin outside both trees that holds the group
 * leaves. Opening a section hangs the twin's children under the right tree's root, so both share
 * the same leaves. A section with a request id first asks the game for its groups, which an
 * AgeGroupsAnswer later brings to the leaf. Presses reach contentMouse, drags run through the
 * tree's processMessage, and hitTest ends them.
 */
#include "tweakdock/age/frames/agesection.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>

#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxservicewire.h"

namespace {

const int kPanelWidth = 520;
const int kGap = kAgeGadgetGap;
const int kMargin = 8;       // below every section and group leaf
const int kAcrossLine = 16;  // a horizontal scroll arrow's step

AgeNode* viewNodeOf(AgeNode* section) {
  CoreNode* n = section->Parent();
  while (n && n->Parent()) n = n->Parent();
  return static_cast<AgeNode*>(n);
}

AgeGadget* firstGadget(const AgeSectionLeaf* leaf) { return static_cast<AgeGadget*>(leaf->gadgets.Child()); }
AgeGadget* nextGadget(const AgeGadget* g) { return static_cast<AgeGadget*>(g->Next()); }

bool hits(const AgeGadget* g, int x, int y) {
  // Both sides are strict: with the gap of 4, a gadget at 0 that is 100 wide takes x from 5 to 99.
  return g->x + kGap < x && x < g->x + g->width && g->y + 1 < y && y < g->y + g->height;
}

}  // namespace

RectArea agePanelRect(const AgeGadget* gadget) { return gadget->owner ? gadget->owner->contentRect : RectArea(); }

HWND ageTreeWindow(const AgeGadget* gadget) {
  if (!gadget->owner || !gadget->owner->tree) return nullptr;
  return gadget->owner->tree->hWnd;
}

AgeSectionLeaf::AgeSectionLeaf() { gadgets.initCore("topGadget"); }

AgeNode* AgeSectionLeaf::section() const { return static_cast<AgeNode*>(node); }

AgeGadget* AgeSectionLeaf::gadgetAt(int x, int y) {
  for (AgeGadget* g = firstGadget(this); g; g = nextGadget(g))
    if (hits(g, x, y)) return g;
  return nullptr;
}

// An edit by the mouse ends with the press, or, for a drag, with the release.
void AgeSectionLeaf::contentMouse(HDC dc, int x, int y, bool pressed) {
  AgeGadget* g = gadgetAt(x, y);
  if (!g) return;
  tree->focusedGadget = g;
  AgeViewListener* listener = tree->listener;
  if (pressed && listener && listener->mayEdit && !listener->mayEdit()) return;
  if (listener) listener->editBegins(g);
  int result = g->mouseDown(dc, x - kGap, y, pressed);
  // Results 1 and 2 both commit the value now. A 2 also starts a drag: the tree keeps the gadget
  // and the mouse until hitTest gets the release, and editEnds waits until then.
  if (result == 2) {
    tree->capturedGadget = g;
    SetCapture(tree->hWnd);
  }
  if (result == 1 || result == 2) g->commit();
  if (listener && result != 2) listener->editEnds(g);
}

void AgeSectionLeaf::labelClick(treeViewGadget* view, int, int) { openSection(view != nullptr); }

void AgeSectionLeaf::drawContent(HDC dc, const RectArea& clip, int left, int top) {
  for (AgeGadget* g = firstGadget(this); g; g = nextGadget(g)) {
    int drawnTop = top + kGap + g->y;
    if (!(drawnTop < clip.bottom && drawnTop + g->height > clip.top)) continue;
    g->draw(dc, left + kGap + g->x, drawnTop);
    // The gadget's hit zone ends 4 pixels before its width: so does the mark.
    if (g->highlighted) ageDrawFound(dc, left + kGap + g->x, drawnTop, g->width - kGap, g->height);
    if (tree && tree->disabled) ageDrawDisabled(dc, left + kGap + g->x, drawnTop, g->width - kGap, g->height);
  }
}

bool AgeSectionLeaf::isActive() { return twin && twin->Child(); }

// The right root borrows the twin's chain of leaves, so sharing the first leaf means this section
// is the one on show.
bool AgeSectionLeaf::isHighlighted() {
  return isActive() && tree && tree->panelTree && tree->panelTree->root &&
         tree->panelTree->root->Child() == twin->Child();
}

void AgeSectionLeaf::openSection(bool invalidateTree) {
  // An inactive leaf has no twin or an empty one; the fetching and dropping below use `twin`
  // unchecked.
  if (!isActive()) return;
  currentTopGadget = this;
  if (section()->requestId != 0) fetchGroups();
  show();
  if (invalidateTree && tree) InvalidateRect(tree->hWnd, nullptr, TRUE);
}

// The groups come in a later poll; until then the right tree shows that the section waits.
void AgeSectionLeaf::fetchGroups() {
  AgeNode* s = section();
  // The leaves are taken down before the section's nodes are cleared; the answer then fills the
  // cleared lists anew.
  dropGroupLeaves();
  s->Child(nullptr);
  s->groups.Child(nullptr);
  auto* service = static_cast<AtxServiceAge*>(tree->service);
  if (!service || !service->stream) return;
  showWaiting();
  AtxServiceAge* game = service->editor();
  // Replacing `fetching` disowns an earlier request: its answer fails awaits and is read into an
  // unused node.
  fetching = new AgeGroupsAnswer(this, s->requestId);
  game->answers.add(game, fetching);
}

// The waiting leaf gives show something to display and keeps the section active; groupsArrived and
// groupsLost take it out again.
void AgeSectionLeaf::showWaiting() {
  auto* waiting = new AgeSectionLeaf;
  waiting->tree = twin->tree;
  waiting->setName(kWaitingLabel);
  waiting->contentWidth = 0;
  waiting->contentHeight = 0;
  waiting->plain = true;
  twin->add(waiting);
}

void AgeSectionLeaf::groupsArrived(AtxServiceAge* service, Stream& answer) {
  fetching = nullptr;
  AgeSectionTree* right = twin->tree;
  // Noted before dropGroupLeaves, which empties the lists compared here. If the user has opened
  // another section meanwhile, the new groups are built but the right tree stays as it is.
  bool shown = right && right->root && twin->Child() && right->root->Child() == twin->Child();
  dropGroupLeaves();
  AgeNode* s = section();
  s->readAnswer(service, answer);
  if (s->groups.Child()) tree->buildPanels(s, rootNode, this);
  if (tree->listener) tree->listener->gadgetsMade();
  if (shown) show();
}

void AgeSectionLeaf::groupsLost() {
  fetching = nullptr;
  dropGroupLeaves();
}

bool AgeSectionLeaf::awaits(const AgeGroupsAnswer* answer) const { return fetching == answer && tree && tree->hWnd; }

// The answer keeps a bare pointer, so the leaf has to outlive it, even after its window closes.
AgeGroupsAnswer::AgeGroupsAnswer(AgeSectionLeaf* leaf, int requestId) : leaf_(leaf), requestId_(requestId) {}

void AgeGroupsAnswer::ask(Stream& out) {
  out.writeInt(AGE_FETCH_GROUPS);
  out.writeInt(requestId_);
}

// Gives 0 until the records have arrived, then their size. scan_ lives across calls, so each poll
// resumes at scan_.offset; with scan_.needed at 200 and fewer bytes pending it returns without
// looking.
int AgeGroupsAnswer::arrivedSize(AtxServiceAge* service, TcpStream& connection) {
  if (!scanning_) {
    scanning_ = true;
    scan_.groupOpen = service->readerState().group != nullptr;
  }
  if (scan_.needed > 0 && !pendingAtLeast(connection, scan_.needed)) return 0;
  PendingBytes look(&connection, scan_.offset);
  return ageRecordsArrived(service, look, scan_) ? scan_.end : 0;
}

// An answer nobody waits for any more (the view closed, the section was asked for again) is
// read all the same, so the next words are the game's next message.
void AgeGroupsAnswer::take(AtxServiceAge* service, Stream& in) {
  if (leaf_->awaits(this)) {
    leaf_->groupsArrived(service, in);
    return;
  }
  auto* unused = new AgeNode("unused groups");
  nodeMgr.Del(unused);
  unused->readAnswer(service, in);
}

void AgeGroupsAnswer::lost() {
  if (leaf_->awaits(this)) leaf_->groupsLost();
}

// The old group leaves and their gadgets are kept in memory but never shown again.
void AgeSectionLeaf::dropGroupLeaves() {
  AgeSectionTree* right = twin->tree;
  for (CoreNode* leaf = twin->Child(); leaf; leaf = leaf->Next())
    for (AgeGadget* g = firstGadget(static_cast<AgeSectionLeaf*>(leaf)); g; g = nextGadget(g)) {
      if (right) right->forgetGadget(g);
      // Without an owner, a late drag or window query finds no panel: processMessage, agePanelRect
      // and ageTreeWindow all test for it.
      g->owner = nullptr;
    }
  // The right root must let go before the twin's list is cleared; afterwards the two could no
  // longer be matched.
  if (right && right->root && right->root->Child() == twin->Child()) {
    right->root->Child(nullptr);
    InvalidateRect(right->hWnd, nullptr, TRUE);
  }
  twin->Child(nullptr);
}

void AgeSectionLeaf::show() {
  AgeSectionTree* right = tree ? tree->panelTree : nullptr;
  if (!twin->Child() || !right || !right->root) return;
  right->root->Child(twin->Child());
  right->updateScrollRange();
  right->updateHorizontalRange();
  InvalidateRect(right->hWnd, nullptr, FALSE);
}

void AgeSectionTree::updateSizes(int width, int height) {
  treeViewGadget::updateSizes(width, height);
  updateHorizontalRange();
}

// Windows also sends WM_MOUSEMOVE when the pointer has not moved (after a capture changes,
// for one); such a move drags nothing, since the drag's x lies 4 pixels right of the press's
// and would jump the knob.
LRESULT AgeSectionTree::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) {
    POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // A press is recorded too, so a move Windows sends at the same point after SetCapture is not
    // taken for a drag.
    bool moved = at.x != pointer_.x || at.y != pointer_.y;
    pointer_ = at;
    if (message == WM_MOUSEMOVE && moved && capturedGadget && capturedGadget->owner) {
      const RectArea& panel = capturedGadget->owner->contentRect;
      capturedGadget->mouseDrag(at.x - panel.left - capturedGadget->x, at.y - panel.top);
    }
  }
  if (message == WM_HSCROLL) scrollAcross(LOWORD(wParam));
  LRESULT result = treeViewGadget::processMessage(window, message, wParam, lParam);
  // A press may have opened or closed an entry, and with it a panel.
  if (message == WM_LBUTTONDOWN) updateHorizontalRange();
  // The menu comes with the release, as Windows' context menus do.
  if (message == WM_RBUTTONUP && listener) listener->menuAt(this, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return result;
}

// The base tree moves only on thumb messages; the arrows and the track step across here.
void AgeSectionTree::scrollAcross(int code) {
  if (!rangeCoversPanels) return;
  int step = 0;
  if (code == SB_LINELEFT || code == SB_LINERIGHT) step = kAcrossLine;
  // A page is the visible width less one arrow step: 284 of 300 pixels, and at least 16 in a
  // narrow window.
  if (code == SB_PAGELEFT || code == SB_PAGERIGHT) step = std::max(clientWidth - kAcrossLine, kAcrossLine);
  if (step == 0) return;
  int minimum = 0, maximum = 0;
  GetScrollRange(hWnd, SB_HORZ, &minimum, &maximum);
  bool left = code == SB_LINELEFT || code == SB_PAGELEFT;
  int position = std::clamp(scrollX + (left ? -step : step), minimum, std::max(minimum, maximum));
  // Sent as a thumb message, which the base tree carries out; on that pass scrollAcross finds no
  // step and returns.
  if (position != scrollX) SendMessageA(hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
}

// From an entry's left edge its panel's frame reaches 32 + the panel's width, that column
// included.
int AgeSectionTree::widestPanel(treeviewleaf* first, int x) {
  int widest = 0;
  for (treeviewleaf* leaf = first; leaf; leaf = leaf->nextLeaf()) {
    if (leaf->hidden) continue;
    // A panel 520 wide on a top-level entry gives 0 + 32 + 520 + 1 = 553; one level down, `indent`
    // is added.
    if (leaf->showsPanel()) widest = std::max(widest, x + 32 + leaf->contentWidth + 1);
    if (leaf->expanded && leaf->Child()) widest = std::max(widest, widestPanel(leaf->firstChild(), x + indent));
  }
  return widest;
}

void AgeSectionTree::updateHorizontalRange() {
  if (!rangeCoversPanels || !hWnd) return;
  int widest = panelsWidth();
  int maximum = std::max(0, widest - clientWidth);
  SetScrollRange(hWnd, SB_HORZ, 0, maximum, TRUE);
  // With 553 pixels of panels, a window widened from 400 to 500 lowers the maximum from 153 to 53,
  // and a position of 153 is pulled back to 53.
  int position = std::min(scrollX, maximum);
  SetScrollPos(hWnd, SB_HORZ, position, TRUE);
  if (position != scrollX) SendMessageA(hWnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
}

void AgeSectionTree::hitTest(treeviewleaf* first, int x, int y, bool pressed) {
  if (!pressed && capturedGadget) {
    AgeGadget* dragged = capturedGadget;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, so that message finds
    // no drag under way. The base tree does not get this release.
    capturedGadget = nullptr;
    ReleaseCapture();
    if (listener) listener->editEnds(dragged);
    return;
  }
  treeViewGadget::hitTest(first, x, y, pressed);
}

void AgeSectionTree::resetTree() {
  capturedGadget = nullptr;
  focusedGadget = nullptr;
}

void AgeSectionTree::buildTree(treeviewleaf* parent, CoreNode* first) {
  for (CoreNode* n = first; n; n = n->Next()) {
    auto* section = static_cast<AgeNode*>(n);
    auto* leaf = new AgeSectionLeaf;
    leaf->rootNode = viewNodeOf(section);
    leaf->tree = this;
    leaf->setName(section->Name());
    leaf->node = section;
    leaf->expanded = section->isOpen();
    parent->add(leaf);
    if (section->groups.Child()) {
      auto* panel = new AgeSectionLeaf;
      panel->tree = panelTree;
      panel->contentWidth = kPanelWidth;
      panel->contentHeight = kMargin;
      panel->setName(section->Name());
      panel->node = section;
      leaf->twin = panel;
      buildPanels(section, leaf->rootNode, leaf);
    }
    if (section->Child()) buildTree(leaf, section->Child());
    leaf->contentHeight += kMargin;
  }
}

void AgeSectionTree::buildPanels(AgeNode* section, AgeNode* view, AgeSectionLeaf* sectionLeaf) {
  for (CoreNode* g = section->groups.Child(); g; g = g->Next())
    addGroupLeaf(static_cast<AgeNode*>(g), view, sectionLeaf->twin);
}

void AgeSectionTree::addGroupLeaf(AgeNode* group, AgeNode* view, AgeSectionLeaf* panel) {
  auto* leaf = new AgeSectionLeaf;
  leaf->rootNode = view;
  leaf->tree = panelTree;
  leaf->contentWidth = kPanelWidth;
  leaf->setName(group->Name());
  leaf->node = panel->node;
  panel->add(leaf);
  layoutGroup(group, leaf);
  // Sub-groups go into the same panel, after their parent: the right tree is one flat list however
  // deep the groups nest.
  for (CoreNode* h = group->groups.Child(); h; h = h->Next()) addGroupLeaf(static_cast<AgeNode*>(h), view, panel);
  leaf->contentHeight += kMargin;
}

void AgeSectionTree::forgetGadget(AgeGadget* gadget) {
  if (listener) listener->gadgetGone(gadget);
  if (focusedGadget == gadget) focusedGadget = nullptr;
  if (capturedGadget == gadget) {
    capturedGadget = nullptr;
    ReleaseCapture();
  }
}

// The leaf's contentWidth has to be set beforehand, since rows wrap at it; a group without
// elements leaves the leaf untouched.
void layoutGroup(AgeNode* group, AgeSectionLeaf* leaf) {
  if (!group->Child()) return;
  leaf->plain = false;
  leaf->hasContent = true;
  leaf->expanded = true;
  int x = 0, y = 0, rowHeight = 0;
  for (CoreNode* n = group->Child(); n; n = n->Next()) {
    AgeGadget* g = static_cast<AgeNode*>(n)->createGadget(x, y);
    if (!g) continue;
    g->owner = leaf;
    leaf->gadgets.add(g);
    // In a panel 520 wide with a gap of 4, gadgets of 200 start at 0 and 204; the third would
    // reach 608 and begins a new row. Reaching exactly 520 wraps too.
    if (x + g->width >= leaf->contentWidth) {
      x = 0;
      y = y + rowHeight + kGap;
      g->x = 0;
      g->y = y;
      rowHeight = g->height;
    } else if (g->height > rowHeight) {
      rowHeight = g->height;
    }
    x += g->width + kGap;
    if (g->y + g->height > leaf->contentHeight) leaf->contentHeight = g->y + g->height;
  }
}
