/*
 * Draws the gadgets' shared parts with GDI and works out their positions and widths. Drawing goes
 * to the device context passed in, at coordinates that already include the gadget's place, using
 * the pens, brushes and icon shared by the program. Label widths do not measure the name itself
 * but count its characters at the width of one measured glyph, so they need no device context.
 * Sizes are limited before they enter int sums.
 */
#include "tweakdock/age/ui/agedraw.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "frame/unit.h"
#include "tweakdock/age/ui/agegadget.h"
#include "tweakdock/age/ui/ageslider.h"
#include "tweakdock/server/sharedresources.h"
#include "tweakdock/server/treeviewgadget.h"

KIT_UNIT("ageGadget", nullptr, 0);

RectArea ageScreenRect(const AgeGadget* gadget, const RectArea& box, int growLeft, int growTop, int growRight,
                       int growBottom) {
  // Stays all zero when the gadget has no tree window, so the box is then only grown. With the
  // window at left 100, a box from 20 to 80 grown by 4 on both sides runs from 116 to 184.
  RECT window{};
  if (HWND tree = ageTreeWindow(gadget)) GetWindowRect(tree, &window);
  return RectArea(window.left + box.left - growLeft, window.top + box.top - growTop,
                  window.left + box.right + growRight, window.top + box.bottom + growBottom);
}

int ageTextWidth(HDC dc, const char* text) { return ageTextSize(dc, text).cx; }

SIZE ageTextSize(HDC dc, const char* text) {
  // Remains 0 by 0 if the measurement fails.
  SIZE size{0, 0};
  size_t length = std::strlen(text);
  GetTextExtentPoint32A(dc, text, length > INT_MAX ? INT_MAX : static_cast<int>(length), &size);
  return size;
}

void ageText(HDC dc, int x, int y, const char* text) {
  size_t length = std::strlen(text);
  TextOutA(dc, x, y, text, length > INT_MAX ? INT_MAX : static_cast<int>(length));
}

// Cuts to the overlap of `box` and the current clip, so text never spills outside the area being
// painted. GetClipBox answers in logical units and regions are in device units, so the context
// must map them one to one.
void ageTextClipped(HDC dc, int x, int y, const char* text, const RECT& box) {
  RECT painted{};
  if (GetClipBox(dc, &painted) == NULLREGION) return;
  RECT shown{};
  if (!IntersectRect(&shown, &painted, &box)) return;
  HRGN cut = CreateRectRgn(shown.left, shown.top, shown.right, shown.bottom);
  SelectClipRgn(dc, cut);
  ageText(dc, x, y, text);
  // The painter's clip is one rectangle (the update area), so its box restores it.
  HRGN kept = CreateRectRgn(painted.left, painted.top, painted.right, painted.bottom);
  SelectClipRgn(dc, kept);
  // SelectClipRgn uses a copy of the region, so both handles can be deleted while the clip stays
  // in force.
  DeleteObject(cut);
  DeleteObject(kept);
}

void ageFill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  RECT area{left, top, right, bottom};
  FillRect(dc, &area, brush);
}

void ageIcon(HDC dc, int x, int y, HICON icon) { DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL); }

namespace {

void frameAt(HDC dc, int x, int y, const RECT& r, HPEN first, HPEN second) {
  // Turns edges relative to the gadget into the position and size that drawFrame takes.
  drawFrame(dc, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top, first, second);
}

}  // namespace

// The order matters: the fill goes over the finished track, and the knob is drawn last so that it
// covers the end of the fill.
void ageDrawSlider(HDC dc, int x, int y, const AgeSlider& slider, double normalized) {
  RECT track = slider.track();
  frameAt(dc, x, y, track, penBlack, penBlack);
  frameAt(dc, x, y, RECT{track.left + 1, track.top + 1, track.right - 1, track.bottom - 1}, penHighlight, penShadow);
  frameAt(dc, x, y, slider.leftEnd(), penHighlight, penShadow);
  frameAt(dc, x, y, slider.rightEnd(), penHighlight, penShadow);
  RECT fill = slider.fillRect(normalized);
  ageFill(dc, x + fill.left, y + fill.top, x + fill.right, y + fill.bottom, brushGreen);
  RECT knob = slider.knobRect(normalized);
  ageIcon(dc, x + knob.left, y + knob.top, iconKnob);
}

