// What a presenter reports to the layer, in screen coordinates.
#pragma once

#include <windows.h>

namespace kitwin {

enum class MouseAction { Down, Up, Move };

void deviceMouse(MouseAction action, int button, POINT screen);
void deviceWheel(POINT screen, int delta);
void deviceKey(bool down, UINT vk, unsigned char ch);
void deviceClose(HWND window);
void deviceExposed(HWND window);
void deviceFocus(HWND window, bool gained);
void deviceResized(HWND window, int width, int height);

}  // namespace kitwin
