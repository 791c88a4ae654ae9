// The node list window: one entry per node-list entry; a click asks the game for a view.
#pragma once

#include "hostkit/window.h"
#include "tweakdock/server/atxservice.h"
#include "tweakdock/server/treeviewgadget.h"

class AgeNode;
class AgeNodeSearch;
class AgeNodeTree;
class AtxServiceAge;
struct AgeWindowRequest;

// The offset of a further instance's windows, per open list of the same name.
const int kInstanceOffset = 32;

// The window text of a game's window: the title, with " #N" for a further instance.
void showInstanceTitle(HWND window, const char* title, int instance);

class AgeWindowNodes : public atxService {
 public:
  void openWindow(AtxServiceAge* service, AgeWindowRequest* request);
};

class AgeNodesFrame : public UIWindow {
 public:
  AgeNodesFrame(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void buildNodeTree(AtxServiceAge* service, AgeNode* root);
  // A further list from the same game: the entries change in this window; the entry chosen
  // last stays chosen when the new list still has it (by id and name).
  void replaceEntries(AgeNode* root);
  void askForOnlyEntry(AtxServiceAge* service, AgeNode* root);
  // Its game came back on `game`: the list and its row belong to that connection now.
  void takeGame(AtxServiceAge* game);

  AgeNodeTree* nodeTree = nullptr;
  // The list's name, and how far this window and its views open from the usual place:
  // instances of one game open apart, not on top of each other.
  const char* listName = "";
  int instance = 1;  // 2 for the second game showing a list of this name, and so on
  int placeOffset = 0;
  // Ctrl+F: the entries by name.
  AgeNodeSearch* search = nullptr;
};

class AgeNodeTree : public treeViewGadget {
 public:
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void buildTree(treeviewleaf* parent, CoreNode* first) override;
};

class AgeNodeLeaf : public treeviewleaf {
 public:
  void labelClick(treeViewGadget* view, int x, int y) override;
  AgeNode* entry() const;
};

// Asks the game for the view of the entry `id` (AGE_GENAGE).
void ageAskForView(AtxServiceAge* service, int id);

// The leaf under `first` (at any depth) that stands for an entry of that id and name.
AgeNodeLeaf* findEntryLeaf(treeviewleaf* first, const AgeNode* like);
