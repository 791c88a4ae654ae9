/*
 * Puts a view of the chosen entry in a window of its own and keeps that window working until it
 * closes. openWindow places and creates the frame, buildView makes the two trees, and fillTrees
 * fills them and sets up the edits, search and gadget index for that view. From then on the trees
 * report through listener_, and keys arrive through processMessage, so both routes end in the same
 * edits object. replaceView runs fillTrees again when the game answers anew. A view without a node
 * has no trees, edits or search, which is why these are tested for null.
 */
#include "tweakdock/age/frames/agewindowsections.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "frame/unit.h"
#include "hostkit/dialogs.h"
#include "tweakdock/age/edit/ageedits.h"
#include "tweakdock/age/core/agehistory.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/agepreset.h"
#include "tweakdock/age/edit/agesearch.h"
#include "tweakdock/age/core/ageviews.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/ageplace.h"
#include "tweakdock/age/frames/ageviewmenu.h"
#include "tweakdock/age/frames/agestatus.h"
#include "tweakdock/age/frames/ageplaces.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/core/agetext.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageWinSections", nullptr, 0);

namespace {

const DWORD kTreeStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_GROUP | WS_TABSTOP;
// A COLORREF is laid out as 0x00BBGGRR, so this is red 0x43, green 0x7B and blue 0xCD: a mid blue.
const COLORREF kSplitColour = 0xCD7B43;
const int kRightWidth = 500;
// Neither tree is squeezed below this by a narrower window.
const int kNarrowest = 16;

// The node list an entry belongs to is named by the root above it.
const char* listNameOf(AgeNode* entry) {
  if (!entry) return "";
  // Climbs until a node has no parent; an entry that is itself a root gives its own name.
  CoreNode* n = entry;
  while (n->Parent()) n = n->Parent();
  return n->Name();
}

char* viewTitle(const char* name) {
  const char* prefix = "AgeView - ";
  // The added 1 is for the terminating zero: the prefix has 10 characters, so a name of 3 needs 14
  // bytes.
  size_t size = std::strlen(prefix) + std::strlen(name) + 1;
  char* title = new char[size];
  std::snprintf(title, size, "%s%s", prefix, name);
  return title;
}

// The old gadgets of these sections and those below them are kept in memory but never
// shown again.
void dropSections(treeviewleaf* first) {
  // Takes a whole row of siblings and goes down into each one's children. The cast is unchecked,
  // so only leaves of a section tree may be passed in.
  for (treeviewleaf* leaf = first; leaf; leaf = leaf->nextLeaf()) {
    auto* section = static_cast<AgeSectionLeaf*>(leaf);
    section->fetching = nullptr;  // its answer is read and dropped
    if (section->twin) section->dropGroupLeaves();
    dropSections(leaf->firstChild());
  }
}

}  // namespace

