// The debug output pane, and the console tee that feeds every pane.
#include <kitwin.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "hostkit/debugpane.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"

namespace {

// Never destroyed, so prints during teardown still find it.
std::vector<DebugPane*>& allPanes() {
  static auto* panes = new std::vector<DebugPane*>;
  return *panes;
}

// The console once a pane exists: what the console printed before, plus every live pane.
class ConsoleTee : public Stream {
 public:
  Stream* downstream = nullptr;
  void writeBytes(const void* from, int count) override {
    if (count <= 0) return;
    if (downstream) downstream->writeBytes(from, count);
    for (DebugPane* pane : allPanes()) {
      if (pane->hWnd) pane->append(static_cast<const char*>(from), count);
    }
  }
};

// Every tee made, never destroyed: a console saved and restored by someone else may be one.
std::vector<ConsoleTee*>& allTees() {
  static auto* tees = new std::vector<ConsoleTee*>;
  return *tees;
}

bool isTee(const Stream* stream) {
  for (ConsoleTee* tee : allTees())
    if (tee == stream) return true;
  return false;
}

// A console replaced since the last tee (tests capture it, for one) gets a tee of its own.
void installTee() {
  if (isTee(sysCon)) return;
  auto* tee = new ConsoleTee;
  allTees().push_back(tee);
  tee->downstream = sysCon;
  sysCon = tee;
}

}  // namespace

// ---- DebugPane

void DebugPane::PaneStream::writeBytes(const void* from, int count) {
  if (count > 0 && pane->hWnd) pane->append(static_cast<const char*>(from), count);
}

DebugPane::DebugPane() { stream.pane = this; }

void DebugPane::append(const char* bytes, int count) {
  bool follow = following_;
  int oldTop = topLine_;
  // The unfinished line, or the first new one, is the first that changes.
  int firstChanged = static_cast<int>(lines_.size());
  int trimmed = 0;
  for (int i = 0; i < count; ++i) {
    char c = bytes[i];
    if (c == '\n') {
      lines_.push_back(std::move(partial_));
      partial_.clear();
    } else if (c == '\t') {
      partial_.append(4, ' ');
    } else if (c != '\r') {
      partial_.push_back(c);
    }
    if (partial_.size() >= kMaxLineBytes) {
      lines_.push_back(std::move(partial_));
      partial_.clear();
    }
  }
  while (lines_.size() > kMaxLines) {
    lines_.pop_front();
    topLine_ = std::max(0, topLine_ - 1);
    ++trimmed;
  }
  if (follow) topLine_ = maxTopLine();
  // Nobody can see it: the lines are kept, measured and drawn once somebody can.
  if (KitDrawsNothing()) {
    unmeasured_ = true;
    return;
  }
  noteChanged(oldTop, firstChanged - trimmed, trimmed);
}

// A console prints a line in pieces and a server many lines a turn; each GDI call may be a
// round trip to the display, so the pane catches up once for all of them.
void DebugPane::noteChanged(int oldTop, int firstChanged, int trimmed) {
  if (!refreshPending_) {
    refreshPending_ = true;
    pendingTop_ = oldTop;
    pendingFirst_ = firstChanged;
    pendingTrimmed_ = trimmed > 0;
    if (!PostMessageA(hWnd, kRefreshMessage, 0, 0)) refresh();
    return;
  }
  // Lines dropped from the top move the ones noted before up.
  pendingFirst_ = std::max(0, std::min(pendingFirst_ - trimmed, firstChanged));
  pendingTrimmed_ = pendingTrimmed_ || trimmed > 0;
}

void DebugPane::refresh() {
  if (!refreshPending_ || !hWnd) return;
  refreshPending_ = false;
  measureFrom(unmeasured_ ? 0 : pendingFirst_);
  updateScrollBar();
  if (pendingTrimmed_) InvalidateRect(hWnd, nullptr, FALSE);
  else repaintChanged(pendingTop_, pendingFirst_);
}

// The widest line sets how far the pane scrolls sideways; lines dropped from the top leave
// the width as it was.
void DebugPane::measureFrom(int first) {
  unmeasured_ = false;
  HDC dc = GetDC(hWnd);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (int i = first; i < lineCount(); ++i) {
    const std::string& text = lineAt(i);
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widest_ = std::max(widest_, static_cast<int>(size.cx));
  }
  SelectObject(dc, previous);
  ReleaseDC(hWnd, dc);
}

// A chatty console must not repaint the whole pane for every line: the lines already shown
// move up with ScrollWindow, and only the rows from the first changed line down are drawn.
// Once a paint is pending anyway, one full repaint is cheaper than moving pixels per line.
void DebugPane::repaintChanged(int oldTop, int firstChanged) {
  int shift = topLine_ - oldTop;
  RECT pending{};
  bool paintPending = GetUpdateRect(hWnd, &pending, FALSE) != 0;
  if (shift < 0 || shift >= visibleLines() || (paintPending && shift > 0)) {
    InvalidateRect(hWnd, nullptr, FALSE);
    return;
  }
  if (shift > 0) ScrollWindow(hWnd, 0, -shift * lineHeight(), nullptr, nullptr);
  RECT changed{0, std::max(0, (firstChanged - topLine_) * lineHeight()), clientWidth, clientHeight};
  if (changed.top < changed.bottom) InvalidateRect(hWnd, &changed, FALSE);
}

