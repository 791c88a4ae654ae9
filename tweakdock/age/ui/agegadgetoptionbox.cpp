#include "tweakdock/age/ui/agegadgetoptionbox.h"

#include <algorithm>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("AgeGadgetOptionBox", nullptr, 0);

namespace {

const int kLabelMinimum = 52;
const int kListHeightLimit = 120;

}  // namespace

AgeGadgetOptionBox::AgeGadgetOptionBox(int x_, int y_, char* name, AgeNodeOptionBox* node_)
    : AgeGadget(x_, y_, name), value(node_->value), node(node_), labelWidth(ageLabelWidth(name, kLabelMinimum)) {
  width = ageDescribedWidth(node->gadgetWidth, Name());
  height = ageLineHeight() + 12;
}

void AgeGadgetOptionBox::draw(HDC dc, int x_, int y_) {
  int shown = shownOption();
  const char* text = shown < 0 ? "" : value->options[static_cast<size_t>(shown)].name.text();
  ageDrawTextBox(dc, x_, y_, this, labelWidth, text, brushPaleBlue);
  ageIcon(dc, x_ + width - 19, y_ + 5, iconDropDown);
}

// Only presses open the list: a release opening a second popup would make the first
// commit as it loses the activation.
int AgeGadgetOptionBox::mouseDown(HDC, int, int, bool down) {
  if (!down) return 0;
  RectArea box = ageTextBoxArea(this, labelWidth);
  int listHeight = std::min(value->getCount() * ageLineHeight(), kListHeightLimit);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, value, ageScreenRect(this, box, 1, 2, 6, 16 + listHeight));
  return 0;
}

void AgeGadgetOptionBox::commit() {
  if (!ageStreamOf(value->service) || ageEditWaits(this)) return;
  ageSendEdit(node, value->service, this, [](bool inService) {
    unitPrint("INVOKING!!\n");
    if (inService) unitPrint("MAKING SERVICEAGE!!\n");
  });
  invalidate();
}

void AgeGadgetOptionBox::finishCall(bool regenerate, bool refresh) {
  if (regenerate) {
    ageRegenerateView(this, value->service);
    return;
  }
  if (refresh) {
    unitPrint("refreshing section with parent = %s\n", currentTopGadget ? currentTopGadget->Name() : "");
    ageRefreshSection();
  }
  invalidate();
}

AgeNode* AgeGadgetOptionBox::element() { return node; }
