#include "demo/placement.h"

#include <algorithm>

namespace demo {

namespace {

constexpr int kServerLeft = 690;
constexpr int kServerTop = 312;
constexpr int kServerRight = 1260;
constexpr int kServerBottom = 518;
// Node lists and views open 532 pixels below the work area's top, up to the server's right.
constexpr int kEditorTop = 532;

Box between(int left, int top, int right, int bottom) {
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// The client area of the wanted shape scaled down to fit `room` with its frame.
Box fitted(const Box& room, const Box& wanted, int frame, int caption) {
  int roomW = room.w - 2 * frame;
  int roomH = room.h - 2 * frame - caption;
  if (roomW <= 0 || roomH <= 0 || wanted.w <= 0 || wanted.h <= 0) return {room.x, room.y, 0, 0};
  double scale = std::min({1.0, static_cast<double>(roomW) / wanted.w, static_cast<double>(roomH) / wanted.h});
  return {room.x + frame, room.y + frame + caption, static_cast<int>(wanted.w * scale),
          static_cast<int>(wanted.h * scale)};
}

}  // namespace

Box serverWindow() { return between(kServerLeft, kServerTop, kServerRight, kServerBottom); }

Box editorBand(const Box& area) { return between(area.x, area.y + kEditorTop, kServerRight, area.y + area.h); }

bool overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Box placeGameWindow(const Box& area, const Box& wanted, int frame, int caption) {
  const int right = area.x + area.w;
  const int bottom = area.y + area.h;
  const int editorTop = std::min(bottom, area.y + kEditorTop);
  // Left of the server above the editors, above the server, right of both.
  const Box rooms[] = {
      between(area.x, area.y, std::min(right, kServerLeft), editorTop),
      between(area.x, area.y, right, std::min(bottom, kServerTop)),
      between(std::max(area.x, kServerRight), area.y, right, bottom),
  };
  Box best{area.x, area.y, 0, 0};
  for (const Box& room : rooms) {
    Box candidate = fitted(room, wanted, frame, caption);
    if (candidate.w * candidate.h > best.w * best.h) best = candidate;
  }
  return best;
}

}  // namespace demo
