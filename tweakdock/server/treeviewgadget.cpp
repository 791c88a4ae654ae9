/*
 * Paints a scrollable tree of entries and passes mouse input to them. Painting, pressing and point
 * lookup each walk the tree depth first with the shared cursorX and cursorY, which startWalk sets
 * from the scroll position, so only one such walk can run at a time. Row and panel heights must
 * agree in these walks and in measureLeaves, or clicks and the scroll range drift away from what
 * is drawn. Scrolling moves the existing pixels, records the new offset and leaves the uncovered
 * strip to paint.
 */
#include "tweakdock/server/treeviewgadget.h"

#include <algorithm>
#include <cstring>

#include "frame/unit.h"
#include "tweakdock/server/sharedresources.h"

KIT_UNIT("treeViewGadget", nullptr, 0);

bool hitDone = false;
SIZE glyphSize = {0, 0};

namespace {

constexpr COLORREF kLabelNormal = RGB(0, 0, 0);
constexpr COLORREF kLabelHighlighted = RGB(255, 255, 0);
constexpr COLORREF kLabelInactive = RGB(128, 128, 128);

// Offsets inside one entry, from its top left corner.
constexpr int kButtonX = -7;
constexpr int kButtonWidth = 32;
constexpr int kIconSize = 16;
constexpr int kStateIconX = 16;
constexpr int kLabelX = 32;
constexpr int kLabelY = 2;
constexpr int kPanelX = 28;
constexpr int kPanelY = 16;

// A scroll message carries 16 bits of the position; the scroll bar holds all of it, so a
// tree taller than 65535 pixels still scrolls to where it was asked.
int fullThumb(HWND window, int thumb) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  if (!GetScrollInfo(window, SB_VERT, &info)) return thumb;
  // Position 70000 arrives as 4464; matching low 16 bits show that the scroll bar means the same
  // position, and 70000 is returned. Without a match the message's own value stands.
  return (info.nTrackPos & 0xFFFF) == (thumb & 0xFFFF) ? info.nTrackPos : thumb;
}

}  // namespace

// ---- treeviewleaf

treeviewleaf::treeviewleaf(const char* name) : CoreNode(name ? name : "treeviewleaf") {}

void treeviewleaf::contentMouse(HDC, int, int, bool) {}
void treeviewleaf::labelClick(treeViewGadget*, int, int) {}
void treeviewleaf::drawContent(HDC, const RectArea&, int, int) {}
bool treeviewleaf::isActive() { return true; }
bool treeviewleaf::isHighlighted() { return false; }

// ---- drawing helpers

void drawFrame(HDC dc, int x, int y, int width, int height, HPEN penA, HPEN penB) {
  SelectObject(dc, penA);
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x, y + height);
  SelectObject(dc, penB);
  LineTo(dc, x + width, y + height);
  LineTo(dc, x + width, y);
  SelectObject(dc, penA);
  LineTo(dc, x, y);
}

// ---- treeViewGadget

treeViewGadget::treeViewGadget() = default;

HWND treeViewGadget::createWindow(const char* className, const char* title, HMENU menu) {
  root = nullptr;
  HWND window = UIWindow::createWindow(className, title, menu);
  HDC dc = GetDC(hWnd);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  GetTextExtentPoint32A(dc, "W", 1, &glyphSize);
  SelectObject(dc, previousFont);
  ReleaseDC(hWnd, dc);
  indent = 16;
  scrollY = 0;
  scrollX = 0;
  return window;
}

void treeViewGadget::updateSizes(int width, int height) {
  UIWindow::updateSizes(width, height);
  updateScrollRange();
}

void treeViewGadget::hitTest(treeviewleaf* first, int x, int y, bool pressed) {
  HDC dc = GetDC(hWnd);
  hitLeaves(dc, first, x, y, pressed);
  ReleaseDC(hWnd, dc);
}

void treeViewGadget::resetTree() {}
void treeViewGadget::buildTree(treeviewleaf*, CoreNode*) {}

// Labels longer than the buffer are cut.
int treeViewGadget::labelWidth(HDC dc, treeviewleaf* leaf) {
  // labelText is left filled for paintLeaf, which draws it without reading the name again, so
  // labelWidth must run for the same entry just before. strncpy adds no terminator when it cuts,
  // hence the explicit one.
  std::strncpy(labelText, leaf->Name(), sizeof labelText - 1);
  labelText[sizeof labelText - 1] = '\0';
  SIZE extent = {0, 0};
  GetTextExtentPoint32A(dc, labelText, static_cast<int>(std::strlen(labelText)), &extent);
  return extent.cx;
}

