// A small application plug-in for the host program's tests: one top-level window with a red
// pane docked at the left and a blue pane filling the rest. It says "updating" at its first
// update. TOOLAPP_CLOSE_AFTER=N closes the window after N updates; otherwise it stays until
// closed. TOOLAPP_NO_WINDOW=1 makes none, as where the system refuses one. TOOLAPP_REPORT=1 prints the
// number of updates and the milliseconds between the first and the last, for the benchmark.
#include <cstdlib>

#include "frame/objectlist.h"
#include "frame/unit.h"
#include "hostkit/hostkit.h"

KIT_UNIT("toolApp", nullptr, 0);

namespace {

class SolidPane : public UIWindow {
 public:
  SolidPane(UIWindow* parent, int layout_, COLORREF colour_)
      : UIWindow(parent, layout_, WS_CHILD | WS_VISIBLE, 0, false), colour(colour_) {}

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      RECT all{0, 0, clientWidth, clientHeight};
      HDC dc = GetDC(window);
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(dc, &all, brush);
      DeleteObject(brush);
      ReleaseDC(window, dc);
      ValidateRect(window, nullptr);
      return 0;
    }
    return UIWindow::processMessage(window, message, wParam, lParam);
  }

  COLORREF colour;
};

class ToolWindow : public AppWindow {
 public:
  ToolWindow() : AppWindow(nullptr, 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_APPWINDOW, false) {}
  int updates = 0;
  DWORD firstUpdate = 0;
  DWORD lastUpdate = 0;

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DESTROY) {
      unitPrint("closed after %s updates\n", updates > 0 ? "some" : "no");
      if (std::getenv("TOOLAPP_REPORT"))
        unitPrint("updates %d in %u ms\n", updates, static_cast<unsigned>(lastUpdate - firstUpdate));
    }
    return AppWindow::processMessage(window, message, wParam, lParam);
  }
};

class ToolApp : public BaseApp {
 public:
  ToolApp() {
    window = new ToolWindow;
    if (std::getenv("TOOLAPP_NO_WINDOW")) return;
    window->setFrame(RectArea(100, 100, 420, 340));
    window->createWindow("DUIGenWin", "ToolApp", nullptr);
    UIWindow* left = new SolidPane(window, 13, RGB(200, 30, 30));
    left->sizeWindow(120, 0, 0);
    left->createWindow("DUIClearWin", "ToolLeft", nullptr);
    UIWindow* rest = new SolidPane(window, 15, RGB(30, 30, 200));
    rest->createWindow("DUIClearWin", "ToolRest", nullptr);
    window->refreshWindow();
    ShowWindow(window->hWnd, SW_SHOWNORMAL);
    const char* closeAfter = std::getenv("TOOLAPP_CLOSE_AFTER");
    closeAfter_ = closeAfter ? std::atoi(closeAfter) : -1;
  }

  void InitApp(char*) override { unitPrint("ready\n"); }

  void appUpdate() override {
    if (window->updates++ == 0) {
      window->firstUpdate = GetTickCount();
      unitPrint("updating\n");
    }
    window->lastUpdate = GetTickCount();
    if (window->updates == closeAfter_) PostMessageA(window->hWnd, WM_CLOSE, 0, 0);
  }

  ToolWindow* window;

 private:
  int closeAfter_ = -1;
};

// Listed with flag 1 like a filter: the host must make it but not treat it as an application.
class NotAnApp : public Node {
 public:
  NotAnApp() : Node("NotAnApp") { unitPrint("NotAnApp made\n"); }
};

}  // namespace

ObjectListEntry objectList[] = {
    ObjectListEntry("NotAnApp", 1, newObjectOf<NotAnApp>),
    ObjectListEntry("ToolApp", 1, newObjectOf<ToolApp>),
    ObjectListEntry(),
};