void AgeWindowSections::openWindow(AtxServiceAge* service, AgeWindowRequest* request) {
  UIWindow* owner = gameOwnerWindow(service);
  RECT area = ageWorkArea();
  auto* frame = new AgeViewFrame(owner, kLayoutFrame, WS_POPUP | WS_OVERLAPPEDWINDOW, 0, false);
  AgeNodesFrame* list = service->editor()->nodeList;
  // The node list's own offset is reused, so a view opens shifted by as much as the list it came
  // from. Without a list window the shift is 0.
  int shift = list && list->hWnd ? list->placeOffset : 0;
  int top = ageLowerTop(area, area.top + kPlaceTop, kPlaceMargin, kLeastHeight);
  RectArea place = ageFitInto(RectArea(area.left + 460, top, area.left + 1260, area.bottom - kPlaceMargin), area);
  auto* view = static_cast<AgeNode*>(request->target);
  const char* listName = listNameOf(nodeOfEntry(service->editor()->chosenEntry));
  RectArea kept;
  int keptRight = 0;
  bool remembered = view && ageRememberedView(listName, view->Name(), kept, keptRight);
  // A remembered place is fitted again because the work area may have changed since it was kept.
  if (remembered) place = ageFitInto(kept, area);
  frame->setFrame(ageOffsetInside(place, shift, area));
  frame->keepsPlace = shift == 0;
  const char* title = viewTitle(view ? view->Name() : "");
  frame->createWindow("DUIClearWin", title, nullptr);
  if (list && list->hWnd) showInstanceTitle(frame->hWnd, title, list->instance);
  // Needs the window to exist: the trees become its children, and the right tree's share is worked
  // out from the client width.
  frame->buildView(service, view);
  // Must follow buildView, since setRightWidth does nothing until there is a right tree.
  if (remembered) frame->setRightWidth(keptRight);
  // Wide enough for the widest panel where the screen allows, unless the user chose its
  // size; widened before the offset so that instances stay apart.
  if (int extra = remembered ? 0 : frame->panelShortfall())
    frame->widenTo(ageOffsetInside(ageFitInto(RectArea(place.left, place.top, place.right + extra, place.bottom), area),
                                   shift, area));
  // The counterpart is forgetView in processMessage, when the window is destroyed.
  service->editor()->addView(frame);
  frame->refreshWindow();
  ShowWindow(frame->hWnd, SW_SHOWNORMAL);
}

AgeViewFrame::AgeViewFrame(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_)
    : UIWindow(parent, layout_, style_, exStyle_, flag_) {}

AgeSectionTree* AgeViewFrame::makeTree(int treeLayout, int width, const char* title) {
  auto* tree = new AgeSectionTree;
  tree->initFrame(this, treeLayout, kTreeStyle, WS_EX_CLIENTEDGE, false);
  tree->sizeWindow(width, 0, 0);
  tree->createWindow("DUIClearWin", title, nullptr);
  // The new root is set before resetTree, so the reset works on an empty tree. fillTrees hangs the
  // sections below this root later.
  tree->root = new treeviewleaf;
  tree->resetTree();
  tree->scrollY = 0;
  tree->scrollX = 0;
  return tree;
}

void AgeViewFrame::buildView(AtxServiceAge* service, AgeNode* view) {
  service_ = service;
  new AgeStatusLine(this);  // first: the trees fill what it leaves
  if (view) {
    // The right tree and then the split bar are made before the left tree, whose fill layout takes
    // the width they leave.
    AgeSectionTree* right = makeTree(kLayoutRight, kRightWidth, "RightTree");
    SetScrollRange(right->hWnd, SB_VERT, 0, 0, TRUE);
    SetScrollRange(right->hWnd, SB_HORZ, 0, 0, TRUE);
    right->rangeCoversPanels = true;
    rightWidth_ = kRightWidth;
    // In a client area 800 wide this is 500 / 800 = 0.625. A width of 0 gives a share of 0 instead
    // of a division by zero.
    rightShare_ = clientWidth > 0 ? double(kRightWidth) / clientWidth : 0;
    new HorzSplitBar(this, right, kSplitColour, 2);

    sectionTree = makeTree(kLayoutFill, 200, "LeftTree");
    sectionTree->panelTree = right;
    SetScrollPos(sectionTree->hWnd, SB_VERT, 0, TRUE);
    SetScrollPos(sectionTree->hWnd, SB_HORZ, 0, TRUE);
    SetScrollRange(sectionTree->hWnd, SB_HORZ, 0, 512, TRUE);
    sectionTree->service = service;
    viewName_ = view->Name();
    listName_ = listNameOf(nodeOfEntry(service->editor()->chosenEntry));
    // Read as the view opens, because closing it keeps the session under these same two names.
    lastSession_ = ageReadLastSession(listName_, viewName_);
    fillTrees(view, nullptr);
  }
  refreshWindow();
  if (view) sectionTree->updateScrollRange();
}

