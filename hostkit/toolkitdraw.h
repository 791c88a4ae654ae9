// Drawing helpers the toolkit's own controls share (not for plug-ins).
#pragma once

#include <windows.h>

namespace toolkitdraw {

inline void fill(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT area{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// From (x0, y0) up to, not including, (x1, y1).
inline void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ previous = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, previous);
  DeleteObject(pen);
}

// A one-pixel outline just inside the rectangle: left and top edges in one colour, right and
// bottom in the other. Shadow first looks sunken, highlight first raised.
inline void bevel(HDC dc, int left, int top, int right, int bottom, COLORREF topLeft, COLORREF bottomRight) {
  line(dc, left, bottom - 1, left, top, topLeft);
  line(dc, left, top, right - 1, top, topLeft);
  line(dc, right - 1, top, right - 1, bottom - 1, bottomRight);
  line(dc, right - 1, bottom - 1, left, bottom - 1, bottomRight);
}

inline void sunken(HDC dc, int left, int top, int right, int bottom) {
  bevel(dc, left, top, right, bottom, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

inline void raised(HDC dc, int left, int top, int right, int bottom) {
  bevel(dc, left, top, right, bottom, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

}  // namespace toolkitdraw
