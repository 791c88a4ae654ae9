/*
 * Shows one line of text at the foot of a view and blanks it after kStatusKeepMs. ageTell prints a
 * message through unitPrintWith and formats it again for the status line. That line is found by
 * climbing from the given window to its top-level one and looking through the children by name.
 */
#include "tweakdock/age/frames/agestatus.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ageStatusLineOf casts the child that bears this name, so no other kind of child window may use
// it.
const char* const kStatusTitle = "AgeStatusLine";
const UINT_PTR kClearTimer = 1;

int guiLineHeight() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return size.cy > 0 ? size.cy : 13;
}

// The last line of a message that may hold several, without its line break.
std::string lastLine(const char* text) {
  // Trailing breaks go first, or a message that ends in one would give an empty line.
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  size_t cut = line.rfind('\n');
  return cut == std::string::npos ? line : line.substr(cut + 1);
}

}  // namespace

AgeStatusLine::AgeStatusLine(UIWindow* view) : UIWindow(view, kLayoutBottom, WS_CHILD | WS_VISIBLE, 0, false) {
  // Three pixels above and below the text, as an edit field has.
  sizeWindow(0, guiLineHeight() + 6, 0);
  createWindow("DUIGenWin", kStatusTitle, nullptr);
}

void AgeStatusLine::show(const std::string& line) {
  text_ = line;
  if (!hWnd) return;
  // Setting a timer under the same id restarts it, so a new line gets its full time even right
  // after another.
  SetTimer(hWnd, kClearTimer, kStatusKeepMs, nullptr);
  InvalidateRect(hWnd, nullptr, TRUE);
}

LRESULT AgeStatusLine::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kClearTimer) {
    // A Windows timer repeats until killed; one firing is enough here.
    KillTimer(hWnd, kClearTimer);
    text_.clear();
    InvalidateRect(hWnd, nullptr, TRUE);
    return 0;
  }
  if (message == WM_PAINT) {
    paint();
    return 0;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

void AgeStatusLine::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hWnd, &ps);
  RECT all{0, 0, clientWidth, clientHeight};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &all, face);
  DeleteObject(face);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  if (!text_.empty()) TextOutA(dc, 4, 3, text_.c_str(), static_cast<int>(text_.size()));
  SelectObject(dc, previous);
  EndPaint(hWnd, &ps);
}

AgeStatusLine* ageStatusLineOf(HWND window) {
  UIWindow* top = UIWindow::fromHandle(window);
  while (top && top->parentWindow && top->isChild()) top = top->parentWindow;
  for (UIWindow* child = top ? top->firstChildWindow : nullptr; child; child = child->nextSiblingWindow)
    if (child->hWnd && std::strcmp(child->Name(), kStatusTitle) == 0) return static_cast<AgeStatusLine*>(child);
  return nullptr;
}

void ageTell(HWND window, const UnitInfo& unit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first formatting uses up `args`, so the second needs its own copy, taken before.
  va_copy(again, args);
  unitPrintWith(unit, format, args);
  va_end(args);
  char text[1024];
  // Longer messages are cut to 1023 characters before the last line is picked.
  std::vsnprintf(text, sizeof text, format, again);
  va_end(again);
  if (AgeStatusLine* line = ageStatusLineOf(window)) line->show(lastLine(text));
}
