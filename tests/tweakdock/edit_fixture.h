// The gadget fixture with what the view's own commands need: keys with Ctrl and Shift,
// the left tree, the view frame and a second view on the same connection.
#pragma once

#include <string>
#include <vector>

#include "tests/tweakdock/gadget_fixture.h"
#include "tweakdock/ageedits.h"
#include "tweakdock/agewindowsections.h"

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
    ASSERT_TRUE(pumpUntil(app, [&] { return nodeMgr.findNode("RightTree", nullptr) != before; }));
    right = static_cast<AgeSectionTree*>(nodeMgr.findNode("RightTree", nullptr));
    view = right->parentWindow;
    settle();
    ASSERT_NO_FATAL_FAILURE(takeShownGroup());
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

  static std::vector<int> intWords(int id, int v, int type = AGE_TYPE_INT) { return {AGE_VALUE, type, id, v}; }
  static std::vector<int> floatWords(int id, float v) {
    return {AGE_VALUE, AGE_TYPE_FLOAT, id, static_cast<int>(floatBits(v))};
  }
};

}  // namespace gadgets