// Used for the first fill and for every replacement. The history is looked up by the view's id
// rather than made here, which lets undo go on across a replacement, while the edits and search
// objects are new each time.
void AgeViewFrame::fillTrees(AgeNode* view, const char* open) {
  viewId_ = view->id;
  edits = new AgeViewEdits(view, ageHistoryOf(service_, view->id), service_);
  search = new AgeViewSearch(sectionTree);
  if (!shown) shown = new AgeShownGadgets;
  edits->shown.redraw = [this](AgeNode* element) { shown->redraw(element); };
  edits->shown.gadgetOf = [this](AgeNode* element) { return shown->of(element); };
  edits->clipboardOwner = hWnd;
  // The trees must have their listener before a section is opened below, as opening one can
  // already report new gadgets.
  listenToTrees();
  sectionTree->buildTree(sectionTree->root, view->Child());
  // The first section opens at once, deferred or not.
  auto* first = static_cast<AgeSectionLeaf*>(sectionTree->root->Child());
  // Falls back to the first section when `open` is null or no longer found. The loop does not stop
  // at a match, so among sections of the same name the last one is opened.
  AgeSectionLeaf* chosen = first;
  for (treeviewleaf* leaf = first; open && leaf; leaf = leaf->nextLeaf())
    if (std::strcmp(leaf->Name(), open) == 0) chosen = static_cast<AgeSectionLeaf*>(leaf);
  if (chosen) chosen->labelClick(nullptr, 0, 0);
  // Covers the gadgets that exist by now; those of sections fetched later are added by the
  // gadgetsMade callback.
  shown->rebuild(sectionTree);
  edits->recordDefaults();
}

// Looks at the top row of sections only, and gives null when there are no trees or none of them is
// highlighted.
const char* AgeViewFrame::openSectionName() const {
  for (treeviewleaf* leaf = sectionTree ? sectionTree->root->firstChild() : nullptr; leaf; leaf = leaf->nextLeaf())
    if (static_cast<AgeSectionLeaf*>(leaf)->isHighlighted()) return leaf->Name();
  return nullptr;
}

void AgeViewFrame::replaceView(AgeNode* view) {
  if (!sectionTree || !view) return;
  // Taken before the roots are exchanged, since the new leaves know nothing of what was open. The
  // name stays usable in fillTrees because the old leaves are kept in memory.
  const char* open = openSectionName();
  AgeSectionTree* right = rightTree();
  dropSections(sectionTree->root->firstChild());
  right->root = new treeviewleaf;
  right->resetTree();
  sectionTree->root = new treeviewleaf;
  sectionTree->resetTree();
  fillTrees(view, open);
  sectionTree->updateScrollRange();
  right->updateScrollRange();
  InvalidateRect(sectionTree->hWnd, nullptr, TRUE);
  InvalidateRect(right->hWnd, nullptr, TRUE);
}

// The flag set here is for the trees; mayEdit does not read it but asks the editor's `gone`.
void AgeViewFrame::showGameGone() {
  for (AgeSectionTree* tree : {sectionTree, rightTree()}) {
    if (!tree) continue;
    tree->disabled = true;
    InvalidateRect(tree->hWnd, nullptr, TRUE);
  }
  // The title says so as well; the console has its own lines of the connection's end.
  if (AgeStatusLine* status = ageStatusLineOf(hWnd)) status->show(std::string("the game of ") + viewName_ + " is gone");
}

void AgeViewFrame::takeGame(AtxServiceAge* game) {
  service_ = game;
  // The edits hold a service of their own, so they are moved to the new game along with the trees.
  if (edits) edits->takeGame(game);
  for (AgeSectionTree* tree : {sectionTree, rightTree()}) {
    if (!tree) continue;
    tree->service = game;
    tree->disabled = false;
    InvalidateRect(tree->hWnd, nullptr, TRUE);
  }
}

bool AgeViewFrame::mayEdit() const {
  // A view without a service also passes; only a service whose editor reports its game gone
  // refuses.
  if (!service_ || !service_->editor()->gone) return true;
  ageTell(hWnd, kThisUnit, "the game of %s is gone: the edit is not made\n", viewName_);
  return false;
}

