// The gadget fixture with what the view's own commands need: keys with Ctrl and Shift,
// the left tree, the view frame and a second view on the same connection.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/tweakdock/gadget_fixture.h"
#include "tweakdock/age/edit/ageedits.h"
#include "tweakdock/age/frames/agewindowsections.h"

namespace gadgets {

class EditViewTest : public GadgetViewTest {
 protected:
  AgeViewFrame* frame() const { return static_cast<AgeViewFrame*>(view); }
  AgeSectionTree* left() const { return frame()->sectionTree; }

  // A key with modifiers held: Ctrl+`vk`, Ctrl+Shift+`vk`, Shift+`vk`.
  void withKeys(std::initializer_list<UINT> held, UINT vk) {
    for (UINT h : held) KitTestKeyDown(h, 0);
    KitTestKey(vk, 0);
    for (UINT h : held) KitTestKeyUp(h);
    settle();
  }
  void ctrl(UINT vk) { withKeys({VK_CONTROL}, vk); }
  void undo() { ctrl('Z'); }
  void redo() { ctrl('Y'); }

  // Presses the label of the left tree's visible row `row`.
  void openSection(int row) {
    KitTestClick(left()->hWnd, 34, 16 * row + 8);
    settle();
  }

  // The same game describes view `kViewId` again, as after a regenerate: the old window
  // closes and the new one becomes the fixture's view.
  void describeAgain(const Elements& records) {
    SendMessageA(view->hWnd, WM_CLOSE, 0, 0);
    settle();
    Node* before = nodeMgr.findNode("RightTree", nullptr);
    game->putInt(AGE_VIEW).putString("view").putInt(kViewId);
    records(*game);
    game->send();
    ASSERT_NO_FATAL_FAILURE(takeNewView(before));
  }

  // A game whose node list `list` has the one entry `entry` (id kViewId): the server asks
  // for its view at once, and the view of `records` is named after the entry.
  void openListedView(const std::string& list, const std::string& entry, const Elements& records) {
    ASSERT_NO_FATAL_FAILURE(connectGame());
    Node* noList = nodeMgr.findNode("AgeWindowNodes", nullptr);
    game->putInt(AGE_NODELIST).putString(list);
    game->putInt(AGE_NODE).putInt(kViewId).putString(entry).putInt(0).putInt(AGE_END);
    game->putInt(AGE_END).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("AgeWindowNodes", nullptr) != noList; }));
    TcpStream::flushAll();
    ASSERT_EQ(words(2), (std::vector<int>{AGE_GENAGE, kViewId}));
    Node* before = nodeMgr.findNode("RightTree", nullptr);
    game->putInt(AGE_VIEW).putString("any name").putInt(kViewId);
    records(*game);
    game->send();
    ASSERT_NO_FATAL_FAILURE(takeNewView(before));
  }

  // One section "section" holding one group "group" of `elements`, as openView sends it.
  static Elements oneGroup(const Elements& elements) {
    return [elements](WireClient& c) {
      c.putInt(AGE_SECTION).putInt(1).putString("section");
      c.putInt(AGE_GROUP).putString("group");
      elements(c);
      c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END);
    };
  }

  // The function service of the call the game runs now, or null.
  atxService* runningCall() {
    for (CoreNode* n = app->mainWindow->services.Child(); n; n = n->Next())
      if (static_cast<atxService*>(n)->caller == editor()) return static_cast<atxService*>(n);
    return nullptr;
  }
  // The game ends the call it runs; `before` goes first (AGE_REFRESH, AGE_REGENERATE). Its
  // service is gone then, though the next edit may have opened another.
  void endCall(int before = 0) {
    atxService* running = runningCall();
    ASSERT_NE(running, nullptr);
    if (before) game->putInt(before);
    game->putInt(AGE_END).send();
    ASSERT_TRUE(pumpUntil(app, [&] { return runningCall() != running; }));
  }

  // What a right click's menu offered: its rows (separators left out) and which were enabled.
  struct MenuSeen {
    bool shown = false;
    std::vector<std::string> rows;
    std::vector<bool> enabled;
    bool offers(const std::string& row) const {
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == row) return enabled[i];
      return false;
    }
  };
  // Right-clicks at a client point of `tree` and chooses the row `choice` (none: dismisses).
  MenuSeen rightClick(HWND tree, POINT p, const std::string& choice = "") {
    MenuSeen seenMenu;
    MenuAnswer answer{&seenMenu, choice};
    KitTestSetMenuHook(&MenuAnswer::run, &answer);
    KitTestMouseDown(tree, p.x, p.y, KIT_RIGHT);
    KitTestMouseUp(tree, p.x, p.y, KIT_RIGHT);
    settle();
    KitTestSetMenuHook(nullptr, nullptr);
    settle();
    return seenMenu;
  }
  // Another program puts `text` on the clipboard ("": empties it).
  static void putOnClipboard(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (!text.empty()) {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
      std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
      SetClipboardData(CF_TEXT, block);
    }
    CloseClipboard();
  }
  // `text` pasted with Ctrl+V into the shown group's gadget `index`, focused by a right click
  // (a left click would open a popup, which would then take the keys).
  void pasteInto(int index, const std::string& text) {
    putOnClipboard(text);
    rightClick(right->hWnd, on(gadget(index), 20, 10));
    ASSERT_EQ(right->focusedGadget, gadget(index));
    ctrl('V');
  }

  // The label of the right tree's first group leaf, and of the left tree's top row `row`.
  POINT groupLabel() const { return POINT{34, 8}; }
  POINT sectionLabel(int row) const { return POINT{34, 16 * row + 8}; }

  static std::vector<int> intWords(int id, int v, int type = AGE_TYPE_INT) { return {AGE_VALUE, type, id, v}; }
  static std::vector<int> floatWords(int id, float v) {
    return {AGE_VALUE, AGE_TYPE_FLOAT, id, static_cast<int>(floatBits(v))};
  }

 private:
  struct MenuAnswer {
    MenuSeen* seen;
    std::string choice;
    static void run(HMENU menu, HWND, void* context) {
      auto* a = static_cast<MenuAnswer*>(context);
      a->seen->shown = true;
      int steps = 0;
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) continue;
        char text[64] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        a->seen->rows.push_back(text);
        a->seen->enabled.push_back((GetMenuState(menu, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) == 0);
        if (a->choice == text) steps = static_cast<int>(a->seen->rows.size());
      }
      for (int i = 0; i < steps; ++i) KitTestKey(VK_DOWN, 0);
      KitTestKey(steps > 0 ? VK_RETURN : VK_ESCAPE, 0);
    }
  };
};

}  // namespace gadgets