void ageDrawFound(HDC dc, int x, int y, int width, int height) {
  // Created once and reused by every later call, so painting does not make a new brush each time.
  static HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  // Two one-pixel frames, the second a pixel further in, make an edge two pixels thick.
  for (int inset = 0; inset < 2; ++inset) {
    RECT edge{x + inset, y + inset, x + width - inset, y + height - inset};
    FrameRect(dc, &edge, yellow);
  }
}

void ageDrawDisabled(HDC dc, int x, int y, int width, int height) {
  // Every other row in the grey of the panels: the gadget shows through, dimmed.
  static HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  // A gadget 24 pixels high gets 12 grey lines, at rows 0, 2 and so on up to 22.
  for (int row = y; row < y + height; row += 2) {
    RECT line{x, row, x + width, row + 1};
    FillRect(dc, &line, grey);
  }
}

void ageGroupCaption(HDC dc, int x, int y, const char* name) {
  SIZE size = ageTextSize(dc, name);
  // The text starts at x + 16, so the patch leaves 4 pixels free on either side of it.
  ageFill(dc, x + 12, y - 2, x + 20 + size.cx, y + size.cy, brushGrey);
  ageText(dc, x + 16, y - 1, name);
}

void ageDrawTextBox(HDC dc, int x, int y, const AgeGadget* gadget, int labelWidth, const char* text, HBRUSH fill) {
  char shown[256];
  // Longer text is cut to 255 characters and the terminating zero.
  std::snprintf(shown, sizeof shown, "%s", text);
  int width = gadget->width;
  int height = gadget->height;
  drawFrame(dc, x, y, width, height, penShadow, penShadow);
  // Aligned to the right: the name ends 6 pixels before labelWidth, whatever its length.
  ageText(dc, x + labelWidth - ageTextWidth(dc, gadget->Name()) - 6, y + 6, gadget->Name());
  ageFill(dc, x + labelWidth + 4, y + 4, x + width - 3, y + height - 3, fill);
  drawFrame(dc, x + labelWidth + 3, y + 3, width - labelWidth - 6, height - 6, penBlack, penHighlight);
  ageTextClipped(dc, x + labelWidth + 6, y + 6, shown, RECT{x + labelWidth + 4, y + 4, x + width - 3, y + height - 3});
}

RectArea ageTextBoxArea(const AgeGadget* gadget, int labelWidth) {
  RectArea panel = agePanelRect(gadget);
  int left = panel.left + gadget->x;
  int top = panel.top + gadget->y;
  // With the panel at 0, a gadget at x 10 and 300 wide, and a label of 80, the area runs from 98
  // to 310.
  return RectArea(left + labelWidth + 8, top + 9, left + gadget->width, top + gadget->height - 5);
}

int ageLabelWidth(const char* name, int minimum) {
  size_t length = std::strlen(name);
  if (length == 0) return 0;
  // The length is capped before the cast so that it fits an int. With a glyph 10 wide, a name of 5
  // characters gives 50, and a minimum of 80 then wins.
  int run = ageGlyphRun(static_cast<int>(length > (1u << 20) ? (1u << 20) : length));
  return run > minimum ? run : minimum;
}

int ageDescribedWidth(int width, const char* name) {
  const int kWidest = 32767;
  if (width >= 0 && width <= kWidest) return width;
  // A width of -5 becomes 0 and one of 40000 becomes 32767.
  int kept = width < 0 ? 0 : kWidest;
  unitPrint("width %d of %s is out of range; %d is used\n", width, name, kept);
  return kept;
}

int ageLineHeight() { return glyphSize.cy; }
int ageGlyphWidth() { return glyphSize.cx; }

int ageGlyphRun(int count) {
  // Far wider than any screen, and far from overflowing.
  const long long kWidest = 1 << 20;
  // Multiplied in 64 bits, so the product is exact before it is limited: 12 pixels times 1,048,576
  // characters is 12,582,912 and comes back as 1,048,576. A negative count gives 0.
  long long run = static_cast<long long>(glyphSize.cx) * count;
  return static_cast<int>(run < 0 ? 0 : run > kWidest ? kWidest : run);
}
