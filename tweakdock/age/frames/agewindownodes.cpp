#include "tweakdock/age/frames/agewindownodes.h"

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/agesearch.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("ageWinNodes", nullptr, 0);

namespace {

RECT workArea() {
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

void sendGenAge(AtxServiceAge* service, AgeNode* node) {
  if (!service || !service->stream) return;
  service->stream->writeInt(AGE_GENAGE);
  service->stream->writeInt(node->id);
}

}  // namespace

void AgeWindowNodes::openWindow(AtxServiceAge* service, AgeWindowRequest* request) {
  RECT area = workArea();
  auto* main = static_cast<UIWindow*>(nodeMgr.findNode("AtxServer", nullptr));
  auto* frame = new AgeNodesFrame(main, kLayoutFrame, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, false);
  frame->setFrame(RectArea(area.left + 32, area.top + 532, area.left + 450, area.bottom - 32));
  frame->createWindow("DUIGenWin", "AgeWindowNodes", nullptr);
  frame->buildNodeTree(service, static_cast<AgeNode*>(request->target));
  frame->refreshWindow();
  ShowWindow(frame->hWnd, SW_SHOWNORMAL);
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

  // A list of one entry without children needs no choice: ask for its view at once.
  CoreNode* only = root->Child();
  if (only && !only->Next() && !only->Child()) {
    currentNodeEntry = static_cast<AgeNodeLeaf*>(tree->root->Child());
    sendGenAge(service, static_cast<AgeNode*>(only));
  }
  refreshWindow();
  tree->updateScrollRange();
}

LRESULT AgeNodesFrame::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) SendMessage(hWnd, WM_CLOSE, 0, 0);
  if (message == WM_KEYDOWN && wParam == 'F' && GetKeyState(VK_CONTROL) < 0 && search) search->open();
  // The object outlives its window; lookups by name must find only open node lists.
  if (message == WM_DESTROY) nodeMgr.Del(this);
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
  currentNodeEntry = this;
  auto* service = static_cast<AtxServiceAge*>(view ? view->service : nullptr);
  if (!service) return;
  if (service->locked) {
    unitPrint("service is locked, ignoring\n");
    return;
  }
  unitPrint("sending call_genage\n");
  sendGenAge(service, entry());
}
