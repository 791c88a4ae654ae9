// The size of "W" in the default GUI font, measured as the tree view measures it: rows and
// gadgets are laid out in these units.
#pragma once

#include <windows.h>

inline SIZE glyph() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}
