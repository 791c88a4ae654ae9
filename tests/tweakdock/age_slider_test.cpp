// The slider geometry the numeric editor and the colour gadget draw and hit-test with:
// where the knob of a value lies, which presses take it, and the value under a point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tweakdock/age/ui/ageslider.h"

namespace {

// The numeric editor's slider of a 300-pixel gadget with a 100-pixel label; the colour's
// slider of row 0.
constexpr AgeSlider kEditor{100, 4, 140, 20};
// The four numbers are left, top, width and height. The travel starts 13 pixels from the left and
// is 25 shorter than the width: 150 + 13 = 163 and 250 - 25 = 225 here, 113 and 115 for the
// editor.
constexpr AgeSlider kColour{150, 14, 250, 17};

// Left, top, right, bottom, comparable and printable.
using Edges = std::array<int, 4>;
// RECT has no comparison operator, and as an array a failed check prints all four edges.
Edges edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The 25 pixels lost to travel are 2 of margin, a box of 10 and 1 of gap on the left, then a box
// of 10 and 2 of margin on the right. The knob's centre thus runs from 113 to 228, the left edge
// of the right box.
TEST(AgeSlider, TrackAndEndBoxesLeaveTheTravelBetweenThem) {
  EXPECT_EQ(edges(kEditor.track()), (Edges{100, 4, 240, 24}));
  EXPECT_EQ(edges(kEditor.leftEnd()), (Edges{102, 6, 112, 22}));
  EXPECT_EQ(edges(kEditor.rightEnd()), (Edges{228, 6, 238, 22}));
  EXPECT_EQ(kEditor.start(), 113);
  EXPECT_EQ(kEditor.travel(), 115);
  EXPECT_EQ(kColour.start(), 163);
  EXPECT_EQ(kColour.travel(), 225);
  EXPECT_TRUE(kEditor.movable());
  // A track no wider than its end boxes and one pixel: no travel.
  EXPECT_FALSE((AgeSlider{100, 4, 25, 20}).movable());
  // Width 26 leaves a travel of one pixel, the least that counts as movable.
  EXPECT_TRUE((AgeSlider{100, 4, 26, 20}).movable());
}

// The centre is an x in the gadget's own coordinates, not an offset from the slider's start.
struct KnobCase {
  const char* why;
  AgeSlider slider;
  double normalized;
  int centre;
};

// The centre is the start plus travel times value, truncated: 0.5 * 115 = 57.5 gives 57, and 128 /
// 255 * 225 = 112.9 gives 112. A width of 20 makes the travel -5, and -2.5 truncates toward zero
// to -2, not down to -3.
const KnobCase kKnobs[] = {
    {"0 at the start", kEditor, 0.0, 113},
    {"1 at the end", kEditor, 1.0, 228},
    {"one half, truncated", kEditor, 0.5, 113 + 57},
    {"just below one pixel stays on the start", kEditor, 0.99 / 115, 113},
    {"above 1 held at the end", kEditor, 1.5, 228},
    {"below 0 held at the start", kEditor, -0.25, 113},
    {"NaN at the start", kEditor, std::nan(""), 113},
    {"infinity at the end", kEditor, INFINITY, 228},
    {"colour 128 of 255", kColour, 128 / 255.0, 163 + 112},
    {"colour 255 of 255", kColour, 255 / 255.0, 163 + 225},
    {"no travel: the knob goes back from the start", AgeSlider{100, 4, 20, 20}, 0.5, 113 - 2},
};

TEST(AgeSlider, KnobOfAValue) {
  for (const KnobCase& c : kKnobs) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.slider.pointOf(c.normalized), c.centre);
    int top = c.slider.top + 4;
    // The knob is 16 by 16 pixels, centred on the point and 4 below the slider's top; the fill
    // ends at that same centre.
    EXPECT_EQ(edges(c.slider.knobRect(c.normalized)), (Edges{c.centre - 8, top, c.centre + 8, top + 16}));
    EXPECT_EQ(edges(c.slider.fillRect(c.normalized)),
              (Edges{c.slider.start(), c.slider.top + 2, c.centre, c.slider.top + c.slider.height - 1}));
  }
}

struct PressCase {
  const char* why;
  int dx;  // from the knob's centre
  int dy;  // from the knob's top
  bool hits;
};

// The offsets -7 to 7 across and 1 to 15 down hit. The left and top edges of the rectangle miss as
// well as the right and bottom ones, so 15 by 15 of its 16 by 16 pixels take a press.
const PressCase kPresses[] = {
    {"centre", 0, 8, true},           {"left edge misses", -8, 8, false}, {"first column inside", -7, 8, true},
    {"last column", 7, 8, true},      {"right of the knob", 8, 8, false}, {"top edge misses", 0, 0, false},
    {"first row inside", 0, 1, true}, {"last row", 0, 15, true},          {"below the knob", 0, 16, false},
};

