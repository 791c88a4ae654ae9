// Combo boxes: a text field over a list of entries.
//
// The box's inner control (control()) is the window that takes the keys, the focus and the
// combo box messages (CB_LIMITTEXT, WM_GETTEXT, WM_SETTEXT, WM_SETFONT). A box taller than
// its field shows the list below the field at all times; a box no taller than its field
// steps through the list with the Up and Down keys and drops it with its arrow button: below
// the field, or above it when the work area has no room for it below. Enter sends the
// box's parent WM_USER with lParam pointing to the text (valid during that call).
// Every edit typed into an edit box (characters, Backspace, Delete) sends the box's parent
// WM_COMMAND with CBN_EDITCHANGE in the high word and the box in lParam; a list row taken
// with the mouse (in a tall box's list or the dropped one) sends CBN_SELENDOK the same way
// (stepping with the keys does not). Escape, unless it closes a dropped list, and Up and
// Down in a box with no entries go to the box's parent as WM_KEYDOWN.
// CB_SETITEMHEIGHT with index 0 sets the height of the list's rows (a line and 2 pixels
// unless set); the field's height (index -1) follows the font and cannot be set.
#pragma once

#include "hostkit/window.h"

class ComboField;

class ComboBox : public UIWindow {
 public:
  ComboBox();
  ComboBox(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
  ~ComboBox();

  HWND createWindow(const char* className, const char* title, HMENU menu) override;
  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Appends an entry to the list; `select` also shows it in the field.
  void addOption(const char* text, bool select);
  // Shows entry `index` in the field, all of its text selected; out of range: nothing.
  void selOption(int index);
  int getSelected() const;
  int getOptionCount() const;

  // The inner control; null before createWindow.
  HWND control() const;

 protected:
  explicit ComboBox(bool editable);
  ComboField* field_;
};

// A combo box whose text can be edited: caret, typing, Backspace, Delete, Home, End and the
// arrow keys (with Shift they extend the selection), Ctrl+A selects all; the whole text is
// selected when it gets the focus.
class EditBox : public ComboBox {
 public:
  EditBox();
  EditBox(UIWindow* parent, int layout, DWORD style, DWORD exStyle, bool flag);
};
