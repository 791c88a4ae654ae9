#include "tweakdock/age/frames/agewindownodes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/agesearch.h"
#include "tweakdock/age/frames/ageplace.h"
#include "tweakdock/age/frames/ageplaces.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/server/clientlist.h"
#include "tweakdock/server/instances.h"

KIT_UNIT("ageWinNodes", nullptr, 0);

namespace {

void sendGenAge(AtxServiceAge* service, AgeNode* node) {
  if (node) ageAskForView(service, node->id);
}

// The numbers the open node lists of other games with this name have.
std::vector<int> instancesNamed(UIWindow* main, const char* name) {
  std::vector<int> taken;
  auto* server = static_cast<AtxServerWindow*>(main);
  for (CoreNode* s = server ? server->services.Child() : nullptr; s; s = s->Next()) {
    if (std::strcmp(s->Name(), "service : AgeEditor") != 0) continue;
    AgeNodesFrame* list = static_cast<AtxServiceAge*>(s)->nodeList;
    if (list && list->hWnd && std::strcmp(list->listName, name) == 0) taken.push_back(list->instance);
  }
  return taken;
}

// The editor's row in the server's client list carries the instance's number as well.
void showInstanceRow(UIWindow* main, AtxServiceAge* editor, int instance) {
  if (!editor->leaf) return;
  std::string label = instanceLabel(editor->Name(), instance, sizeof editor->rowLabel);
  std::snprintf(editor->rowLabel, sizeof editor->rowLabel, "%s", label.c_str());
  editor->leaf->setName(editor->rowLabel);
  auto* server = static_cast<AtxServerWindow*>(main);
  if (server && server->clientList && server->clientList->hWnd) InvalidateRect(server->clientList->hWnd, nullptr, TRUE);
}

}  // namespace

void AgeWindowNodes::openWindow(AtxServiceAge* service, AgeWindowRequest* request) {
  RECT area = ageWorkArea();
  auto* main = static_cast<UIWindow*>(nodeMgr.findNode("AtxServer", nullptr));
  auto* root = static_cast<AgeNode*>(request->target);
  auto* frame = new AgeNodesFrame(main, kLayoutFrame, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, false);
  frame->listName = root->Name();
  frame->instance = lowestFreeInstance(instancesNamed(main, frame->listName));
  showInstanceRow(main, service->editor(), frame->instance);
  frame->placeOffset = kInstanceOffset * (frame->instance - 1);
  int shift = frame->placeOffset;
  int top = ageLowerTop(area, area.top + kPlaceTop, kPlaceMargin, kLeastHeight);
  RectArea place =
      ageFitInto(RectArea(area.left + kPlaceMargin, top, area.left + 450, area.bottom - kPlaceMargin), area);
  RectArea kept;
  if (ageRememberedList(frame->listName, kept)) place = ageFitInto(kept, area);
  frame->setFrame(ageOffsetInside(place, shift, area));
  frame->createWindow("DUIGenWin", "AgeWindowNodes", nullptr);
  showInstanceTitle(frame->hWnd, "AgeWindowNodes", frame->instance);
  service->editor()->nodeList = frame;
  frame->buildNodeTree(service, root);
  frame->refreshWindow();
  ShowWindow(frame->hWnd, SW_SHOWNORMAL);
}

// The node name stays the title: only the text the user sees tells the instances apart.
void showInstanceTitle(HWND window, const char* title, int instance) {
  if (instance <= 1 || !window) return;
  char text[512];
  std::snprintf(text, sizeof text, "%s #%d", title, instance);
  SetWindowTextA(window, text);
}

void ageAskForView(AtxServiceAge* service, int id) {
  if (!service || !service->stream) return;
  service->stream->writeInt(AGE_GENAGE);
  service->stream->writeInt(id);
  service->editor()->answers.viewAsked();
}

AgeNodesFrame::AgeNodesFrame(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_)
    : UIWindow(parent, layout_, style_, exStyle_, flag_) {}

void AgeNodesFrame::buildNodeTree(AtxServiceAge* service, AgeNode* root) {
  auto* tree = new AgeNodeTree;
  tree->initFrame(this, kLayoutFill,
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE,
                  false);
  tree->sizeWindow(frame.width() / 2, 0, 0);
  tree->createWindow("DUIGenWin", nullptr, nullptr);
  tree->service = service;
  tree->scrollY = 0;
  tree->scrollX = 0;
  SetScrollPos(tree->hWnd, SB_VERT, 0, TRUE);
  SetScrollPos(tree->hWnd, SB_HORZ, 0, TRUE);
  SetScrollRange(tree->hWnd, SB_HORZ, 0, 0, TRUE);
  tree->root = new treeviewleaf;
  tree->resetTree();
  tree->buildTree(tree->root, root->Child());
  nodeTree = tree;
  search = new AgeNodeSearch(tree);

  askForOnlyEntry(service, root);
  refreshWindow();
  tree->updateScrollRange();
}

