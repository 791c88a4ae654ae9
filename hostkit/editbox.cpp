/*
 * Implements a combo box, and an edit box that is the same thing with typing allowed. The outer
 * ComboBox is a frame that owns a ComboField and forwards text and combo messages to it; the field
 * keeps the text, options, selection and caret and does the drawing and input. Depending on its
 * height and options, the field shows a list beneath itself, an arrow that opens a pop-up list, or
 * plain text. Edits and mouse choices go out as WM_COMMAND to the box's parent, and Return as
 * WM_USER with the text. The field object exists from construction, but its window only after
 * createWindow.
 */
#include "hostkit/editbox.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/toolkitdraw.h"

class ComboField;

// The list a short box drops below its field: a pop-up that never takes the activation;
// the field keeps the mouse captured while it is open and does all its input.
class DropList final : public UIWindow {
 public:
  explicit DropList(ComboField* field_) : field(field_) {}
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  // The field holds this list as a member, so the pointer stays valid for the list's whole life.
  ComboField* field;
};

// The inner control of a combo box: the field, the caret and selection, and the list.
// It belongs to the toolkit and lives as long as its box.
class ComboField final : public UIWindow {
 public:
  ComboField(ComboBox* box_, bool editable_) : box(box_), editable(editable_) {}

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  void addOption(const char* text, bool select);
  void selOption(int index);
  int selected() const { return selected_; }
  int optionCount() const { return static_cast<int>(options_.size()); }
  // The pop-up's window handle is the only record of whether the list is open, so closing the list
  // means destroying that window.
  bool dropped() const { return drop_.hWnd != nullptr; }
  void paintDropList();

 private:
  // Geometry from the font: one text line, the field below the top, the rows of the list.
  int lineHeight();
  // Six pixels over the line leave room for the border above and below the text.
  int fieldHeight() { return std::min(clientHeight, lineHeight() + 6); }
  // A line and two pixels, unless the owner set the list's item height (CB_SETITEMHEIGHT).
  int rowHeight() { return itemHeight_ > 0 ? itemHeight_ : lineHeight() + 2; }
  // The text's top inside its row: centred, as in the default rows.
  int rowTextOffset() { return std::max(0, (rowHeight() - lineHeight()) / 2); }
  // The list is permanent when the box has room for a row under the field. With a line height of
  // 13 the field takes 19 and a row 15, so a box 34 pixels high qualifies.
  bool listShown() { return clientHeight >= fieldHeight() + rowHeight(); }
  // Without an arrow this is the full width, so a press in the field cannot land to the right of
  // it.
  int arrowLeft() { return listShown() || options_.empty() ? clientWidth : clientWidth - kArrowWidth; }
  // The permanent list's rows, less its two border pixels: a height of 100 with a field of 19 and
  // rows of 15 gives 79 / 15 = 5. The pop-up uses dropRows_ instead.
  int visibleRows() { return std::max(0, (clientHeight - fieldHeight() - 2) / rowHeight()); }

  void setText(const std::string& text);
  void insertText(const std::string& typed);
  void eraseSelection();
  void moveCaret(int to, bool extend);
  bool hasSelection() const { return anchor_ != caret_; }
  int textWidth(HDC dc, int count);
  int indexAtX(int x);
  void keepCaretVisible();
  void keepSelectedVisible();
  void stepOption(int delta);
  void confirm();
  void notifyEdited();
  void notifyChosen();
  void passToParent(UINT message, WPARAM wParam);
  void sendCommand(int code);
  HWND ownerWindow() const;
  void openDrop();
  RectArea dropPlace();
  void closeDrop();
  bool dropKey(int virtualKey);
  void dropPress(int x, int y);
  int dropRowAt(int x, int y);
  void repaint() { InvalidateRect(hWnd, nullptr, FALSE); }

