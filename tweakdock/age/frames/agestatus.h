// The status line at the foot of a view: the last thing the editor told its user there,
// kept for a few seconds.
#pragma once

#include <windows.h>

#include <string>

#include "frame/unit.h"
#include "hostkit/window.h"

// How long a line stays before the status line is cleared.
const UINT kStatusKeepMs = 5000;

class AgeStatusLine : public UIWindow {
 public:
  // Docks along the foot of `view`, one line of the GUI font high; make it before the
  // view's other children so that they fill what it leaves.
  explicit AgeStatusLine(UIWindow* view);
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // Shows `line` and starts the time it stays anew.
  void show(const std::string& line);
  const std::string& text() const { return text_; }

 private:
  void paint();
  std::string text_;
};

// How the editor tells its user something: the console line of `unit`, as always, and the
// same words on the status line of the view that holds `window` (any of its windows), when
// it has one.
KIT_PRINTF_FORMAT(3, 4) void ageTell(HWND window, const UnitInfo& unit, const char* format, ...);
// The status line of the view that holds `window`, or null.
AgeStatusLine* ageStatusLineOf(HWND window);
