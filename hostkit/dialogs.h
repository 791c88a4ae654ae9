// Modal file-name dialogs: the dialog text as title, a path field, the files of its folder
// (names and dates; a click or Up and Down put one in the field), OK and Cancel.
#pragma once

#include <windows.h>

// The path the user confirmed, or null when cancelled. The text stays valid until the next
// dialog. An open dialog accepts only an existing file; a save dialog a path that is not a
// folder, making its folder when missing; anything else leaves the dialog open with a line
// saying why. A proposed folder (or none: the current folder) starts with the file last
// confirmed in it, remembered across runs (hostkit/lastfiles.h).
char* getOpenFilename(HWND owner, const char* text);
// As above, the path field starting with `proposed` (may be null).
char* getOpenFilename(HWND owner, const char* text, const char* proposed);
// `proposed` (may be null) is the path the field starts with.
char* getSaveFilename(HWND owner, const char* text, const char* proposed);

// Tests answer dialogs through a hook, called once the dialog is shown, with its window;
// it injects input or sends messages. While a hook is set, and whenever there is no
// display, a dialog that is still open once the messages run out ends as cancelled, so
// nothing waits for a user who is not there.
typedef void (*DialogHook)(HWND dialog, void* context);
void setDialogHook(DialogHook hook, void* context);
// The dialog's path field (the inner control of its edit box) and its buttons (IDOK,
// IDCANCEL), for hooks.
HWND dialogPathField(HWND dialog);
HWND dialogButton(HWND dialog, int id);
// The file list, its rows (by name) and each row's name and modification date.
HWND dialogFileList(HWND dialog);
int dialogFileCount(HWND dialog);
const char* dialogFileName(HWND dialog, int row);
const char* dialogFileDate(HWND dialog, int row);