// The common step of painting and both hit walks: a shown panel of height 40 advances 40 + 8 + 16
// = 64 pixels, a bare row 16. Children therefore start below their parent's panel.
void treeViewGadget::advancePast(treeviewleaf* leaf) {
  if (leaf->showsPanel()) cursorY += leaf->contentHeight + kPanelMargin;
  cursorY += kRowHeight;
}

void treeViewGadget::paintLeaves(HDC dc, const RectArea& clip, treeviewleaf* leaf) {
  for (; leaf; leaf = leaf->nextLeaf()) {
    if (leaf->hidden) continue;
    paintLeaf(dc, clip, leaf, labelWidth(dc, leaf));
    advancePast(leaf);
    if (leaf->expanded && leaf->Child()) {
      cursorX += indent;
      paintLeaves(dc, clip, leaf->firstChild());
      cursorX -= indent;
    }
  }
}

void treeViewGadget::paintLeaf(HDC dc, const RectArea& clip, treeviewleaf* leaf, int textWidth) {
  HICON button = !leaf->Child() ? iconNoChildren : leaf->expanded ? iconExpanded : iconCollapsed;
  DrawIconEx(dc, cursorX + kButtonX, cursorY, button, kButtonWidth, kIconSize, 0, nullptr, DI_NORMAL);
  if (leaf->showsPanel()) {
    paintPanel(dc, clip, leaf, textWidth);
  } else {
    HICON state = leaf->plain ? iconPlain : iconPanelClosed;
    DrawIconEx(dc, cursorX + kStateIconX, cursorY, state, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  }
  // Set after the panel is drawn, so a text colour chosen by drawContent does not reach the label.
  // Highlight wins over inactive, and an entry with content is not drawn grey even when isActive
  // is false.
  COLORREF colour = kLabelNormal;
  if (leaf->isHighlighted()) colour = kLabelHighlighted;
  else if (!leaf->hasContent && !leaf->isActive()) colour = kLabelInactive;
  SetTextColor(dc, colour);
  TextOutA(dc, cursorX + kLabelX, cursorY + kLabelY, labelText, static_cast<int>(std::strlen(labelText)));
}

// Panels are the costly part: those outside the clip rectangle are skipped.
void treeViewGadget::paintPanel(HDC dc, const RectArea& clip, treeviewleaf* leaf, int textWidth) {
  int x = cursorX;
  int y = cursorY;
  int width = leaf->contentWidth;
  int height = leaf->contentHeight;
  // Stored before the clip test, so the rectangle is up to date for panels that are not drawn this
  // time.
  leaf->contentRect = RectArea(x + kPanelX, y + kPanelY, x + kPanelX + width, y + kPanelY + height);
  if (!(y < clip.bottom && y + height + 17 > clip.top)) return;
  DrawIconEx(dc, x + kStateIconX, y, iconPanelOpen, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  // One path runs down from the state icon, along the bottom and up the right side to the middle
  // of the label row. The top edge is drawn only when the panel is wider than the label: with
  // width 100 and text 50 it runs from x + 132 back to x + 86, 4 pixels right of the text's end.
  HGDIOBJ previousPen = SelectObject(dc, penShadow);
  MoveToEx(dc, x + 24, y + 16, nullptr);
  LineTo(dc, x + 24, y + 20 + height);
  SelectObject(dc, penHighlight);
  LineTo(dc, x + 32 + width, y + 20 + height);
  LineTo(dc, x + 32 + width, y + 8);
  if (32 + width > 36 + textWidth) {
    SelectObject(dc, penShadow);
    LineTo(dc, x + 36 + textWidth, y + 8);
  }
  SelectObject(dc, previousPen);
  leaf->drawContent(dc, clip, x + kPanelX, y + kPanelY);
}

void treeViewGadget::hitLeaves(HDC dc, treeviewleaf* leaf, int x, int y, bool pressed) {
  while (leaf && !hitDone) {
    // Read before any handler can run: a press in the child list may rebuild the tree, and after
    // it this level only assigns next and stops on hitDone, reading neither entry.
    treeviewleaf* next = leaf->nextLeaf();
    if (leaf->hidden) {
      leaf = next;
      continue;
    }
    // Releases do not match rows and reach panels only. A press on a row ends the walk even if it
    // falls on neither button nor label.
    if (pressed && cursorY < y && y < cursorY + kRowHeight) {
      // The entry may rebuild the tree; nothing of it is touched afterwards.
      hitDone = true;
      pressOnRow(dc, leaf, x, y);
      return;
    }
    // A 100 by 40 panel takes x offsets 28 to 123 and y offsets 20 to 51. The mouse origin is 4
    // pixels below the top that drawContent gets, so a panel has to allow for that when it
    // compares the two.
    if (leaf->showsPanel() && cursorY + 20 <= y && y < cursorY + 12 + leaf->contentHeight && cursorX + 28 <= x &&
        x < cursorX + 24 + leaf->contentWidth) {
      leaf->contentMouse(dc, x - (cursorX + 28), y - (cursorY + 20), pressed);
    }
    // The entry is still read here, so contentMouse must not delete it, unlike labelClick, after
    // which the walk stops.
    advancePast(leaf);
    if (leaf->expanded && leaf->Child()) {
      cursorX += indent;
      hitLeaves(dc, leaf->firstChild(), x, y, pressed);
      cursorX -= indent;
    }
    leaf = next;
  }
}

// Offsets 0 to 15 toggle an entry with children, 16 to 31 (the state icon) do nothing, and the
// label starts at 32.
bool treeViewGadget::pressOnRow(HDC dc, treeviewleaf* leaf, int x, int) {
  int textWidth = labelWidth(dc, leaf);
  if (cursorX <= x && x < cursorX + kIconSize) {
    if (!leaf->Child()) return false;
    leaf->expanded = !leaf->expanded;
    updateScrollRange();
    InvalidateRect(hWnd, nullptr, TRUE);
    return true;
  }
  if (cursorX + kLabelX <= x && x < cursorX + kLabelX + textWidth) {
    // The entry gets its own walk position, not the mouse point.
    leaf->labelClick(this, cursorX, cursorY);
    return true;
  }
  return false;
}

treeViewGadget::Spot treeViewGadget::spotAt(int x, int y) {
  Spot spot;
  if (!root) return spot;
  startWalk();
  HDC dc = GetDC(hWnd);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  findSpot(dc, root->firstChild(), x, y, spot);
  SelectObject(dc, previousFont);
  ReleaseDC(hWnd, dc);
  return spot;
}

// Walks as hitLeaves does, touching nothing; true once the point's row or panel was found.
bool treeViewGadget::findSpot(HDC dc, treeviewleaf* leaf, int x, int y, Spot& spot) {
  for (; leaf; leaf = leaf->nextLeaf()) {
    if (leaf->hidden) continue;
    if (cursorY < y && y < cursorY + kRowHeight) {
      int textWidth = labelWidth(dc, leaf);
      if (cursorX + kLabelX <= x && x < cursorX + kLabelX + textWidth) {
        spot.leaf = leaf;
        spot.onLabel = true;
      }
      return true;
    }
    if (leaf->showsPanel() && cursorY + 20 <= y && y < cursorY + 12 + leaf->contentHeight && cursorX + 28 <= x &&
        x < cursorX + 24 + leaf->contentWidth) {
      spot.leaf = leaf;
      spot.panelX = x - (cursorX + 28);
      spot.panelY = y - (cursorY + 20);
      return true;
    }
    advancePast(leaf);
    if (leaf->expanded && leaf->Child()) {
      cursorX += indent;
      bool found = findSpot(dc, leaf->firstChild(), x, y, spot);
      cursorX -= indent;
      if (found) return true;
    }
  }
  return false;
}

// Must add the same heights as advancePast. Two bare rows and one with a 40 pixel panel give 16 +
// 16 + 64 = 96. Only cy is counted; cx stays as the caller set it.
void treeViewGadget::measureLeaves(HDC dc, treeviewleaf* leaf, SIZE& size) {
  for (; leaf; leaf = leaf->nextLeaf()) {
    if (leaf->hidden) continue;
    if (leaf->showsPanel()) size.cy += leaf->contentHeight + kPanelMargin;
    size.cy += kRowHeight;
    if (leaf->expanded && leaf->Child()) measureLeaves(dc, leaf->firstChild(), size);
  }
}

void treeViewGadget::getTreeSize(SIZE& size) {
  size.cx = 0;
  size.cy = 0;
  if (!root || !root->Child()) return;
  HDC dc = GetDC(hWnd);
  measureLeaves(dc, root->firstChild(), size);
  ReleaseDC(hWnd, dc);
  if (size.cy > 0) size.cy += topMargin;
}

// With position 100 of 400 the ratio is 0.25; if the tree is now 1000 pixels high in a 400 pixel
// frame, the range becomes 600 and the position 150. A position beyond the new range goes to its
// end.
void treeViewGadget::updateScrollRange() {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_POS;
  GetScrollInfo(hWnd, SB_VERT, &info);
  double ratio = 0;
  if (info.nMax - info.nMin > 0) ratio = double(info.nPos - info.nMin) / double(info.nMax - info.nMin);
  SIZE tree;
  getTreeSize(tree);
  int maximum = std::max(0, static_cast<int>(tree.cy) - frame.height());
  if (info.nPos > maximum) ratio = 1;
  SetScrollRange(hWnd, SB_VERT, 0, maximum, TRUE);
  int position = static_cast<int>(maximum * ratio);
  SetScrollPos(hWnd, SB_VERT, position, TRUE);
  // SetScrollPos moves only the thumb; this message to the window itself moves the pixels and
  // updates scrollY.
  SendMessageA(hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
}

// Line steps are a hundredth of the range, page steps a tenth, with a floor for short trees.
void treeViewGadget::scrollBy(int code) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  GetScrollInfo(hWnd, SB_VERT, &info);
  int span = info.nMax - info.nMin;
  bool line = code == SB_LINEUP || code == SB_LINEDOWN;
  // A span of 5000 gives steps of 50 and 500; a span of 1000 gives 16 and 100.
  int step = line ? std::max(span / 100, 16) : std::max(span / 10, 32);
  bool up = code == SB_LINEUP || code == SB_PAGEUP;
  int position = GetScrollPos(hWnd, SB_VERT) + (up ? -step : step);
  position = up ? std::max(position, 0) : std::min(position, span);
  SetScrollPos(hWnd, SB_VERT, position, TRUE);
  SendMessageA(hWnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
}

void treeViewGadget::onVerticalScroll(int code, int thumb) {
  RECT area{};
  switch (code) {
    case SB_LINEUP:
    case SB_LINEDOWN:
    case SB_PAGEUP:
    case SB_PAGEDOWN: scrollBy(code); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      thumb = fullThumb(hWnd, thumb);
      // The pixels already drawn move; only the uncovered strip is painted.
      ScrollWindow(hWnd, 0, scrollY - thumb, scrolledArea(area), nullptr);
      // Changed only after ScrollWindow, whose distance needs the old offset: from 100 to 130 the
      // pixels move by -30, that is up.
      scrollY = thumb;
      SetScrollPos(hWnd, SB_VERT, thumb, TRUE);
      break;
    default: break;
  }
}

void treeViewGadget::onHorizontalScroll(int code, int thumb) {
  if (code != SB_THUMBPOSITION && code != SB_THUMBTRACK) return;
  RECT area{};
  ScrollWindow(hWnd, scrollX - thumb, 0, scrolledArea(area), nullptr);
  scrollX = thumb;
  SetScrollPos(hWnd, SB_HORZ, thumb, FALSE);
}

void treeViewGadget::paint() {
  HDC dc = GetDC(hWnd);
  RECT update = {0, 0, 0, 0};
  GetUpdateRect(hWnd, &update, TRUE);
  HRGN region = CreateRectRgn(update.left, update.top, update.right, update.bottom + 1);
  SelectClipRgn(dc, region);
  HGDIOBJ previousBrush = SelectObject(dc, brushGrey);
  FillRect(dc, &update, brushGrey);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLabelNormal);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  startWalk();
  if (root) paintLeaves(dc, RectArea(update.left, update.top, update.right, update.bottom), root->firstChild());
  SelectObject(dc, previousFont);
  SelectObject(dc, previousBrush);
  SelectClipRgn(dc, nullptr);
  DeleteObject(region);
  ReleaseDC(hWnd, dc);
  // Without BeginPaint the update area has to be validated by hand, or Windows would go on sending
  // WM_PAINT.
  ValidateRect(hWnd, &update);
}

// With topMargin 24 and scrollY 100 the first row starts at y = -76, above the window.
void treeViewGadget::startWalk() {
  cursorX = -scrollX;
  cursorY = topMargin - scrollY;
}

const RECT* treeViewGadget::scrolledArea(RECT& area) {
  if (topMargin <= 0) return nullptr;
  area = RECT{0, topMargin, clientWidth, clientHeight};
  return &area;
}

void treeViewGadget::buttonMessage(LPARAM position, bool pressed) {
  startWalk();
  // The flag may still be true from the last row press, in this or another tree view, and would
  // stop the walk at its first entry.
  hitDone = false;
  if (root) hitTest(root->firstChild(), LOWORD(position), HIWORD(position), pressed);
}

// Handled messages still go on to the base class, so a labelClick must not destroy this view.
LRESULT treeViewGadget::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL: onVerticalScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_HSCROLL: onHorizontalScroll(LOWORD(wParam), HIWORD(wParam)); break;
    case WM_PAINT: paint(); break;
    case WM_COMMAND: unitPrint("got message %08x\n", static_cast<unsigned>(wParam)); break;
    case WM_LBUTTONDOWN: buttonMessage(lParam, true); break;
    case WM_LBUTTONUP: buttonMessage(lParam, false); break;
    default: break;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}
