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

class AgeWindowNodes : public atxService {
 public:
  void openWindow(AtxServiceAge* service, AgeWindowRequest* request);
};

class AgeNodesFrame : public UIWindow {
 public:
  AgeNodesFrame(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void buildNodeTree(AtxServiceAge* service, AgeNode* root);

  AgeNodeTree* nodeTree = nullptr;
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