  bool key(int virtualKey);
  void character(int code);
  void press(int x, int y);
  void paint();
  void paintField(HDC dc);
  void paintList(HDC dc);
  void paintArrow(HDC dc);
  // The handle is only borrowed from whoever sent WM_SETFONT, who must keep the font alive.
  HFONT font() const { return font_ ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

  static constexpr int kArrowWidth = 14;
  static constexpr int kTextInset = 3;

  ComboBox* box;
  bool editable;
  std::string text_;
  std::vector<std::string> options_;
  // Index into options_, or -1 when none is chosen or the text has been edited since.
  int selected_ = -1;
  // Position between characters, from 0 to the text's length.
  int caret_ = 0;
  // The end of the selection that stays put while caret_ moves; equal to caret_ when nothing is
  // selected.
  int anchor_ = 0;
  // How many pixels the text is shifted left so that the caret fits in the field.
  int scrollX_ = 0;
  // First row shown, shared by the permanent list and the pop-up.
  int firstRow_ = 0;
  // Restricts typing only; setText may store a longer text.
  size_t limit_ = INT_MAX;
  HFONT font_ = nullptr;
  // True between a press in the text and its release, while mouse moves extend the selection.
  bool selecting_ = false;
  DropList drop_{this};
  // Rows in the pop-up, fixed when it opens.
  int dropRows_ = 0;
  int itemHeight_ = 0;
  static constexpr int kMaxDropRows = 8;
};

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kSelection = RGB(0, 0, 128);

using toolkitdraw::fill;
using toolkitdraw::line;

void text(HDC dc, int x, int y, const std::string& s, size_t from, size_t count, COLORREF colour) {
  if (count == 0) return;
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, s.c_str() + from, static_cast<int>(count));
}

}  // namespace

// ---- ComboField: state

int ComboField::lineHeight() {
  // Measured anew on each call, so a new font takes effect without a cached height to reset.
  HDC dc = GetDC(hWnd);
  HGDIOBJ previous = SelectObject(dc, font());
  SIZE size{};
  GetTextExtentPoint32A(dc, "W", 1, &size);
  SelectObject(dc, previous);
  ReleaseDC(hWnd, dc);
  // A failed measurement falls back to 13, which keeps the heights built on it positive.
  return size.cy > 0 ? size.cy : 13;
}

void ComboField::setText(const std::string& text) {
  text_ = text;
  // Selects the whole text, so the next typed character replaces it. selected_ is left to the
  // callers: selOption sets it before, WM_SETTEXT clears it after.
  anchor_ = 0;
  caret_ = static_cast<int>(text_.size());
  scrollX_ = 0;
  keepCaretVisible();
  repaint();
}

void ComboField::addOption(const char* text, bool select) {
  options_.emplace_back(text ? text : "");
  if (select) selOption(optionCount() - 1);
  else if (hWnd) repaint();
}

void ComboField::selOption(int index) {
  // An index out of range changes nothing. No message is sent from here either; a caller that
  // wants one sends it afterwards.
  if (index < 0 || index >= optionCount()) return;
  selected_ = index;
  setText(options_[index]);
  keepSelectedVisible();
}

void ComboField::stepOption(int delta) {
  if (options_.empty()) return;
  // With five options and none selected, Down starts at 0 and Up at 4. Stepping past an end stays
  // on the last row reached.
  int next = selected_ < 0 ? (delta > 0 ? 0 : optionCount() - 1) : selected_ + delta;
  selOption(std::clamp(next, 0, optionCount() - 1));
}

void ComboField::keepSelectedVisible() {
  int rows = visibleRows();
  // Without a permanent list there are no visible rows, and dropKey scrolls the pop-up itself.
  if (rows <= 0 || selected_ < 0) return;
  if (selected_ < firstRow_) firstRow_ = selected_;
  // With 5 rows from row 0, selecting row 7 makes row 3 the first, so the selected one is at the
  // bottom.
  if (selected_ >= firstRow_ + rows) firstRow_ = selected_ - rows + 1;
}

void ComboField::eraseSelection() {
  int from = std::min(anchor_, caret_);
  int to = std::max(anchor_, caret_);
  // With no selection both ends are equal and nothing is removed.
  text_.erase(from, to - from);
  caret_ = anchor_ = from;
}

void ComboField::insertText(const std::string& typed) {
  // Replaced text goes first, so the space it took counts as room for the new text.
  if (hasSelection()) eraseSelection();
  // A text already over the limit gives 0; subtracting without the test would wrap to a huge
  // unsigned number. A limit of 10 with 8 characters leaves 2.
  size_t room = text_.size() < limit_ ? limit_ - text_.size() : 0;
  std::string fitting = typed.substr(0, room);
  text_.insert(caret_, fitting);
  caret_ += static_cast<int>(fitting.size());
  anchor_ = caret_;
  selected_ = -1;
}