// Both trees tell the view; a fetched section's elements join the index, and an open
// search applies to them.
void AgeViewFrame::listenToTrees() {
  // The callbacks capture this frame and the trees keep a pointer to its listener_, so the frame
  // has to live as long as the trees can report.
  listener_.editBegins = [this](AgeGadget* gadget) { edits->begin(gadget->element()); };
  listener_.editEnds = [this](AgeGadget* gadget) { edits->end(gadget->element()); };
  listener_.editWaits = [this](AgeGadget* gadget) { return edits->waitsItsTurn(gadget->element()); };
  listener_.gadgetGone = [this](AgeGadget* gadget) { edits->forget(gadget->element()); };
  listener_.gadgetsMade = [this] {
    // The index is rebuilt first, so that the search applied last meets gadgets that are already
    // known.
    shown->rebuild(sectionTree);
    edits->recordDefaults();
    search->reapply();
  };
  listener_.menuAt = [this](AgeSectionTree* tree, int x, int y) {
    std::function<void()> restore;
    // `restore` stays empty once the last session has been used or when there was none.
    if (!lastSession_.empty()) restore = [this] { restoreLastSession(); };
    if (mayEdit()) ageViewMenu(*edits, tree, x, y, restore);
  };
  listener_.mayEdit = [this] { return mayEdit(); };
  sectionTree->listener = &listener_;
  sectionTree->panelTree->listener = &listener_;
}

void AgeViewFrame::setRightWidth(int width) {
  AgeSectionTree* right = rightTree();
  if (!right || clientWidth <= 0) return;
  // Leaves room for the split bar and 16 pixels of left tree. The outer max is needed because
  // std::clamp requires a lower bound not above the upper: a client width of 20 would otherwise
  // give less than 16.
  int room = std::max(kNarrowest, clientWidth - HorzSplitBar::kWidth - kNarrowest);
  rightWidth_ = std::clamp(width, kNarrowest, room);
  rightShare_ = double(rightWidth_) / clientWidth;
  right->sizeWindow(rightWidth_, right->sizeHeight, right->sizeMinimum);
  refreshWindow();
  right->updateHorizontalRange();
}

int AgeViewFrame::panelShortfall() const {
  AgeSectionTree* right = rightTree();
  return right ? std::max(0, right->panelsWidth() - right->clientWidth) : 0;
}

// With a right tree of 500 in a client width of 784, a gain of 100 sets the share to 600 / 884,
// which updateSizes turns back into 600 pixels. That holds while rightWidth_ equals the tree's
// width; if they differ, updateSizes takes the share afresh from the tree.
void AgeViewFrame::widenTo(const RectArea& wider) {
  AgeSectionTree* right = rightTree();
  int gained = wider.width() - frame.width();
  if (!right || gained <= 0 || clientWidth <= 0) return;
  // The share the wider window lays out gives the right tree all of the gain.
  rightShare_ = double(right->sizeWidth + gained) / (clientWidth + gained);
  setFrame(wider);
  refreshWindow();
  right->updateHorizontalRange();
}

AgeSectionTree* AgeViewFrame::rightTree() const { return sectionTree ? sectionTree->panelTree : nullptr; }

// Runs while clientWidth still holds the old width, so the base class is called last. With 500 of
// 800 the share is 0.625, and a new width of 1000 gives the right tree 625.
void AgeViewFrame::updateSizes(int width, int height) {
  AgeSectionTree* right = rightTree();
  if (right && clientWidth > 0 && width != clientWidth) {
    // A differing width means the split bar was moved: 400 of 800 makes the share 0.5. Otherwise
    // the share is left as it was, so rounding does not add up over many resizes, and a tree
    // squeezed by a narrow window regains its part when the window widens.
    if (right->sizeWidth != rightWidth_) rightShare_ = double(right->sizeWidth) / clientWidth;
    int room = std::max(kNarrowest, width - HorzSplitBar::kWidth - kNarrowest);
    rightWidth_ = std::clamp(static_cast<int>(rightShare_ * width + 0.5), kNarrowest, room);
    right->sizeWindow(rightWidth_, right->sizeHeight, right->sizeMinimum);
  }
  UIWindow::updateSizes(width, height);
}

