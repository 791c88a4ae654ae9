// The owner-drawn tree window of tweakdock: entries with an expand button, a state icon,
// a label and an optional content panel that the entry draws itself.
#pragma once

#include <windows.h>

#include "hostkit/node.h"
#include "hostkit/window.h"

class atxService;
class treeViewGadget;

class treeviewleaf : public CoreNode {
 public:
  // A null name gives "treeviewleaf".
  explicit treeviewleaf(const char* name = nullptr);

  bool expanded = false;
  bool hasContent = false;
  // Without a panel shown: iconPlain when set, iconPanelClosed when clear.
  bool plain = true;
  int contentWidth = 0;
  int contentHeight = 0;
  // Where the last paint put the panel, in window coordinates.
  RectArea contentRect;
  // The host node this entry stands for; only subclasses use it.
  CoreNode* node = nullptr;
  // Left out of painting, hits and measures, with its children: a search passed it by.
  bool hidden = false;

  // Mouse over the panel; x and y relative to the panel's mouse origin.
  virtual void contentMouse(HDC dc, int x, int y, bool pressed);
  virtual void labelClick(treeViewGadget* view, int x, int y);
  virtual void drawContent(HDC dc, const RectArea& clip, int left, int top);
  virtual bool isActive();
  virtual bool isHighlighted();

  treeviewleaf* firstChild() const { return static_cast<treeviewleaf*>(Child()); }
  treeviewleaf* nextLeaf() const { return static_cast<treeviewleaf*>(Next()); }
  bool showsPanel() const { return hasContent && expanded; }
};

class treeViewGadget : public UIWindow {
 public:
  treeViewGadget();

  atxService* service = nullptr;
  treeviewleaf* root = nullptr;
  int indent = 16;
  int scrollX = 0;
  int scrollY = 0;
  int cursorX = 0;
  int cursorY = 0;
  char labelText[256] = {};
  // Pixels above the first entry kept for a bar along the top (a search box); 0 without.
  int topMargin = 0;

  void updateSizes(int width, int height) override;
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND createWindow(const char* className, const char* title, HMENU menu) override;

  virtual void hitTest(treeviewleaf* first, int x, int y, bool pressed);
  // Subclasses clear what they keep per build of the tree.
  virtual void resetTree();
  // Subclasses add entries under `parent` for the sibling list that starts at `first`.
  virtual void buildTree(treeviewleaf* parent, CoreNode* first);

  // What lies under a point of the window: the entry whose label is there (`onLabel`), or
  // the entry whose panel is there, with the point as contentMouse would get it.
  struct Spot {
    treeviewleaf* leaf = nullptr;
    bool onLabel = false;
    int panelX = 0;
    int panelY = 0;
  };
  Spot spotAt(int x, int y);

  void paintLeaves(HDC dc, const RectArea& clip, treeviewleaf* first);
  void hitLeaves(HDC dc, treeviewleaf* first, int x, int y, bool pressed);
  void measureLeaves(HDC dc, treeviewleaf* first, SIZE& size);
  void getTreeSize(SIZE& size);
  // Call after changing the tree: keeps the scroll position at the same ratio.
  void updateScrollRange();

  static const int kRowHeight = 16;
  // Space a shown panel adds beyond its own height.
  static const int kPanelMargin = 8;

 private:
  int labelWidth(HDC dc, treeviewleaf* leaf);
  void paintLeaf(HDC dc, const RectArea& clip, treeviewleaf* leaf, int textWidth);
  void paintPanel(HDC dc, const RectArea& clip, treeviewleaf* leaf, int textWidth);
  bool pressOnRow(HDC dc, treeviewleaf* leaf, int x, int y);
  bool findSpot(HDC dc, treeviewleaf* leaf, int x, int y, Spot& spot);
  void advancePast(treeviewleaf* leaf);
  void onVerticalScroll(int code, int thumb);
  void onHorizontalScroll(int code, int thumb);
  void scrollBy(int code);
  void paint();
  void buttonMessage(LPARAM position, bool pressed);
  void startWalk();
  // ScrollWindow's area: what lies below the top margin, or the whole client area.
  const RECT* scrolledArea(RECT& area);
};

// Draws an outline: pen A on the left and top, pen B on the bottom and right. Pen A stays
// selected. Shadow then highlight looks sunken; the other way round, raised.
void drawFrame(HDC dc, int x, int y, int width, int height, HPEN penA, HPEN penB);

// Set by the first press that lands on a row; shared by every tree view.
extern bool hitDone;
// Extent of "W" in the default GUI font: the gadgets' text line height.
extern SIZE glyphSize;
