// Where the parts of a gadget's slider lie, in pixels from the gadget's top-left: the track
// and its end boxes, the knob of a value, the fill up to it, and the value under a point.
// Drawing and input both ask it, so a knob takes presses where it is drawn.
#pragma once

#include <windows.h>

struct AgeSlider {
  static const int kEndWidth = 10;
  static const int kKnobSize = 16;

  // The track's outer frame. Frames are drawn on the edges of their rectangles, the right
  // and bottom ones included.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  RECT track() const;
  // The end boxes, inside the track's two frames.
  RECT leftEnd() const;
  RECT rightEnd() const;

  // Knob centre of 0; the centre of 1 lies travel() further on.
  int start() const;
  // 0 or less when the track leaves no room between its end boxes: the knob cannot move.
  int travel() const;
  bool movable() const { return travel() > 0; }

  // Knob centre of a value between 0 and 1, truncated. Values outside keep the knob at the
  // nearer end; NaN at 0.
  int pointOf(double normalized) const;
  // The same without truncation: where the knob of a value stands, to a fraction of a pixel.
  float centreOf(double normalized) const;
  RECT knobRect(double normalized) const;
  // Strictly inside the knob's rectangle: a press on its left or top edge misses.
  bool onKnob(double normalized, int x, int y) const;
  // The fill from the start up to the knob's centre.
  RECT fillRect(double normalized) const;
  // The value under `x` (pixels from the gadget's left), held to the travel: 0 at the start
  // and before it, 1 at the end and past it; 0 when the knob cannot move.
  float valueAt(float x) const;
};

// Where a dragged knob goes: under the pointer, or, while Shift is held, at a tenth of the
// pointer's moves, so a value can be set finer than one pixel allows. Shift pressed or let
// go mid-drag goes on from where the knob stands, not from the pointer.
class AgeKnobDrag {
 public:
  // At the press that grabbed the knob; `pointer` in the drag's coordinates.
  void begin(float pointer);
  // The position for a move to `pointer`; `knob` is where the knob stands now.
  float follow(float pointer, bool fine, float knob);
  // Shift, as the input being handled left it.
  static bool fineWanted();

  static constexpr float kFineScale = 0.1f;

 private:
  float pointer_ = 0;
  float position_ = 0;
  bool fine_ = false;
};

// How far an arrow key moves a value of `step`: ten steps with Shift, a tenth with Ctrl
// where the value takes fractions (whole numbers stay at one).
float ageArrowStep(float step, bool fractions);
