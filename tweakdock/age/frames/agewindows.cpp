#include "tweakdock/age/frames/agewindows.h"

#include <cstring>

#include "frame/unit.h"
#include "hostkit/dialogs.h"
#include "hostkit/module.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/frames/agewindownodes.h"
#include "tweakdock/age/frames/agewindowsections.h"
#include "tweakdock/age/core/atxserviceage.h"

KIT_UNIT("atxServiceAge", nullptr, 0);

void openAgeWindow(const char* className, AtxServiceAge* service, AgeNode* root) {
  void* object = modMgr.Alloc(className);
  if (!object) {
    unitPrint("cannot create %s, dropping the tree\n", className);
    return;
  }
  // Read only while the window opens.
  AgeWindowRequest request{className, service, root};
  if (std::strcmp(className, "AgeWindowNodes") == 0)
    static_cast<AgeWindowNodes*>(object)->openWindow(service, &request);
  if (std::strcmp(className, "AgeWindowSections") == 0)
    static_cast<AgeWindowSections*>(object)->openWindow(service, &request);
}

void closeGameWindows(AtxServiceAge* editor) {
  for (AgeViewFrame* view = editor->firstView; view;) {
    AgeViewFrame* next = view->nextView;  // a closed view leaves the list
    if (view->hWnd) SendMessage(view->hWnd, WM_CLOSE, 0, 0);
    view = next;
  }
  if (editor->nodeList && editor->nodeList->hWnd) SendMessage(editor->nodeList->hWnd, WM_CLOSE, 0, 0);
}

namespace {

void appendToTitle(HWND window, const char* words) {
  if (!window) return;
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text - 32);
  std::strncat(text, words, sizeof text - std::strlen(text) - 1);
  SetWindowTextA(window, text);
}

}  // namespace

void markGameWindowsGone(AtxServiceAge* editor) {
  for (AgeViewFrame* view = editor->firstView; view; view = view->nextView) {
    appendToTitle(view->hWnd, " (disconnected)");
    view->showGameGone();
  }
  if (editor->nodeList) appendToTitle(editor->nodeList->hWnd, " (disconnected)");
}

UIWindow* gameOwnerWindow(AtxServiceAge* service) {
  AgeNodesFrame* list = service ? service->editor()->nodeList : nullptr;
  return list && list->hWnd ? list : nullptr;
}

AgeNode* nodeOfEntry(AgeNodeLeaf* entry) { return entry ? entry->entry() : nullptr; }

const char* askFileName(AgeGadget* gadget, bool save, const char* text) {
  // The dialog belongs to the view that shows the gadget.
  HWND owner = nullptr;
  if (gadget->owner && gadget->owner->tree && gadget->owner->tree->parentWindow)
    owner = gadget->owner->tree->parentWindow->hWnd;
  return save ? getSaveFilename(owner, text, nullptr) : getOpenFilename(owner, text);
}
