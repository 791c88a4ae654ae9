// Helpers the toolkit tests share: a window that records what reaches it, and pumping.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostkit/loop.h"
#include "hostkit/window.h"

// The toolkit tests run in memory even where a display is available.
inline const bool kToolkitTestsHeadless = (kitloop::forceHeadless(), true);

inline std::ostream& operator<<(std::ostream& out, const RectArea& r) {
  return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

// Runs the message loop until `done` holds or `timeoutMs` passed; true when it held.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (kitloop::dispatchPending() == 0) kitloop::waitForMessages(10);
  }
  return true;
}

// Dispatches until the queue is dry, for a second at most.
inline void pumpIdle() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (kitloop::dispatchPending() > 0 && std::chrono::steady_clock::now() < deadline) {
  }
}

// A toolkit window that notes the messages it gets (by name, for readable failures).
class RecordingWindow : public UIWindow {
 public:
  RecordingWindow(UIWindow* parent, int layout_, DWORD style_) : UIWindow(parent, layout_, style_, 0, false) {}

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    note(message, wParam, lParam);
    if (message == WM_KEYDOWN && handledKey != 0 && wParam == static_cast<WPARAM>(handledKey)) return 0;
    return UIWindow::processMessage(window, message, wParam, lParam);
  }

  void note(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CLOSE: log->push_back(std::string(Name()) + " close"); break;
      case WM_DESTROY: log->push_back(std::string(Name()) + " destroy"); break;
      case WM_KEYDOWN: log->push_back(std::string(Name()) + " key " + std::to_string(wParam)); break;
      case WM_USER:
        userText = reinterpret_cast<const char*>(lParam);
        ++userCount;
        break;
      case WM_COMMAND:
        if (HIWORD(wParam) == CBN_EDITCHANGE) ++editChanges;
        if (HIWORD(wParam) == CBN_SELENDOK) ++rowsChosen;
        break;
      default: break;
    }
  }

  std::vector<std::string> ownLog;
  std::vector<std::string>* log = &ownLog;
  int handledKey = 0;
  std::string userText;
  int userCount = 0;
  int editChanges = 0;
  int rowsChosen = 0;
};

// Where `child` sits in its parent's client area, from the native windows.
inline RectArea placeInParent(HWND child, HWND parent) {
  RECT outer{};
  GetWindowRect(child, &outer);
  POINT origin{0, 0};
  ClientToScreen(parent, &origin);
  return RectArea(outer.left - origin.x, outer.top - origin.y, outer.right - origin.x, outer.bottom - origin.y);
}
