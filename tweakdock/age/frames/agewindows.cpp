#include "tweakdock/age/frames/agewindows.h"

#include <cstring>

#include "frame/unit.h"
#include "hostkit/dialogs.h"
#include "hostkit/module.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/age/edit/ageedits.h"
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

void dropFromTitle(HWND window, const char* words) {
  if (!window) return;
  char text[512] = "";
  GetWindowTextA(window, text, sizeof text);
  char* found = std::strstr(text, words);
  if (!found) return;
  std::memmove(found, found + std::strlen(words), std::strlen(found + std::strlen(words)) + 1);
  SetWindowTextA(window, text);
}

const char kGoneMark[] = " (disconnected)";

// The gone games whose windows are still open, oldest first; in fixed storage, not on the
// module's heap.
AtxServiceAge* goneGames[kGoneGamesKept + 1];
int goneCount = 0;

void forgetGone(int index) {
  for (int i = index; i + 1 < goneCount; ++i) goneGames[i] = goneGames[i + 1];
  --goneCount;
}

int goneGameLike(AtxServiceAge* editor, const char* listName) {
  for (int i = goneCount - 1; i >= 0; --i) {
    AgeNodesFrame* list = goneGames[i]->nodeList;
    if (list && list->hWnd && std::strcmp(list->listName, listName) == 0 &&
        std::strcmp(goneGames[i]->host, editor->host) == 0)
      return i;
  }
  return -1;
}

}  // namespace

void markGameWindowsGone(AtxServiceAge* editor) {
  for (AgeViewFrame* view = editor->firstView; view; view = view->nextView) {
    appendToTitle(view->hWnd, kGoneMark);
    view->showGameGone();
  }
  if (editor->nodeList) appendToTitle(editor->nodeList->hWnd, kGoneMark);
}

void ageKeepGone(AtxServiceAge* editor) {
  goneGames[goneCount++] = editor;
  if (goneCount <= kGoneGamesKept) return;
  AtxServiceAge* oldest = goneGames[0];
  forgetGone(0);
  closeGameWindows(oldest);
}

// The views are matched by the id the game answers with, so no entry stays chosen: the
// chosen one would name every answer.
bool ageTakeBackWindows(AtxServiceAge* editor, AgeNode* root) {
  if (editor->nodeList || editor->firstView) return false;
  int found = goneGameLike(editor, root->Name());
  if (found < 0) return false;
  AtxServiceAge* gone = goneGames[found];
  forgetGone(found);
  unitPrint("%s is back from %s: its windows take the new connection\n", root->Name(), editor->host);
  AgeNodesFrame* list = gone->nodeList;
  gone->nodeList = nullptr;
  editor->firstView = gone->firstView;
  gone->firstView = nullptr;
  editor->histories = gone->histories;
  gone->histories = nullptr;
  gone->chosenEntry = nullptr;
  list->takeGame(editor);
  dropFromTitle(list->hWnd, kGoneMark);
  for (AgeViewFrame* view = editor->firstView; view; view = view->nextView) {
    view->takeGame(editor);
    dropFromTitle(view->hWnd, kGoneMark);
  }
  list->replaceEntries(root);
  for (AgeViewFrame* view = editor->firstView; view; view = view->nextView) ageAskForView(editor, view->viewId());
  return true;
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

bool ageReplaceNodeList(AtxServiceAge* editor, AgeNode* root) {
  AgeNodesFrame* open = editor->nodeList;
  if (!open || !open->hWnd) return false;
  open->replaceEntries(root);
  return true;
}

bool ageReplaceOpenView(AtxServiceAge* editor, AgeNode* view) {
  AgeViewFrame* open = editor->openViewOf(view->id);
  if (!open) return false;
  open->replaceView(view);
  return true;
}

void ageFinishCall(AgeGadget* gadget, bool regenerate, bool refresh) {
  if (gadget) gadget->finishCall(regenerate, refresh);
}

// The service's list of its game's views is made of the views' own links.
AgeViewFrame* AtxServiceAge::openViewOf(int id) {
  for (AgeViewFrame* view = firstView; view; view = view->nextView)
    if (view->hWnd && view->viewId() == id) return view;
  return nullptr;
}

void AtxServiceAge::addView(AgeViewFrame* view) {
  view->nextView = firstView;
  firstView = view;
}

void AtxServiceAge::forgetView(AgeViewFrame* view) {
  for (AgeViewFrame** link = &firstView; *link; link = &(*link)->nextView) {
    if (*link != view) continue;
    *link = view->nextView;
    view->nextView = nullptr;
    return;
  }
}

namespace {

bool showsGadget(AgeViewFrame* view, AgeGadget* gadget) {
  AgeSectionLeaf* leaf = gadget ? gadget->owner : nullptr;
  return leaf && leaf->tree && leaf->tree->parentWindow == view;
}

}  // namespace

void ageEndSequenceOf(AtxServiceAge* game, AgeGadget* caller) {
  for (AgeViewFrame* view = game ? game->firstView : nullptr; view; view = view->nextView)
    if (view->edits && showsGadget(view, caller)) view->edits->endSequence("the game asks for the view again");
}

void ageResumeSequences(AtxServiceAge* game) {
  for (AgeViewFrame* view = game ? game->firstView : nullptr; view; view = view->nextView)
    if (view->edits) view->edits->resume();
}