LRESULT AgeViewFrame::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The place is read here while the window handle and the trees can still be used.
  if (message == WM_DESTROY) {
    if (keepsPlace && sectionTree) ageRememberView(listName_, viewName_, placeOnScreen(hWnd), rightTree()->sizeWidth);
    nodeMgr.Del(this);  // found by title only while open
    if (service_) service_->editor()->forgetView(this);
    // However the view closes: by the user, its game leaving or the server ending.
    if (edits) ageKeepLastSession(*edits, listName_, viewName_);
    if (edits) edits->endSequence("the view closed");
  }
  if (message == WM_KEYDOWN) {
    int key = static_cast<int>(wParam);
    if (key == VK_ESCAPE) SendMessage(hWnd, WM_CLOSE, 0, 0);
    else if (!command(key)) toFocusedGadget(key);
  }
  if (message == WM_KEYUP && edits) edits->keyReleased(static_cast<int>(wParam));
  // Messages handled above go on to the base class as well.
  return UIWindow::processMessage(window, message, wParam, lParam);
}

void AgeViewFrame::toFocusedGadget(int key) {
  AgeSectionTree* right = rightTree();
  AgeGadget* focused = right ? right->focusedGadget : nullptr;
  if (!focused || !mayEdit()) return;
  // The keystroke is handed over as a closure, so the edits object decides how to run it; WM_KEYUP
  // reports the release to the same object.
  if (edits) edits->key(focused->element(), key, [focused, key] { focused->keyDown(key); });
  else focused->keyDown(key);
}

bool AgeViewFrame::command(int virtualKey) {
  // GetKeyState is negative while a key is down, so this leaves when Ctrl is up.
  if (!edits || GetKeyState(VK_CONTROL) >= 0) return false;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  // What changes values waits for a game that is there.
  bool changes = virtualKey == 'Z' || virtualKey == 'Y' || virtualKey == 'O' || virtualKey == 'V';
  // True means the key is used up: a refused command must not go on to the focused gadget as an
  // ordinary key.
  if (changes && !mayEdit()) return true;
  switch (virtualKey) {
    case 'Z':
      if (shift) edits->redo();
      else edits->undo();
      return true;
    case 'Y': edits->redo(); return true;
    case 'S': savePreset(); return true;
    case 'O': loadPreset(); return true;
    case 'F': search->open(); return true;
    case 'C':
    case 'V': {
      AgeSectionTree* right = rightTree();
      AgeGadget* focused = right ? right->focusedGadget : nullptr;
      if (focused && virtualKey == 'C') edits->copy(focused->element());
      if (focused && virtualKey == 'V') edits->paste(focused->element());
      return true;
    }
    default: return false;
  }
}

void AgeViewFrame::savePreset() {
  std::string folder = agePresetFolder(listName_);
  std::string proposed = folder.empty() ? std::string() : agePathIn(folder, agePresetFileName(viewName_) + ".json");
  const char* path = getSaveFilename(hWnd, "Save preset", proposed.empty() ? nullptr : proposed.c_str());
  // A null path means that no file was chosen, and nothing is written.
  if (path) ageSavePreset(*edits, viewName_, path);
}

void AgeViewFrame::loadPreset() {
  std::string folder = agePresetFolder(listName_);
  std::string proposed = folder.empty() ? std::string() : agePathIn(folder, "");
  const char* path = getOpenFilename(hWnd, "Load preset", proposed.empty() ? nullptr : proposed.c_str());
  if (path) ageLoadPreset(*edits, path);
}

void AgeViewFrame::restoreLastSession() {
  // The text is moved out and the member emptied before loading, so the menu cannot offer it a
  // second time. The clear is needed because a moved-from string may still hold text.
  std::string text = std::move(lastSession_);
  lastSession_.clear();
  ageLoadPresetText(*edits, text, "the last session");
}
