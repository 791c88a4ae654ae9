// Where the editor's windows open: always inside the screen's work area, whatever its size.
#pragma once

#include <windows.h>

#include "hostkit/window.h"

// The node list and views open in the lower part of the work area, from kPlaceTop below
// its top to kPlaceMargin above its foot, and move up on a screen where that would leave
// them shorter than kLeastHeight.
const int kPlaceTop = 532;
const int kPlaceMargin = 32;
const int kLeastHeight = 400;

// The work area of the screen (the screen less the task bar and docks).
RECT ageWorkArea();
// The frame of a top-level window on the screen, as the user left it.
RectArea placeOnScreen(HWND window);
// `wanted` moved, then shortened or narrowed only where it is larger than `area`, so that
// all of it lies inside `area`.
RectArea ageFitInto(const RectArea& wanted, const RECT& area);
// `place` moved `shift` pixels right and down, as a second instance of a game's window
// opens; its right and bottom are cut to `area` first, so that the offset stays, unless
// that would leave less than half of it.
RectArea ageOffsetInside(const RectArea& place, int shift, const RECT& area);
// The top of a window that takes the lower part of `area` from `preferredTop` down to
// `bottomMargin` above its foot: moved up, never above the area, for the window to keep at
// least `leastHeight` pixels on a short screen.
int ageLowerTop(const RECT& area, int preferredTop, int bottomMargin, int leastHeight);