void ComboField::moveCaret(int to, bool extend) {
  // The clamp lets callers pass caret_ - 1 or caret_ + 1 without checking for the ends.
  caret_ = std::clamp(to, 0, static_cast<int>(text_.size()));
  if (!extend) anchor_ = caret_;
}

// Width of the first `count` characters. The caller must have selected the field's font into the
// device context.
int ComboField::textWidth(HDC dc, int count) {
  if (count <= 0) return 0;
  SIZE size{};
  GetTextExtentPoint32A(dc, text_.c_str(), count, &size);
  return size.cx;
}

void ComboField::keepCaretVisible() {
  // Options and text can be set before the window exists, when there is nothing to measure with.
  if (!hWnd) return;
  HDC dc = GetDC(hWnd);
  HGDIOBJ previous = SelectObject(dc, font());
  int caretX = textWidth(dc, caret_);
  SelectObject(dc, previous);
  ReleaseDC(hWnd, dc);
  // The last pixel is for the caret's own line. A field 100 wide has room for 93, so a caret at
  // 120 scrolls the text by 27.
  int room = std::max(1, arrowLeft() - 2 * kTextInset - 1);
  if (caretX - scrollX_ > room) scrollX_ = caretX - room;
  if (caretX < scrollX_) scrollX_ = caretX;
}

