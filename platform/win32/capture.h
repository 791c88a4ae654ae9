// The pixels of a window as Windows shows them, read back from its device context.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kitwin32 {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rows;  // 0x00RRGGBB, top row first
};

// The whole window (frame included) of `window`; empty when it has no pixels to give.
Pixels captureWindow(HWND window);
// A PNG of the pixels (RGB, uncompressed deflate blocks). False when writing failed.
bool writePng(const Pixels& pixels, const char* path);

}  // namespace kitwin32
