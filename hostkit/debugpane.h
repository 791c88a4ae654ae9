// The window behind System::createDebugStream: the console's lines, newest at the bottom,
// scrolled up and down and sideways. Where nothing is drawn (KitDrawsNothing) it only keeps
// the lines.
// Host-side only (it keeps standard containers); plug-ins reach it as a Stream.
#pragma once

#include <deque>
#include <string>

#include "hostkit/stream.h"
#include "hostkit/window.h"

class DebugPane : public UIWindow {
 public:
  DebugPane();

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void append(const char* bytes, int count);

  // Lines so far, the unfinished last one included.
  int lineCount() const;
  const std::string& lineAt(int index) const;
  int topLine() const { return topLine_; }
  // How far the lines are scrolled sideways, in pixels, and the widest line's width.
  int leftPixel() const { return leftPixel_; }
  int widestLine() const { return widest_; }

  // Writes into this pane only.
  class PaneStream : public Stream {
   public:
    DebugPane* pane = nullptr;
    void writeBytes(const void* from, int count) override;
  };
  PaneStream stream;

  static constexpr size_t kMaxLines = 5000;
  // Longer output without a newline goes on in the next line, so the pane's memory stays bounded.
  static constexpr size_t kMaxLineBytes = 4096;
  static constexpr int kInset = 3;
  // Posted to the pane once per burst of lines: measuring, the scroll bars and the repaint
  // happen then, once, not per line.
  static constexpr UINT kRefreshMessage = WM_USER + 0x4D0;

 private:
  int lineHeight();
  int visibleLines();
  int maxTopLine();
  void updateScrollBar();
  void scrollTo(int line);
  void repaintChanged(int oldTop, int firstChanged);
  void scrollMessage(int code, int thumb);
  void sidewaysMessage(int code, int thumb);
  void scrollSidewaysTo(int pixel);
  int maxLeftPixel();
  void measureFrom(int first);
  void paint();
  void noteChanged(int oldTop, int firstChanged, int trimmed);
  void refresh();

  std::deque<std::string> lines_;
  std::string partial_;
  int topLine_ = 0;
  int lineHeight_ = 0;
  bool following_ = true;
  int leftPixel_ = 0;
  int widest_ = 0;
  bool unmeasured_ = false;  // lines came while nothing was drawn
  // What changed since the last refresh: the top line then, the first line changed, and
  // whether lines were dropped from the top.
  bool refreshPending_ = false;
  int pendingTop_ = 0;
  int pendingFirst_ = 0;
  bool pendingTrimmed_ = false;
};