// The caret position closest to x (client coordinates).
int ComboField::indexAtX(int x) {
  HDC dc = GetDC(hWnd);
  HGDIOBJ previous = SelectObject(dc, font());
  // Undoes the inset and the scrolling to get a position within the text itself.
  int target = x - kTextInset + scrollX_;
  int best = 0;
  int bestDistance = INT_MAX;
  // Includes the position after the last character, so a click beyond the text lands at its end.
  // On a tie the position further left wins.
  for (int i = 0; i <= static_cast<int>(text_.size()); ++i) {
    int distance = std::abs(textWidth(dc, i) - target);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  SelectObject(dc, previous);
  ReleaseDC(hWnd, dc);
  return best;
}

HWND ComboField::ownerWindow() const {
  // Prefers the toolkit's parent and falls back on the system's, for a box placed in a window
  // without a toolkit object.
  return box->parentWindow && box->parentWindow->hWnd ? box->parentWindow->hWnd : GetParent(box->hWnd);
}

// As a Windows combo box does: the box's parent hears WM_COMMAND with the box's id and `code`.
void ComboField::sendCommand(int code) {
  WPARAM id = static_cast<WPARAM>(GetWindowLongPtrA(box->hWnd, GWLP_ID)) & 0xFFFF;
  if (HWND owner = ownerWindow())
    SendMessageA(owner, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(box->hWnd));
}

// Every edit the user typed.
void ComboField::notifyEdited() { sendCommand(CBN_EDITCHANGE); }

// A row taken with the mouse, as a drop list's click takes it; keys that step through the
// rows do not send it.
void ComboField::notifyChosen() { sendCommand(CBN_SELENDOK); }

// A key the field has no use for is the box's owner's, as a dialog hears Escape.
void ComboField::passToParent(UINT message, WPARAM wParam) {
  if (HWND owner = ownerWindow()) SendMessageA(owner, message, wParam, 0);
}

void ComboField::confirm() {
  // The pointer is into text_ and good only during the call, so a receiver that keeps the text
  // must copy it. The receiver may close its window here, as the file dialog does, so the callers
  // return straight after.
  if (HWND owner = ownerWindow()) SendMessageA(owner, WM_USER, 0, reinterpret_cast<LPARAM>(text_.c_str()));
}

// ---- ComboField: input

bool ComboField::key(int virtualKey) {
  // An open pop-up sees the key first; those it does not use, such as Left, still work on the
  // field.
  if (dropped() && dropKey(virtualKey)) return true;
  if (virtualKey == VK_F4 && !listShown()) {
    openDrop();
    return true;
  }
  bool shift = GetKeyState(VK_SHIFT) < 0;
  int length = static_cast<int>(text_.size());
  if (virtualKey == 'A' && GetKeyState(VK_CONTROL) < 0) {
    anchor_ = 0;
    caret_ = length;
    keepCaretVisible();
    repaint();
    return true;
  }
  switch (virtualKey) {
    // Without Shift, an arrow key collapses a selection to its edge instead of moving: from anchor
    // 2 and caret 5, Left goes to 2 and Right to 5.
    case VK_LEFT: moveCaret(hasSelection() && !shift ? std::min(anchor_, caret_) : caret_ - 1, shift); break;
    case VK_RIGHT: moveCaret(hasSelection() && !shift ? std::max(anchor_, caret_) : caret_ + 1, shift); break;
    case VK_HOME: moveCaret(0, shift); break;
    case VK_END: moveCaret(length, shift); break;
    case VK_UP:
    case VK_DOWN:
      // With no options to step through, the parent gets the key; the file dialog moves through
      // its file list with it.
      if (options_.empty()) {
        passToParent(WM_KEYDOWN, static_cast<WPARAM>(virtualKey));
        return true;
      }
      stepOption(virtualKey == VK_UP ? -1 : 1);
      break;
    case VK_BACK:
    case VK_DELETE: {
      if (!editable) return true;
      // With nothing selected, the neighbouring character is selected and then erased: from caret
      // 3, Backspace sets the anchor to 2 and Delete to 4. At the matching end of the text the
      // anchor stays at the caret and nothing goes.
      if (!hasSelection()) anchor_ = virtualKey == VK_BACK ? std::max(0, caret_ - 1) : std::min(length, caret_ + 1);
      // Read before eraseSelection closes the selection, so that a key that removed nothing is not
      // reported as an edit.
      bool erases = hasSelection();
      eraseSelection();
      selected_ = -1;
      keepCaretVisible();
      repaint();
      // Sent last, as the receiver may read the text back while handling it.
      if (erases) notifyEdited();
      return true;
    }
    case VK_RETURN: confirm(); return true;
    case VK_ESCAPE: passToParent(WM_KEYDOWN, VK_ESCAPE); return true;
    default: return false;
  }
  keepCaretVisible();
  repaint();
  return true;
}

void ComboField::character(int code) {
  // Control characters arrive as keys as well and are handled there.
  if (!editable || code < 32 || code == 127) return;
  // Compared afterwards because the limit may have kept the character out, and then there is no
  // edit to report.
  std::string before = text_;
  insertText(std::string(1, static_cast<char>(code)));
  keepCaretVisible();
  repaint();
  if (text_ != before) notifyEdited();
}

void ComboField::press(int x, int y) {
  // Must come before the caret is placed: gaining focus selects the whole text, which would undo
  // the click's position.
  SetFocus(hWnd);
  if (y < fieldHeight()) {
    if (x >= arrowLeft()) {
      openDrop();
      return;
    }
    moveCaret(indexAtX(x), GetKeyState(VK_SHIFT) < 0);
    selecting_ = true;
    // Lets a drag go on selecting after the pointer has left the field.
    SetCapture(hWnd);
    repaint();
    return;
  }
  if (!listShown()) return;
  // Skips the field and the list's top border. With a field of 19, rows of 15 and firstRow_ at 2,
  // a press at y 50 is 30 / 15 + 2 = row 4.
  int row = (y - fieldHeight() - 1) / rowHeight() + firstRow_;
  if (row < 0 || row >= optionCount()) return;
  // Selects before notifying, so the parent already finds the new choice and text.
  selOption(row);
  notifyChosen();
}

// ---- ComboField: the dropped list

void ComboField::openDrop() {
  if (dropped() || options_.empty() || !hWnd) return;
  SetFocus(hWnd);
  dropRows_ = std::min(optionCount(), kMaxDropRows);
  // Puts the selected row at the bottom of the pop-up where it can: row 10 with 8 rows shown
  // starts at 3.
  if (selected_ >= 0) firstRow_ = std::clamp(selected_ - dropRows_ + 1, 0, selected_);
  // Stops the list from starting so late that it ends in blank rows: 12 options with 8 shown start
  // at 4 at the latest.
  firstRow_ = std::clamp(firstRow_, 0, optionCount() - dropRows_);
  drop_.initFrame(nullptr, kLayoutFrame, WS_POPUP, 0, false);
  drop_.setFrame(dropPlace());
  drop_.createWindow("DUIClearWin", "ComboList", nullptr);
  // Shown without activation, so the focus, and with it the keys, stays with the field.
  ShowWindow(drop_.hWnd, SW_SHOWNA);
  // Brings presses outside the field here as well, so they can pick a row or close the list.
  SetCapture(hWnd);
  repaint();
}

// Below the field; above it when the work area has no room below and more above.
RectArea ComboField::dropPlace() {
  POINT top{0, 0};
  ClientToScreen(hWnd, &top);
  const int height = dropRows_ * rowHeight() + 2;
  const int below = top.y + fieldHeight();
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // With a work area from 0 to 1000, a field of 19 at 900 and a list 122 high, the list would end
  // at 1041. There are 81 pixels below and 900 above, so it opens upward at 778.
  const bool upward = below + height > work.bottom && top.y - work.top > work.bottom - below;
  const int listTop = upward ? top.y - height : below;
  return RectArea(top.x, listTop, top.x + clientWidth, listTop + height);
}

void ComboField::closeDrop() {
  if (!dropped()) return;
  // The pop-up goes before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED, which
  // would otherwise find the list still open and close it again.
  DestroyWindow(drop_.hWnd);
  if (GetCapture() == hWnd) ReleaseCapture();
  repaint();
}

// The row of the dropped list under a point in this field's client coordinates, or -1.
int ComboField::dropRowAt(int x, int y) {
  POINT at{x, y};
  ClientToScreen(hWnd, &at);
  RECT list{};
  GetWindowRect(drop_.hWnd, &list);
  // Leaves out the one-pixel border at the top and bottom, which belongs to no row.
  if (at.x < list.left || at.x >= list.right || at.y < list.top + 1 || at.y >= list.bottom - 1) return -1;
  int row = firstRow_ + (at.y - list.top - 1) / rowHeight();
  return row < optionCount() ? row : -1;
}

// A press while the list is down chooses the row under it; anywhere else it only closes the list.
void ComboField::dropPress(int x, int y) {
  // Looked up first, because it needs the pop-up's window. The parent is told last, once the list
  // is closed and the new text is in place.
  int row = dropRowAt(x, y);
  if (row >= 0) selOption(row);
  closeDrop();
  if (row >= 0) notifyChosen();
}

bool ComboField::dropKey(int virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
    case VK_F4: closeDrop(); return true;
    case VK_RETURN:
      // Closes first, since confirm() may lead the parent to close the whole window.
      closeDrop();
      confirm();
      return true;
    case VK_UP:
    case VK_DOWN:
      stepOption(virtualKey == VK_UP ? -1 : 1);
      // Scrolls by dropRows_, because keepSelectedVisible goes by the permanent list's rows, of
      // which there are none here.
      if (selected_ < firstRow_) firstRow_ = selected_;
      if (selected_ >= firstRow_ + dropRows_) firstRow_ = selected_ - dropRows_ + 1;
      InvalidateRect(drop_.hWnd, nullptr, FALSE);
      return true;
    default: return false;
  }
}

