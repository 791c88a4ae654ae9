/*
 * Supplies the default gadget behaviour that derived classes override where they need more. The
 * setting and text calls pass whatever element() returns, null included, to the shared functions
 * for elements, so a class that edits a value mainly has to override element(). Repainting goes
 * through the tree window that shows the gadget, and without such a window invalidate() does
 * nothing.
 */
#include "tweakdock/age/ui/agegadget.h"

#include <cstring>

#include "tweakdock/age/core/agekinds.h"
#include "tweakdock/age/core/agenode.h"
#include "tweakdock/server/treeviewgadget.h"

AgeGadget::AgeGadget() : CoreNode("CoreNode") {}

AgeGadget::AgeGadget(int x_, int y_, char* name)
    : CoreNode(name), x(x_), y(y_), width(kDefaultWidth), height(glyphSize.cy) {}

void AgeGadget::keyDown(int) {}
int AgeGadget::mouseDown(HDC, int, int, bool down) { return down ? 1 : 0; }
bool AgeGadget::mouseDrag(int, int) { return false; }
void AgeGadget::finishCall(bool, bool) {}

void AgeGadget::invalidate() {
  HWND tree = ageTreeWindow(this);
  if (!tree) return;
  RectArea panel = agePanelRect(this);
  // Where the panel draws it; its frame takes the column and row at width and height too.
  int left = panel.left + kAgeGadgetGap + x;
  int top = panel.top + kAgeGadgetGap + y;
  // The right and bottom edges of a RECT are exclusive, so the added 1 takes in the frame's last
  // column and row: left 10 and width 360 repaint columns 10 to 370.
  RECT rect{left, top, left + width + 1, top + height + 1};
  InvalidateRect(tree, &rect, TRUE);
}

void AgeGadget::draw(HDC dc, int x_, int y_) { TextOutA(dc, x_, y_, Name(), static_cast<int>(std::strlen(Name()))); }

void AgeGadget::commit() {}

AgeNode* AgeGadget::element() { return nullptr; }

int AgeGadget::elementType() {
  // Both an element and a kind may be missing; either way the type is -1.
  const AgeKind* kind = element() ? element()->kind() : nullptr;
  return kind ? kind->type : -1;
}

bool AgeGadget::getSetting(AgeSetting& into) { return ageSettingOf(element(), into); }
bool AgeGadget::putSetting(const AgeSetting& setting) { return agePutSetting(element(), setting); }
void AgeGadget::holdToRange(AgeSetting& setting) { ageHoldToRange(element(), setting); }
bool AgeGadget::copyText(std::string& into) { return ageCopyText(element(), into); }
bool AgeGadget::settingOfText(const char* text, AgeSetting& into) { return ageSettingOfText(element(), text, into); }

AgeGadgetLabel::AgeGadgetLabel(int x_, int y_, char* name) : AgeGadget(x_, y_, name) { width = kDefaultWidth; }

void AgeGadgetLabel::draw(HDC dc, int x_, int y_) {
  TextOutA(dc, x_, y_, Name(), static_cast<int>(std::strlen(Name())));
}