int DebugPane::lineCount() const { return static_cast<int>(lines_.size()) + (partial_.empty() ? 0 : 1); }

const std::string& DebugPane::lineAt(int index) const {
  return index < static_cast<int>(lines_.size()) ? lines_[index] : partial_;
}

int DebugPane::lineHeight() {
  if (lineHeight_ > 0) return lineHeight_;
  HDC dc = GetDC(hWnd);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, previous);
  ReleaseDC(hWnd, dc);
  lineHeight_ = std::max(1, static_cast<int>(size.cy) + 1);
  return lineHeight_;
}

int DebugPane::visibleLines() { return std::max(1, clientHeight / lineHeight()); }

int DebugPane::maxTopLine() { return std::max(0, lineCount() - visibleLines()); }

int DebugPane::maxLeftPixel() { return std::max(0, widest_ + 2 * kInset - clientWidth); }

void DebugPane::updateScrollBar() {
  topLine_ = std::clamp(topLine_, 0, maxTopLine());
  following_ = topLine_ == maxTopLine();
  SetScrollRange(hWnd, SB_VERT, 0, maxTopLine(), FALSE);
  SetScrollPos(hWnd, SB_VERT, topLine_, TRUE);
  leftPixel_ = std::clamp(leftPixel_, 0, maxLeftPixel());
  SetScrollRange(hWnd, SB_HORZ, 0, maxLeftPixel(), FALSE);
  SetScrollPos(hWnd, SB_HORZ, leftPixel_, TRUE);
}

void DebugPane::scrollTo(int line) {
  int before = topLine_;
  topLine_ = line;
  updateScrollBar();
  if (topLine_ != before) InvalidateRect(hWnd, nullptr, FALSE);
}

void DebugPane::scrollSidewaysTo(int pixel) {
  int before = leftPixel_;
  leftPixel_ = pixel;
  updateScrollBar();
  if (leftPixel_ != before) InvalidateRect(hWnd, nullptr, FALSE);
}

void DebugPane::paint() {
  refresh();
  if (unmeasured_) {
    measureFrom(0);
    updateScrollBar();
  }
  RECT update{};
  GetUpdateRect(hWnd, &update, FALSE);
  HDC dc = GetDC(hWnd);
  // Only the update rectangle: text drawn again over itself would darken its edges.
  HRGN clip = CreateRectRgn(update.left, update.top, update.right, update.bottom);
  SelectClipRgn(dc, clip);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(dc, &update, white);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int firstRow = update.top / lineHeight();
  int lastRow = (update.bottom - 1) / lineHeight();
  for (int row = firstRow; row <= lastRow && topLine_ + row < lineCount(); ++row) {
    const std::string& text = lineAt(topLine_ + row);
    if (!text.empty())
      TextOutA(dc, kInset - leftPixel_, row * lineHeight(), text.c_str(), static_cast<int>(text.size()));
  }
  SelectObject(dc, previous);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  ReleaseDC(hWnd, dc);
  ValidateRect(hWnd, &update);
}

void DebugPane::scrollMessage(int code, int thumb) {
  switch (code) {
    case SB_LINEUP: scrollTo(topLine_ - 1); break;
    case SB_LINEDOWN: scrollTo(topLine_ + 1); break;
    case SB_PAGEUP: scrollTo(topLine_ - visibleLines()); break;
    case SB_PAGEDOWN: scrollTo(topLine_ + visibleLines()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: scrollTo(thumb); break;
    default: break;
  }
}

void DebugPane::sidewaysMessage(int code, int thumb) {
  const int step = 2 * lineHeight();
  switch (code) {
    case SB_LINELEFT: scrollSidewaysTo(leftPixel_ - step); break;
    case SB_LINERIGHT: scrollSidewaysTo(leftPixel_ + step); break;
    case SB_PAGELEFT: scrollSidewaysTo(leftPixel_ - clientWidth); break;
    case SB_PAGERIGHT: scrollSidewaysTo(leftPixel_ + clientWidth); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: scrollSidewaysTo(thumb); break;
    default: break;
  }
}

LRESULT DebugPane::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: paint(); return 0;
    case kRefreshMessage: refresh(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_VSCROLL: scrollMessage(LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_HSCROLL: sidewaysMessage(LOWORD(wParam), static_cast<short>(HIWORD(wParam))); return 0;
    case WM_SIZE: {
      LRESULT result = UIWindow::processMessage(window, message, wParam, lParam);
      if (following_) topLine_ = maxTopLine();
      updateScrollBar();
      InvalidateRect(hWnd, nullptr, FALSE);
      return result;
    }
    default: return UIWindow::processMessage(window, message, wParam, lParam);
  }
}

// ---- System

Stream* System::createDebugStream(UIWindow* window) {
  if (!window || !window->hWnd) return nullptr;
  auto* pane = new DebugPane;
  allPanes().push_back(pane);
  pane->initFrame(window, kLayoutFill, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, false);
  pane->createWindow("DUIClearWin", "DebugStream", nullptr);
  installTee();
  return &pane->stream;
}