// Runs in the field because the options, selection and font are here, but draws on and validates
// the pop-up's window.
void ComboField::paintDropList() {
  HWND list = drop_.hWnd;
  RECT update{};
  GetUpdateRect(list, &update, FALSE);
  HDC dc = GetDC(list);
  HGDIOBJ previousFont = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  int width = drop_.clientWidth;
  int height = drop_.clientHeight;
  fill(dc, 0, 0, width, height, kWhite);
  toolkitdraw::bevel(dc, 0, 0, width, height, kBlack, kBlack);
  for (int i = 0; i < dropRows_ && firstRow_ + i < optionCount(); ++i) {
    int index = firstRow_ + i;
    int y = 1 + i * rowHeight();
    bool chosen = index == selected_;
    if (chosen) fill(dc, 1, y, width - 1, y + rowHeight(), kSelection);
    const std::string& entry = options_[index];
    text(dc, kTextInset, y + rowTextOffset(), entry, 0, entry.size(), chosen ? kWhite : kBlack);
  }
  SelectObject(dc, previousFont);
  ReleaseDC(list, dc);
  ValidateRect(list, &update);
}

LRESULT DropList::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: field->paintDropList(); return 0;
    case WM_ERASEBKGND: return 1;
    default: return UIWindow::processMessage(window, message, wParam, lParam);
  }
}

// ---- ComboField: painting