TEST(AgeSlider, PressesOnTheKnob) {
  for (double normalized : {0.0, 0.5, 1.0}) {
    int centre = kEditor.pointOf(normalized);
    int top = kEditor.knobRect(normalized).top;
    for (const PressCase& c : kPresses) {
      SCOPED_TRACE(::testing::Message() << c.why << " at " << normalized);
      EXPECT_EQ(kEditor.onKnob(normalized, centre + c.dx, top + c.dy), c.hits);
    }
  }
  // The height 12 lies within the knob's rows, 8 to 24, so only the horizontal place can make this
  // press miss.
  EXPECT_FALSE(kEditor.onKnob(0.0, kEditor.pointOf(1.0), 12)) << "the knob of 1 is not where 0 stands";
}

struct PointCase {
  const char* why;
  float x;
  float normalized;
};

// Inside the track the value is (x - 113) / 115, so 23 pixels in gives 0.2. Outside it the value
// is held to 0 or 1. The check is for exact equality, so the expected numbers are written as float
// divisions.
const PointCase kPoints[] = {
    {"the start", 113, 0.0f},
    {"the end", 228, 1.0f},
    {"one pixel in", 114, 1.0f / 115},
    {"one pixel before the end", 227, 114.0f / 115},
    {"a fifth of the way", 113 + 23, 0.2f},
    {"before the start", 112, 0.0f},
    {"on the label", 0, 0.0f},
    {"left of the gadget", -500, 0.0f},
    {"past the end", 229, 1.0f},
    {"far past the gadget", 1e9f, 1.0f},
    {"NaN", NAN, 0.0f},
};

TEST(AgeSlider, ValueAtAPoint) {
  for (const PointCase& c : kPoints) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(kEditor.valueAt(c.x), c.normalized);
  }
  // With a travel of -5 a division would still give numbers, but wrong ones; a slider that cannot
  // move answers 0 at every point.
  AgeSlider stuck{100, 4, 20, 20};
  for (float x : {0.0f, 110.0f, 113.0f, 200.0f}) EXPECT_EQ(stuck.valueAt(x), 0.0f) << "no travel, at " << x;
}

// A walk of one drag: each move with Shift held or not, and where the knob then stands.
TEST(AgeKnobDrag, FollowsThePointerOrATenthOfItAndGoesOnFromTheKnob) {
  struct Move {
    float pointer;
    bool fine;
    float knob;  // where the knob stood before the move
    float expected;
    const char* why;
  } moves[] = {
      {130, false, 125, 130, "plain: under the pointer, wherever the knob was"},
      {131, false, 130, 131, "one pixel, one pixel"},
      {131, true, 131.5f, 131.5f, "Shift starts at the knob"},
      {141, true, 131.5f, 132.5f, "ten pixels with Shift: one"},
      {136, true, 132.5f, 132.0f, "back five: half of one"},
      {146, false, 131.8f, 141.8f, "Shift let go: on from the knob, at full speed"},
      {500, false, 228, 495.8f, "beyond the track: the position runs on, the slider holds the value"},
  };
  // One object follows the whole walk, so each row depends on those before it. A change of Shift
  // starts afresh from the knob passed in and the pointer's last place: from 131.8 with the
  // pointer at 136, a move to 146 gives 141.8. With Shift unchanged, the last row goes on from
  // there, 141.8 + 354 = 495.8, and pays no heed to the knob at 228.
  AgeKnobDrag drag;
  drag.begin(125);
  for (const Move& m : moves) {
    SCOPED_TRACE(m.why);
    EXPECT_FLOAT_EQ(drag.follow(m.pointer, m.fine, m.knob), m.expected);
  }
}

TEST(AgeKnobDrag, WithoutShiftThePositionIsThePointerExactly) {
  AgeKnobDrag drag;
  drag.begin(113);
  // Floats hold every whole number up to 16777216, so each of these positions is exact and may be
  // compared with EXPECT_EQ. The knob passed in is 0 throughout and must not matter.
  for (int pointer : {113, 200, 7, -30000, 16777000, 113})
    EXPECT_EQ(drag.follow(static_cast<float>(pointer), false, 0), static_cast<float>(pointer));
}

// centreOf gives 170.5 where pointOf gives 170. Both hold values to the track and put NaN at the
// start, so a drag can begin from the unrounded place without leaving the slider.
TEST(AgeSlider, CentreOfAValueIsTheKnobBeforeTruncation) {
  EXPECT_FLOAT_EQ(kEditor.centreOf(0.5), 113 + 57.5f);
  EXPECT_EQ(kEditor.pointOf(0.5), 113 + 57);
  EXPECT_FLOAT_EQ(kEditor.centreOf(2.0), 113 + 115.0f);
  EXPECT_FLOAT_EQ(kEditor.centreOf(std::nan("")), 113.0f);
}

}  // namespace
