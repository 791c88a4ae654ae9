/*
 * Computes window rectangles against the screen's work area: each axis is fitted by itself, its
 * length cut first and its start then slid inside.
 */
#include "tweakdock/age/frames/ageplace.h"

#include <algorithm>

RECT ageWorkArea() {
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

RectArea placeOnScreen(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return RectArea(r.left, r.top, r.right, r.bottom);
}

namespace {

// One axis: [from, to) moved inside [low, high), cut to its length when longer.
void fitSpan(int& from, int& to, int low, int high) {
  // The length comes first because the highest start depends on it: 900 to 1200 in 0 to 1000 keeps
  // 300 and becomes 700 to 1000.
  int length = std::max(0, std::min(to - from, high - low));
  from = std::clamp(from, low, std::max(low, high - length));
  to = from + length;
}

}  // namespace

RectArea ageFitInto(const RectArea& wanted, const RECT& area) {
  RectArea fitted = wanted;
  fitSpan(fitted.left, fitted.right, static_cast<int>(area.left), static_cast<int>(area.right));
  fitSpan(fitted.top, fitted.bottom, static_cast<int>(area.top), static_cast<int>(area.bottom));
  return fitted;
}

RectArea ageOffsetInside(const RectArea& place, int shift, const RECT& area) {
  RectArea moved(place.left + shift, place.top + shift, place.right + shift, place.bottom + shift);
  RectArea cut(moved.left, moved.top, std::min(moved.right, static_cast<int>(area.right)),
               std::min(moved.bottom, static_cast<int>(area.bottom)));
  // Cut to less than half its size, it is moved back whole instead.
  bool kept = 2 * cut.width() >= place.width() && 2 * cut.height() >= place.height();
  // With the area's right at 1000, 600 to 1000 shifted by 250 would keep 150 of 400, so the whole
  // width slides back to 600.
  return ageFitInto(kept ? cut : moved, area);
}

int ageLowerTop(const RECT& area, int preferredTop, int bottomMargin, int leastHeight) {
  int top = std::min(preferredTop, static_cast<int>(area.bottom) - bottomMargin - leastHeight);
  // The area's top wins: a height of 300, margin 32 and least height 400 give -132, hence 0.
  return std::max(top, static_cast<int>(area.top));
}