void ComboField::paintField(HDC dc) {
  int bottom = fieldHeight();
  int right = arrowLeft();
  fill(dc, 0, 0, right, bottom, kWhite);
  toolkitdraw::sunken(dc, 0, 0, right, bottom);
  // The lower bounds keep the region from turning inside out in a field only a few pixels wide.
  HRGN clip = CreateRectRgn(2, 2, std::max(2, right - 2), std::max(2, bottom - 2));
  SelectClipRgn(dc, clip);
  bool focused = GetFocus() == hWnd;
  // Where the text begins, which is left of the field once it has scrolled.
  int x = kTextInset - scrollX_;
  int y = std::max(0, (bottom - lineHeight()) / 2);
  size_t from = static_cast<size_t>(std::min(anchor_, caret_));
  size_t to = static_cast<size_t>(std::max(anchor_, caret_));
  // The text is drawn in three pieces around the selection. For "report" with anchor 2 and caret 4
  // they are "re", "po" and "rt".
  int fromX = x + textWidth(dc, static_cast<int>(from));
  int toX = x + textWidth(dc, static_cast<int>(to));
  if (focused && to > from) fill(dc, fromX, y, toX, y + lineHeight(), kSelection);
  // Without focus there is no dark bar behind the selected piece, so it is drawn in black like the
  // rest.
  COLORREF chosen = focused ? kWhite : kBlack;
  text(dc, x, y, text_, 0, from, kBlack);
  text(dc, fromX, y, text_, from, to - from, chosen);
  text(dc, toX, y, text_, to, text_.size() - to, kBlack);
  if (focused) {
    int caretX = x + textWidth(dc, caret_);
    line(dc, caretX, y, caretX, y + lineHeight(), kBlack);
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void ComboField::paintArrow(HDC dc) {
  int left = arrowLeft();
  int bottom = fieldHeight();
  fill(dc, left, 0, clientWidth, bottom, GetSysColor(COLOR_BTNFACE));
  toolkitdraw::raised(dc, left, 0, clientWidth, bottom);
  int middle = left + kArrowWidth / 2;
  int top = bottom / 2 - 2;
  // Draws the arrow as four lines, one below another, spanning 7, 5, 3 and 1 pixels about the
  // middle.
  for (int row = 0; row < 4; ++row) line(dc, middle - 3 + row, top + row, middle + 4 - row, top + row, kBlack);
}

void ComboField::paintList(HDC dc) {
  int top = fieldHeight();
  fill(dc, 0, top, clientWidth, clientHeight, kWhite);
  toolkitdraw::sunken(dc, 0, top, clientWidth, clientHeight);
  HRGN clip = CreateRectRgn(1, top + 1, std::max(1, clientWidth - 1), std::max(top + 1, clientHeight - 1));
  SelectClipRgn(dc, clip);
  int rows = visibleRows();
  for (int i = 0; i < rows && firstRow_ + i < optionCount(); ++i) {
    int index = firstRow_ + i;
    int y = top + 1 + i * rowHeight();
    bool chosen = index == selected_;
    if (chosen) fill(dc, 1, y, clientWidth - 1, y + rowHeight(), kSelection);
    const std::string& entry = options_[index];
    text(dc, kTextInset, y + rowTextOffset(), entry, 0, entry.size(), chosen ? kWhite : kBlack);
  }
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void ComboField::paint() {
  RECT update{};
  GetUpdateRect(hWnd, &update, FALSE);
  HDC dc = GetDC(hWnd);
  HGDIOBJ previousFont = SelectObject(dc, font());
  SetBkMode(dc, TRANSPARENT);
  paintField(dc);
  if (listShown()) paintList(dc);
  else if (!options_.empty()) paintArrow(dc);
  SelectObject(dc, previousFont);
  ReleaseDC(hWnd, dc);
  ValidateRect(hWnd, &update);
}

LRESULT ComboField::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
      if (key(static_cast<int>(wParam))) return 0;
      break;
    case WM_CHAR: character(static_cast<int>(wParam)); return 0;
    case WM_LBUTTONDOWN:
      if (dropped()) dropPress(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      else press(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      // Another window has taken the mouse, so presses would no longer reach the list and it is
      // closed.
      if (dropped() && reinterpret_cast<HWND>(lParam) != hWnd) closeDrop();
      return 0;
    case WM_DESTROY:
      // The pop-up is created without a parent, so it would not go away with the field by itself.
      if (dropped()) DestroyWindow(drop_.hWnd);
      break;
    case WM_MOUSEMOVE:
      if (selecting_) {
        moveCaret(indexAtX(GET_X_LPARAM(lParam)), true);
        keepCaretVisible();
        repaint();
      }
      return 0;
    case WM_LBUTTONUP:
      if (selecting_) {
        // Cleared before the capture goes, so later moves no longer extend the selection.
        selecting_ = false;
        ReleaseCapture();
      }
      return 0;
    case WM_SETFOCUS:
      // Focus selects the whole text, so typing replaces it at once.
      anchor_ = 0;
      caret_ = static_cast<int>(text_.size());
      keepCaretVisible();
      repaint();
      return 0;
    case WM_KILLFOCUS:
      if (dropped()) closeDrop();
      repaint();
      return 0;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) repaint();
      return 0;
    // 0 lifts the limit. Text already longer is not cut.
    case CB_LIMITTEXT: limit_ = wParam == 0 ? INT_MAX : static_cast<size_t>(wParam); return TRUE;
    // Index 0 is the list's rows (all rows share one height); the field keeps its own.
    case CB_SETITEMHEIGHT:
      if (wParam != 0 || lParam <= 0 || lParam > 255) return CB_ERR;
      itemHeight_ = static_cast<int>(lParam);
      keepSelectedVisible();
      repaint();
      return 0;
    case CB_GETITEMHEIGHT: return wParam == 0 ? rowHeight() : CB_ERR;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(text_.size());
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      // The size given includes the terminator, so a buffer of 6 bytes takes at most 5 characters
      // and the result is cut to fit.
      size_t count = std::min(text_.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), text_.data(), count);
      reinterpret_cast<char*>(lParam)[count] = '\0';
      return static_cast<LRESULT>(count);
    }
    case WM_SETTEXT:
      setText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      // Text set by the program belongs to no option, even if it equals one. It is not reported as
      // an edit either.
      selected_ = -1;
      return TRUE;
    case WM_SIZE:
      UIWindow::processMessage(window, message, wParam, lParam);
      keepCaretVisible();
      keepSelectedVisible();
      return 0;
    default: break;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

// ---- ComboBox

ComboBox::ComboBox() : ComboBox(false) {}

// Only the object is made here, so options added before createWindow are kept and appear once the
// window exists.
ComboBox::ComboBox(bool editable) : field_(new ComboField(this, editable)) {}

ComboBox::ComboBox(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_) : ComboBox(false) {
  initFrame(parent, layout_, style_, exStyle_, flag_);
}

ComboBox::~ComboBox() { delete field_; }

HWND ComboBox::createWindow(const char* className, const char* title, HMENU menu) {
  HWND created = UIWindow::createWindow(className, title, menu);
  // The field's window needs the box's as its parent, so a failed box gets none and control()
  // stays null.
  if (!created) return nullptr;
  field_->initFrame(this, kLayoutFill, WS_CHILD | WS_VISIBLE, 0, false);
  field_->createWindow("DUIClearWin", "ComboField", nullptr);
  return created;
}

HWND ComboBox::control() const { return field_->hWnd; }

void ComboBox::addOption(const char* text, bool select) { field_->addOption(text, select); }
void ComboBox::selOption(int index) { field_->selOption(index); }
int ComboBox::getSelected() const { return field_->selected(); }
int ComboBox::getOptionCount() const { return field_->optionCount(); }

LRESULT ComboBox::processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
    case CB_LIMITTEXT:
    case CB_SETITEMHEIGHT:
    case CB_GETITEMHEIGHT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETTEXT:
      // Makes the box look like a single control to code that has only its handle. Before the
      // field's window exists, the base class gets the message.
      if (control()) return SendMessageA(control(), message, wParam, lParam);
      break;
    case WM_SETFOCUS:
      // The frame takes no keys itself, so focus given to it moves on to the field.
      if (control()) SetFocus(control());
      return 0;
    default: break;
  }
  return UIWindow::processMessage(window, message, wParam, lParam);
}

// ---- EditBox

EditBox::EditBox() : ComboBox(true) {}

// Sets up the frame only; createWindow must still be called to get a window.
EditBox::EditBox(UIWindow* parent, int layout_, DWORD style_, DWORD exStyle_, bool flag_) : ComboBox(true) {
  initFrame(parent, layout_, style_, exStyle_, flag_);
}
