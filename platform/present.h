// Shows top-level windows on a real display. The layer calls it; it calls back into the
// layer's input entry points (input.h) for what the display reports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kitwin {

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual int connectionFd() = 0;
  virtual SIZE screenSize() = 0;
  // The part of the screen left to windows, as the desktop says (panels and task bars left
  // out); false when it says nothing.
  virtual bool workArea(RECT&) { return false; }
  virtual void create(HWND window, const RECT& screenRect, const char* title) = 0;
  virtual void destroy(HWND window) = 0;
  virtual void setTitle(HWND window, const char* title) = 0;
  virtual void show(HWND window, bool shown) = 0;
  virtual void place(HWND window, const RECT& screenRect) = 0;
  virtual void present(HWND window, const uint32_t* pixels, int width, int height, const RECT& dirty) = 0;
  // Reads what the display sent and hands it to the layer.
  virtual void dispatchEvents() = 0;

  // The display's clipboard (the CLIPBOARD selection on X), text in Latin-1. `own` makes
  // this program its owner with the text; `text` asks whoever owns it, waiting a bounded
  // time, and says false when nobody answers with text.
  virtual void ownClipboard(const std::string& latin1) = 0;
  virtual bool ownsClipboard() = 0;
  virtual bool clipboardText(std::string& latin1) = 0;
  // Someone, this program or another, owns the clipboard.
  virtual bool clipboardTaken() = 0;
};

// A presenter on the X display named by DISPLAY, or null when there is none.
Presenter* openX11Presenter();

}  // namespace kitwin
