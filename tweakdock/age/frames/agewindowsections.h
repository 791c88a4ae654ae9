// The view window: the sections of a view on the left, the groups of the open section on
// the right.
#pragma once

#include <string>

#include "hostkit/window.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/server/atxservice.h"

class AgeNode;
class AgeShownGadgets;
class AgeViewEdits;
class AgeViewSearch;
class AtxServiceAge;
struct AgeWindowRequest;

class AgeWindowSections : public atxService {
 public:
  void openWindow(AtxServiceAge* service, AgeWindowRequest* request);
};

class AgeViewFrame : public UIWindow {
 public:
  AgeViewFrame(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // A wider or narrower window keeps the split bar where it was, as a share of the width,
  // so the right tree widens too.
  void updateSizes(int width, int height) override;
  void buildView(AtxServiceAge* service, AgeNode* view);
  // How many pixels the right tree lacks to show its widest panel whole (0: none).
  int panelShortfall() const;
  // The right tree `width` pixels wide (kept within the window), as the user left it.
  void setRightWidth(int width);
  // Moves the window to `wider`, the right tree taking all it gains.
  void widenTo(const RectArea& wider);
  // The game's new answer for the entry this window shows: its sections and groups take the
  // place of the old ones here, the section that was open opens again when it is still
  // there, and the edit history goes on.
  void replaceView(AgeNode* view);
  // The entry whose view this is (-1 for none).
  int viewId() const { return viewId_; }
  // Its game is gone: the gadgets are dimmed, and edits are refused with a line.
  void showGameGone();
  // Its game came back on `game`: the view takes edits again and goes to it.
  void takeGame(AtxServiceAge* game);

  // The next open view of the same game (AtxServiceAge::firstView).
  AgeViewFrame* nextView = nullptr;

  AgeSectionTree* sectionTree = nullptr;
  // The view's history, defaults and what works on them; null for a view without a node.
  AgeViewEdits* edits = nullptr;
  AgeViewSearch* search = nullptr;
  // The gadgets that show the view's elements, which the edits draw anew.
  AgeShownGadgets* shown = nullptr;
  // The first instance's view keeps its place for the next run; a further one opens offset.
  bool keepsPlace = false;

 private:
  // What the trees tell the view, handed on to its history, defaults and search.
  AgeViewListener listener_;
  void listenToTrees();

  // Ctrl with a letter; false for keys that are no command of the view.
  bool command(int virtualKey);
  // Other keys go to the gadget hit last in the right tree.
  void toFocusedGadget(int key);
  // Ctrl+S and Ctrl+O: the file dialogs, then the preset.
  void savePreset();
  void loadPreset();
  // The session kept when this view closed last, as one step; offered once.
  void restoreLastSession();
  AgeSectionTree* makeTree(int treeLayout, int width, const char* title);
  AgeSectionTree* rightTree() const;
  // Fills the trees with the view's sections and opens the section named `open` (the first
  // when there is none of that name).
  void fillTrees(AgeNode* view, const char* open);
  const char* openSectionName() const;
  // False, with a console line, once the game is gone.
  bool mayEdit() const;

  AtxServiceAge* service_ = nullptr;
  int viewId_ = -1;

  // The right tree's share of the client width, and the width it was last given here: a
  // width set since then came from the split bar, and gives the new share.
  double rightShare_ = 0;
  int rightWidth_ = 0;
  // The view's name and that of the node list it was chosen from ("" for none): where its
  // presets go and what they are called.
  const char* viewName_ = "";
  const char* listName_ = "";
  // The last session found as the view opened; empty once restored, or when there was none.
  std::string lastSession_;
};
