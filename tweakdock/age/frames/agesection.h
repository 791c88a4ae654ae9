// The two trees of a view: sections on the left, the groups of the open section on the
// right, each group a leaf whose panel holds the group's gadgets in rows.
#pragma once

#include <functional>

#include "tweakdock/age/core/ageanswers.h"
#include "tweakdock/age/core/atxserviceage.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/server/treeviewgadget.h"

class AgeGroupsAnswer;
class AgeNode;
class AgeSectionTree;

// What the trees of a view tell the view about its gadgets. The view fills in every event
// and hands each to its editing features; the tree knows none of them.
struct AgeViewListener {
  // An edit by the user: before the gadget's value changes, and once it was sent.
  std::function<void(AgeGadget*)> editBegins;
  std::function<void(AgeGadget*)> editEnds;
  // The gadget is no longer shown.
  std::function<void(AgeGadget*)> gadgetGone;
  // A section was fetched: its gadgets are new.
  std::function<void()> gadgetsMade;
  // A right click at (x, y) in `tree`.
  std::function<void(AgeSectionTree*, int, int)> menuAt;
  // Whether the user may edit now; false, with a line saying why, once the game is gone.
  std::function<bool()> mayEdit;
  // A gadget's commit: true when it waits behind the view's edits under way, which send
  // it in its turn.
  std::function<bool(AgeGadget*)> editWaits;
};

class AgeSectionLeaf : public treeviewleaf {
 public:
  AgeSectionLeaf();

  void contentMouse(HDC dc, int x, int y, bool pressed) override;
  // Opens the section; `view` null (a gadget's finish) leaves the left tree as it is.
  void labelClick(treeViewGadget* view, int x, int y) override;
  void drawContent(HDC dc, const RectArea& clip, int left, int top) override;
  bool isActive() override;
  bool isHighlighted() override;

  void openSection(bool invalidateTree);
  AgeNode* section() const;
  // The gadget under (x, y), measured as contentMouse gets them; null for none.
  AgeGadget* gadgetAt(int x, int y);
  // Takes the section's group leaves and their gadgets out of the right tree.
  void dropGroupLeaves();

  // In the left tree: the panel leaf whose children are this section's group leaves.
  AgeSectionLeaf* twin = nullptr;
  AgeSectionTree* tree = nullptr;
  AgeNode* rootNode = nullptr;
  AgeGadget gadgets;  // "topGadget": the leaf's gadgets in layout order
  // The fetch of this deferred section whose answer is still to come; null for none.
  AgeGroupsAnswer* fetching = nullptr;

  static constexpr const char* kWaitingLabel = "Waiting for the game ...";

  // The answer to this leaf's fetch: its groups are read and shown.
  void groupsArrived(AtxServiceAge* service, Stream& answer);
  void groupsLost();
  // True while `answer` is the fetch this leaf waits for, in a window that is open.
  bool awaits(const AgeGroupsAnswer* answer) const;

 private:
  void fetchGroups();
  void showWaiting();
  void show();
};

// A deferred section's groups, asked for with the section's request id.
class AgeGroupsAnswer : public AgeAnswer {
 public:
  AgeGroupsAnswer(AgeSectionLeaf* leaf, int requestId);
  void ask(Stream& out) override;
  int arrivedSize(AtxServiceAge* service, TcpStream& connection) override;
  void take(AtxServiceAge* service, Stream& in) override;
  void lost() override;

 private:
  AgeSectionLeaf* leaf_;
  int requestId_;
  bool scanning_ = false;
  AgeScan scan_;  // how far the records are known to have arrived
};

class AgeSectionTree : public treeViewGadget {
 public:
  void updateSizes(int width, int height) override;
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void hitTest(treeviewleaf* first, int x, int y, bool pressed) override;
  void resetTree() override;
  void buildTree(treeviewleaf* parent, CoreNode* first) override;
  virtual void buildPanels(AgeNode* section, AgeNode* view, AgeSectionLeaf* sectionLeaf);

  void addGroupLeaf(AgeNode* group, AgeNode* view, AgeSectionLeaf* panel);
  // Forgets a gadget that is no longer shown.
  void forgetGadget(AgeGadget* gadget);
  // The horizontal range reaches the right edge of the widest panel shown; the position
  // stays within it.
  void updateHorizontalRange();
  // The width from the tree's left edge to the right edge of its widest panel shown.
  int panelsWidth() { return root ? widestPanel(root->firstChild(), 0) : 0; }

  AgeGadget* capturedGadget = nullptr;
  AgeGadget* focusedGadget = nullptr;
  AgeSectionTree* panelTree = nullptr;  // left tree: the right tree
  // Set on the right tree: its horizontal range follows its panels.
  bool rangeCoversPanels = false;
  // The view, on both trees of a view window; null elsewhere.
  AgeViewListener* listener = nullptr;
  // The game is gone: the gadgets are drawn disabled.
  bool disabled = false;

 private:
  int widestPanel(treeviewleaf* first, int x);
  void scrollAcross(int code);
  // Where the last press or move put the pointer, in client coordinates.
  POINT pointer_ = {-32768, -32768};
};

// Places one gadget per element of `group` in rows inside `leaf`'s panel.
void layoutGroup(AgeNode* group, AgeSectionLeaf* leaf);
