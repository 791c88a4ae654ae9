#include "tweakdock/age/ui/agegadgeteditor.h"

#include <cmath>
#include <cstring>

#include "frame/unit.h"
#include "hostkit/stream.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agedraw.h"
#include "tweakdock/age/core/agenodes.h"
#include "tweakdock/age/core/agevalue.h"
#include "tweakdock/age/frames/agewire.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

KIT_UNIT("AgeGadgetEditorInt", nullptr, 0);

namespace {

const int kLabelMinimum = 100;
const int kEmptyLabel = 7;
const int kNumberWidth = 60;
const int kNumberWidthAlone = 66;
// The track runs from 4 pixels below the gadget's top to 3 above its bottom.
const int kSliderTop = 4;
const int kSliderMargins = 7;
// A drag's x is the pointer's offset from the gadget's drawn left edge plus 4; a press's is
// in layout space.
const int kDragOffset = 4;

int labelWidthFor(const char* name) { return name[0] == 0 ? kEmptyLabel : ageLabelWidth(name, kLabelMinimum); }

}  // namespace

AgeGadgetEditorInt::AgeGadgetEditorInt(int x_, int y_, AgeNode* node_)
    : AgeGadget(x_, y_, const_cast<char*>(node_->Name())), node(node_), value_(ageNumericValueOf(node_)) {
  height = ageLineHeight() + 12;
  width = ageDescribedWidth(ageNumericWidthOf(node), Name());
  labelWidth = labelWidthFor(Name());
  numberWidth = kNumberWidth;
  if (!hasSlider()) {
    numberWidth = kNumberWidthAlone;
    width = labelWidth - 2 + numberWidth;
    sliderWidth = -3;
  } else {
    sliderWidth = width - labelWidth - numberWidth;
  }
  endWidth = AgeSlider::kEndWidth;
  travel = slider().travel();
  sliderStart = slider().start();
}

bool AgeGadgetEditorInt::hasSlider() const { return value_ && value_->getRange() != 0.0f; }

AgeSlider AgeGadgetEditorInt::slider() const {
  return AgeSlider{labelWidth, kSliderTop, sliderWidth, height - kSliderMargins};
}

void AgeGadgetEditorInt::draw(HDC dc, int x_, int y_) {
  int y1 = y_ - 1;
  ageText(dc, x_ + labelWidth - ageTextWidth(dc, Name()) - 10, y1 + 8, Name());
  drawFrame(dc, x_, y_, width, height, penShadow, penShadow);
  if (hasSlider()) ageDrawSlider(dc, x_, y_, slider(), value_->getNormalized());
  drawNumberBox(dc, x_, y1);
}

void AgeGadgetEditorInt::drawNumberBox(HDC dc, int x_, int y1) {
  int n = labelWidth + sliderWidth + 2;
  drawFrame(dc, x_ + n, y1 + 3, numberWidth - 4, height - 3, penShadow, penShadow);
  ageFill(dc, x_ + n + 2, y1 + 4, x_ + n + numberWidth - 4, y1 + height, brushPink);
  drawFrame(dc, x_ + n + 1, y1 + 4, numberWidth - 6, height - 5, penBlack, penBlack);
  // Inside the black frame: a long number never draws over it or past the gadget, where
  // a shorter one that follows would leave its last glyphs standing.
  RECT inside{x_ + n + 2, y1 + 5, x_ + n + numberWidth - 5, y1 + height - 1};
  if (value_) {
    const char* text = value_->getText(0);
    ageTextClipped(dc, numberTextLeft(dc, text, inside), y1 + 8, text, inside);
  }
}

// Eight pixels in, less where that would push a long number's last glyph past the box.
int AgeGadgetEditorInt::numberTextLeft(HDC dc, const char* text, const RECT& inside) const {
  const int kPadding = 8, kLeastPadding = 2;
  int left = inside.left + kPadding;
  int overflow = left + ageTextWidth(dc, text) + kLeastPadding - inside.right;
  if (overflow > 0) left -= overflow;
  return left < inside.left + kLeastPadding ? inside.left + kLeastPadding : left;
}

bool AgeGadgetEditorInt::inNumberBox(int x_) const { return x_ > x + (width - numberWidth) + 4 && x_ < x + width; }

// A description narrower than its label leaves no travel: the knob cannot be moved.
bool AgeGadgetEditorInt::canDrag() const { return hasSlider() && slider().movable(); }

bool AgeGadgetEditorInt::onKnob(int x_, int y_) const {
  return canDrag() && slider().onKnob(value_->getNormalized(), x_ - x, y_ - y);
}

int AgeGadgetEditorInt::mouseDown(HDC, int x_, int y_, bool down) {
  if (!down || !value_) return 0;
  if (inNumberBox(x_)) {
    unitPrint("clicked in number\n");
    openPopup();
    return 0;
  }
  if (!onKnob(x_, y_)) return 0;
  drag_.begin(static_cast<float>(x_ + kDragOffset - x));
  return 2;
}

void AgeGadgetEditorInt::openPopup() {
  RectArea panel = agePanelRect(this);
  int boxLeft = panel.left + x + labelWidth + sliderWidth;
  RectArea box(boxLeft + 8, panel.top + y + 10, boxLeft + numberWidth, panel.top + y + height - 3);
  ageOpenPopupEditor(this, popupTarget, popupRequest_, value_, ageScreenRect(this, box, 1, 2, 6, 10));
}

bool AgeGadgetEditorInt::mouseDrag(int x_, int) {
  if (!canDrag()) return false;
  // Compared as the value stands after the move: a whole-number value keeps its position
  // over several pixels, and those moves send nothing.
  float before = value_->getNormalized();
  float position = drag_.follow(static_cast<float>(x_), AgeKnobDrag::fineWanted(), slider().centreOf(before));
  value_->setNormalized(slider().valueAt(position));
  if (value_->getNormalized() == before) return false;
  commit();
  return true;
}

void AgeGadgetEditorInt::keyDown(int key) {
  if (!value_ || (key != VK_LEFT && key != VK_RIGHT)) return;
  float step = ageArrowStep(1.0f, holdsFloat());
  value_->setFloat(value_->getFloat() + (key == VK_LEFT ? -step : step));
  commit();
}

void AgeGadgetEditorInt::commit() {
  if (!value_ || !ageStreamOf(value_->service) || ageEditWaits(this)) return;
  ageSendEdit(node, value_->service, this);
  invalidate();
}

AgeNode* AgeGadgetEditorInt::element() { return value_ ? node : nullptr; }
bool AgeGadgetEditorInt::holdsFloat() const { return node->type == AGE_TYPE_FLOAT; }