// A list of one entry without children needs no choice: its view is asked for at once,
// unless it is open already.
void AgeNodesFrame::askForOnlyEntry(AtxServiceAge* service, AgeNode* root) {
  auto* only = static_cast<AgeNode*>(root->Child());
  if (!service || !only || only->Next() || only->Child() || service->editor()->openViewOf(only->id)) return;
  service->editor()->chosenEntry = static_cast<AgeNodeLeaf*>(nodeTree->root->Child());
  sendGenAge(service, only);
}

void AgeNodesFrame::replaceEntries(AgeNode* root) {
  listName = root->Name();
  auto* service = static_cast<AtxServiceAge*>(nodeTree->service);
  nodeTree->root = new treeviewleaf;
  nodeTree->resetTree();
  nodeTree->buildTree(nodeTree->root, root->Child());
  // The old leaves stay in memory: an entry no longer listed keeps naming its open view.
  AtxServiceAge* game = service ? service->editor() : nullptr;
  if (game && game->chosenEntry)
    if (AgeNodeLeaf* same = findEntryLeaf(nodeTree->root->firstChild(), game->chosenEntry->entry()))
      game->chosenEntry = same;
  if (search) search->reapply();
  askForOnlyEntry(service, root);
  nodeTree->updateScrollRange();
  InvalidateRect(nodeTree->hWnd, nullptr, TRUE);
}

void AgeNodesFrame::takeGame(AtxServiceAge* game) {
  nodeTree->service = game;
  game->nodeList = this;
  auto* main = static_cast<UIWindow*>(nodeMgr.findNode("AtxServer", nullptr));
  showInstanceRow(main, game, instance);
}

AgeNodeLeaf* findEntryLeaf(treeviewleaf* first, const AgeNode* like) {
  for (treeviewleaf* leaf = first; leaf; leaf = leaf->nextLeaf()) {
    auto* entryLeaf = static_cast<AgeNodeLeaf*>(leaf);
    AgeNode* node = entryLeaf->entry();
    if (node && node->id == like->id && std::strcmp(node->Name(), like->Name()) == 0) return entryLeaf;
    if (AgeNodeLeaf* below = findEntryLeaf(leaf->firstChild(), like)) return below;
  }
  return nullptr;
}

LRESULT AgeNodesFrame::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) SendMessage(hWnd, WM_CLOSE, 0, 0);
  if (message == WM_KEYDOWN && wParam == 'F' && GetKeyState(VK_CONTROL) < 0 && search) search->open();
  // The object outlives its window; lookups by name must find only open node lists.
  if (message == WM_DESTROY) {
    // A further instance sits offset from the first: only the first says where lists go.
    if (instance == 1) ageRememberList(listName, placeOnScreen(hWnd));
    nodeMgr.Del(this);
    auto* service = nodeTree ? static_cast<AtxServiceAge*>(nodeTree->service) : nullptr;
    if (service && service->editor()->nodeList == this) service->editor()->nodeList = nullptr;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

LRESULT AgeNodeTree::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    unitPrint("closing window\n");
    if (service && service->stream) service->stream->writeInt(AGE_NODELIST_CLOSED);
  }
  return treeViewGadget::processMessage(window, message, wParam, lParam);
}

void AgeNodeTree::buildTree(treeviewleaf* parent, CoreNode* first) {
  for (CoreNode* n = first; n; n = n->Next()) {
    auto* leaf = new AgeNodeLeaf;
    leaf->setName(n->Name());
    leaf->node = n;
    parent->add(leaf);
    if (n->Child()) buildTree(leaf, n->Child());
    parent->expanded = true;
  }
}

AgeNode* AgeNodeLeaf::entry() const { return static_cast<AgeNode*>(node); }

void AgeNodeLeaf::labelClick(treeViewGadget* view, int, int) {
  if (!plain) return;
  auto* service = static_cast<AtxServiceAge*>(view ? view->service : nullptr);
  if (!service) return;
  service->editor()->chosenEntry = this;
  if (service->locked) {
    unitPrint("service is locked, ignoring\n");
    return;
  }
  unitPrint("sending call_genage\n");
  sendGenAge(service, entry());
}
