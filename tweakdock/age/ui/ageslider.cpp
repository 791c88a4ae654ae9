#include "tweakdock/age/ui/ageslider.h"

#include <algorithm>

namespace {

// The end boxes and the fill sit this far inside the track's edges, past its outline and
// its bevel.
const int kInset = 2;
// The knob hangs below the track's top, over its lower edge.
const int kKnobDrop = 4;

}  // namespace

RECT AgeSlider::track() const { return RECT{left, top, left + width, top + height}; }

RECT AgeSlider::leftEnd() const {
  return RECT{left + kInset, top + kInset, left + kInset + kEndWidth, top + height - kInset};
}

RECT AgeSlider::rightEnd() const {
  int boxLeft = left + width - kInset - kEndWidth;
  return RECT{boxLeft, top + kInset, boxLeft + kEndWidth, top + height - kInset};
}

int AgeSlider::start() const { return left + kInset + kEndWidth + 1; }

int AgeSlider::travel() const { return width - 2 * (kInset + kEndWidth) - 1; }

int AgeSlider::pointOf(double normalized) const {
  double t = normalized >= 0.0 ? normalized : 0.0;  // NaN as well
  if (t > 1.0) t = 1.0;
  return start() + static_cast<int>(travel() * t);
}

float AgeSlider::centreOf(double normalized) const {
  double t = normalized >= 0.0 ? normalized : 0.0;  // NaN as well
  if (t > 1.0) t = 1.0;
  return static_cast<float>(start() + travel() * t);
}

RECT AgeSlider::knobRect(double normalized) const {
  int centre = pointOf(normalized);
  int knobTop = top + kKnobDrop;
  return RECT{centre - kKnobSize / 2, knobTop, centre + kKnobSize / 2, knobTop + kKnobSize};
}

bool AgeSlider::onKnob(double normalized, int x, int y) const {
  RECT knob = knobRect(normalized);
  return knob.left < x && x < knob.right && knob.top < y && y < knob.bottom;
}

// Frames take their far edges too, so the inside of the bevel ends one row above its bottom.
RECT AgeSlider::fillRect(double normalized) const {
  return RECT{start(), top + kInset, pointOf(normalized), top + height - 1};
}

float AgeSlider::valueAt(float x) const {
  if (!movable()) return 0.0f;
  float first = static_cast<float>(start());
  float position = x > first ? x : first;  // NaN as well
  position = std::min(position, first + static_cast<float>(travel()));
  return (position - first) / static_cast<float>(travel());
}

void AgeKnobDrag::begin(float pointer) {
  pointer_ = pointer;
  position_ = pointer;
  fine_ = false;
}

// Without Shift the position is the pointer itself: the moves add up to it exactly.
float AgeKnobDrag::follow(float pointer, bool fine, float knob) {
  if (fine != fine_) {
    position_ = knob;
    fine_ = fine;
  }
  float moved = pointer - pointer_;
  position_ += fine ? moved * kFineScale : moved;
  pointer_ = pointer;
  return position_;
}

bool AgeKnobDrag::fineWanted() { return GetKeyState(VK_SHIFT) < 0; }

float ageArrowStep(float step, bool fractions) {
  if (GetKeyState(VK_SHIFT) < 0) step *= 10.0f;
  if (fractions && GetKeyState(VK_CONTROL) < 0) step *= 0.1f;
  return step;
}
