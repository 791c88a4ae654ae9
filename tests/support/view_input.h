// A user's input to a view's right tree: points in a gadget's layout, presses, moves and keys,
// each followed by what the server's windows do with it. Fixtures that open views derive
// from it and say which server to pump.
#pragma once

#include <kitwin_test.h>
#include <windows.h>

#include <cstring>

#include "tests/support/server_fixture.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/frames/agesection.h"

class ViewInput {
 protected:
  static constexpr int kMaxRounds = 1000;

  virtual ~ViewInput() = default;

  // Lets the windows handle and paint what is waiting: a round of the loop stops after a
  // while with messages left (a slow machine), so it goes on until one finds none.
  void settle() {
    for (int i = 0; i < 3; ++i) pumpOnce(pumpedServer());
    for (int i = 0; i < kMaxRounds && pumpOnce(pumpedServer()) > 0; ++i) {
    }
  }

  // True while the right tree shows a section that waits for its groups from the game.
  bool showsWaiting() const {
    treeviewleaf* first = right && right->root ? right->root->firstChild() : nullptr;
    return first && std::strcmp(first->Name(), AgeSectionLeaf::kWaitingLabel) == 0;
  }
  // Pumps until the groups of the section shown have come; false when they did not.
  bool awaitGroups(int timeoutMs = 5000) {
    bool came = pumpUntil(
        pumpedServer(), [&] { return !showsWaiting(); }, timeoutMs);
    settle();
    return came;
  }

  template <class G = AgeGadget>
  G* gadget(int index = 0) const {
    CoreNode* g = leaf ? leaf->gadgets.Child() : nullptr;
    while (g && index-- > 0) g = g->Next();
    return static_cast<G*>(g);
  }

  // A point in the leaf's layout space, in the right tree's client coordinates.
  POINT at(int layoutX, int layoutY) const {
    return POINT{leaf->contentRect.left + 4 + layoutX, leaf->contentRect.top + 4 + layoutY};
  }
  // A point relative to a gadget's drawn top-left.
  POINT on(const AgeGadget* g, int dx, int dy) const { return at(g->x + dx, g->y + dy); }

  void press(POINT p) {
    KitTestMouseDown(right->hWnd, p.x, p.y, KIT_LEFT);
    settle();
  }
  void release(POINT p) {
    KitTestMouseUp(right->hWnd, p.x, p.y, KIT_LEFT);
    settle();
  }
  void move(POINT p) {
    KitTestMouseMove(right->hWnd, p.x, p.y);
    settle();
  }
  void click(POINT p) {
    press(p);
    release(p);
  }
  void key(UINT vk) {
    KitTestKey(vk, 0);
    settle();
  }

  AgeSectionTree* right = nullptr;
  AgeSectionLeaf* leaf = nullptr;

 private:
  virtual AtxServer* pumpedServer() const = 0;
};
