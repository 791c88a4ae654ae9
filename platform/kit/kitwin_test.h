// Test support: device input, pumping the loop and reading pixels. On Windows input goes
// through SendInput, so Windows itself finds the target window, activates, focuses and
// captures; pixels are the window's own (PrintWindow).
#pragma once

#include "kitwin.h"  // KitSetHeadless, KitSaveWindowPng
#include <windows.h>

extern "C" {

enum KitButton { KIT_LEFT = 0, KIT_RIGHT = 1, KIT_MIDDLE = 2 };

// Mouse input at a point of a window's client area (window null: screen coordinates).
void KitTestMouseDown(HWND window, int x, int y, int button);
void KitTestMouseUp(HWND window, int x, int y, int button);
void KitTestMouseMove(HWND window, int x, int y);
// A wheel turn at a client point; 120 a notch, positive away from the user.
void KitTestWheel(HWND window, int x, int y, int delta);
// Press and release at the same point.
void KitTestClick(HWND window, int x, int y);
// Mouse input at a point of a window's whole rectangle, frame included (title bar, scroll bars).
void KitTestFrameMouse(HWND window, int x, int y, int down, int up);
// A key press (with the character it types, 0 for none) and its release.
void KitTestKey(UINT vk, char ch);
void KitTestKeyDown(UINT vk, char ch);
void KitTestKeyUp(UINT vk);
// Types each character of `text` as a key press.
void KitTestType(const char* text);

// Dispatches until nothing is left to do; returns the number of messages dispatched.
int KitTestPump(void);
// Keeps waiting and dispatching for up to `ms` milliseconds, or until `done()` holds.
int KitTestPumpFor(int ms, int (*done)(void*), void* context);

// A pixel of a window's client area as it stands on its surface; CLR_INVALID outside.
COLORREF KitTestClientPixel(HWND window, int x, int y);
// A pixel of a top-level window's whole rectangle.
COLORREF KitTestWindowPixel(HWND window, int x, int y);

// Called once a pop-up menu is shown (TrackPopupMenu), with the menu and its window; it
// may inspect the menu and inject input, which the menu's loop then takes. While a hook is
// set, as whenever there is no display, a menu still up once the input runs out is
// dismissed. Null removes the hook. (On Windows the hook runs when the menu's loop first
// goes idle, and the dismissal is EndMenu once no input waits.)
typedef void (*MenuHook)(HMENU menu, HWND menuWindow, void* context);
void KitTestSetMenuHook(MenuHook hook, void* context);

// Destroys every window and timer, drops every socket selection and clears focus,
// capture and activation, so a test starts clean (on Windows: every window of this thread,
// the capture and the held connections).
void KitTestReset(void);
}
