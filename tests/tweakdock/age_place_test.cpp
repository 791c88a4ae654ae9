// Where the editor's windows open on screens of several sizes: inside the work area, moved
// first and shortened only where the screen is too small.
#include <gtest/gtest.h>

#include <string>

#include "tweakdock/age/frames/ageplace.h"

namespace {

std::string text(const RectArea& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(AgePlace, AWindowIsMovedIntoTheWorkAreaAndShortenedOnlyWhenLarger) {
  struct Row {
    const char* what;
    RectArea wanted;
    RECT area;
    RectArea fitted;
  };
  const RECT small{0, 0, 1366, 736};
  const RECT large{0, 0, 1600, 1168};
  const Row rows[] = {
      {"inside stays", RectArea(460, 532, 1260, 1136), large, RectArea(460, 532, 1260, 1136)},
      {"past the foot moves up", RectArea(100, 700, 300, 900), small, RectArea(100, 536, 300, 736)},
      {"past the right moves left", RectArea(1300, 10, 1500, 110), small, RectArea(1166, 10, 1366, 110)},
      {"above and left moves in", RectArea(-40, -20, 60, 80), small, RectArea(0, 0, 100, 100)},
      {"taller is shortened", RectArea(10, 100, 110, 1000), small, RectArea(10, 0, 110, 736)},
      {"wider is narrowed", RectArea(-10, 0, 2000, 50), small, RectArea(0, 0, 1366, 50)},
      {"an offset work area", RectArea(0, 0, 100, 100), RECT{200, 30, 800, 600}, RectArea(200, 30, 300, 130)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(text(ageFitInto(r.wanted, r.area)), text(r.fitted));
  }
}

TEST(AgePlace, ASecondInstanceKeepsItsOffsetAndStaysInside) {
  const RECT area{0, 0, 1280, 992};
  const RectArea first(460, 532, 1260, 960);
  struct Row {
    int shift;
    RectArea placed;
  };
  const Row rows[] = {
      {0, first},
      {32, RectArea(492, 564, 1280, 992)},   // cut at the right and the foot, still 32 apart
      {640, RectArea(480, 564, 1280, 992)},  // far past: moved back whole
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shift);
    EXPECT_EQ(text(ageOffsetInside(first, r.shift, area)), text(r.placed));
  }
}

TEST(AgePlace, TheLowerPlaceMovesUpOnAShortScreen) {
  struct Row {
    RECT area;
    int top;
  };
  const Row rows[] = {
      {RECT{0, 0, 1600, 1168}, kPlaceTop},                         // room below: the usual place
      {RECT{0, 0, 1366, 736}, 736 - kPlaceMargin - kLeastHeight},  // moved up to keep its height
      {RECT{0, 40, 1280, 1024}, 40 + kPlaceTop},                   // a bar at the top
      {RECT{0, 0, 800, 300}, 0},                                   // never above the area
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.area.bottom);
    EXPECT_EQ(ageLowerTop(r.area, r.area.top + kPlaceTop, kPlaceMargin, kLeastHeight), r.top);
  }
}

}  // namespace
