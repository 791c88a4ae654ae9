/*
 * Shows a text value in a box and opens the popup editor on it. Drawing and the popup work on
 * value, while commit() sends node, so the two must stand for the same element. The width is set
 * once, from the longest text allowed, and does not follow the current text.
 */
#include "tweakdock/age/ui/agegadgetstring.h"

#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("AgeGadgetString", nullptr, 0);

namespace {

const int kLabelMinimum = 97;
const int kWidthUnnamed = 71;

}  // namespace

AgeGadgetString::AgeGadgetString(int x_, int y_, char* name, AgeValueString* value_, AgeNodeString* node_)
    : AgeGadget(x_, y_, name), node(node_), value(value_), labelWidth(ageLabelWidth(name, kLabelMinimum)) {
  unitPrint("maxStringLen = %d\n", value->getMaxTextLength());
  // A label width of 97 and a glyph run of 160 give 97 + 8 + 160 = 265; without a label the width
  // is fixed.
  width = labelWidth == 0 ? kWidthUnnamed : labelWidth + 8 + ageGlyphRun(value->getMaxTextLength());
  height = ageLineHeight() + 12;
}

void AgeGadgetString::draw(HDC dc, int x_, int y_) {
  ageDrawTextBox(dc, x_, y_, this, labelWidth, value->getText(0), brushPink);
}

// Only presses open the editor, as for the option box.
int AgeGadgetString::mouseDown(HDC, int, int, bool down) {
  if (!down) return 0;
  RectArea box = ageTextBoxArea(this, labelWidth);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, value, ageScreenRect(this, box, 1, 2, 6, 10));
  // Opening the editor has changed nothing yet, so there is nothing to send.
  return 0;
}

void AgeGadgetString::commit() {
  if (!ageStreamOf(value->service) || ageEditWaits(this)) return;
  unitPrint("INVOKING!!\n");
  ageSendEdit(node, value->service, this);
  invalidate();
}

AgeNode* AgeGadgetString::element() { return node; }
