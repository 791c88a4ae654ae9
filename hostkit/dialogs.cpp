/*
 * Builds the modal dialogs that ask for a file name and the functions through which a hook can
 * look inside one. runDialog creates a FileDialog on its stack, calls the hook if one is set, then
 * pumps messages until the dialog is finished or has nobody to answer it. Inside the dialog the
 * path field, the file list and the two buttons report by window messages; the field's text is
 * what gets checked and returned, while the list only fills it in. The result is copied to a
 * variable of the file, because the dialog object is gone once runDialog returns.
 */
#include "hostkit/dialogs.h"

#include "hostkit/consoletext.h"

#include <windowsx.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hostkit/editbox.h"
#include "hostkit/lastfiles.h"
#include "hostkit/loop.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "hostkit/toolkitdraw.h"
#include "hostkit/window.h"

namespace {

// Caps how long a dialog with nobody to answer it may go on handling messages. runDialog counts
// from just before the hook is called, so a slow hook uses up part of it.
constexpr auto kUnattendedLimit = std::chrono::seconds(2);

// Null means no hook. While it is set, runDialog treats a dialog as unattended even on a machine
// with a display.
DialogHook dialogHook = nullptr;
void* dialogHookContext = nullptr;

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A push button that sends its parent WM_COMMAND with its id when clicked and released over it.
class PushButton : public UIWindow {
 public:
  // Keeps the label pointer without copying the text, so the string must outlive the button; the
  // callers here pass literals.
  void place(UIWindow* parent, int id_, const char* label_, const RectArea& area) {
    id = id_;
    label = label_;
    initFrame(parent, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
    setFrame(area);
    createWindow("DUIGenWin", label_, nullptr);
  }

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: paint(); return 0;
      case WM_LBUTTONDOWN:
        pressed_ = true;
        // With the mouse captured, the release arrives here even when the pointer has left the
        // button, so pressed_ cannot stay set after a drag off it.
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP:
        // A release whose press began elsewhere is no click.
        if (!pressed_) return 0;
        pressed_ = false;
        ReleaseCapture();
        InvalidateRect(window, nullptr, FALSE);
        // Releasing outside the button cancels the click. The parent may destroy the dialog's
        // window while it handles this message, so the button's own state is settled before it and
        // nothing but the return follows.
        if (clientArea().contains(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) && parentWindow)
          SendMessageA(parentWindow->hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return 0;
      default: return UIWindow::processMessage(window, message, wParam, lParam);
    }
  }

  int id = 0;
  const char* label = "";

 private:
  // Draws through GetDC rather than BeginPaint, so ValidateRect at the end has to clear the update
  // area; without it WM_PAINT would keep coming.
  void paint() {
    RECT update{};
    GetUpdateRect(hWnd, &update, FALSE);
    HDC dc = GetDC(hWnd);
    toolkitdraw::fill(dc, 0, 0, clientWidth, clientHeight, GetSysColor(COLOR_BTNFACE));
    if (pressed_) toolkitdraw::sunken(dc, 0, 0, clientWidth, clientHeight);
    else toolkitdraw::raised(dc, 0, 0, clientWidth, clientHeight);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    int length = static_cast<int>(std::char_traits<char>::length(label));
    GetTextExtentPoint32A(dc, label, length, &size);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    // The label moves one pixel right and down while pressed, to go with the sunken edge.
    int shift = pressed_ ? 1 : 0;
    TextOutA(dc, (clientWidth - size.cx) / 2 + shift, (clientHeight - size.cy) / 2 + shift, label, length);
    SelectObject(dc, previous);
    ReleaseDC(hWnd, dc);
    ValidateRect(hWnd, &update);
  }

  bool pressed_ = false;
};

namespace fs = std::filesystem;

// The regular files of a folder, by name, with their modification dates.
struct ListedFile {
  std::string name;
  std::string date;
};

std::string localDate(fs::file_time_type written) {
  // A file time counts on its own clock, so it is converted to the system clock before it can
  // become a time_t.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  // The format takes 16 characters for a four-digit year, so 32 bytes leave room for the
  // terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Returns what could be read: a folder that cannot be opened gives an empty list, and an error
// midway ends the scan with the files found so far. An empty path lists the current folder.
std::vector<ListedFile> filesIn(const fs::path& folder) {
  std::vector<ListedFile> files;
  std::error_code error;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end; !error && it != end;
       it.increment(error)) {
    // Kept apart from the scan's own error, so one unreadable entry does not end the loop. A file
    // whose time cannot be read is still listed, with an empty date.
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    fs::file_time_type written = it->last_write_time(entryError);
    files.push_back({it->path().filename().string(), entryError ? std::string() : localDate(written)});
  }
  // Compares the names by character code, so "B" comes before "a".
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
  return files;
}

// The folder a typed path is in: the path itself when it is a folder.
fs::path folderOf(const std::string& typed) {
  std::error_code error;
  if (!typed.empty() && fs::is_directory(typed, error)) return fs::path(typed);
  // A bare name such as "a.txt" has no parent and gives an empty path, which filesIn reads as the
  // current folder.
  return fs::path(typed).parent_path();
}

// The dialog's list of the folder's files: a click picks a row and tells the parent
// (WM_COMMAND with LBN_SELCHANGE); the parent moves the choice with the keys.
class FileList : public UIWindow {
 public:
  static constexpr int kId = 100;

  // Needs the window to exist, as it asks for a repaint. The choice and the scroll position are
  // indexes into the old list, so both are reset with it.
  void show(const fs::path& folder) {
    folder_ = folder;
    files = filesIn(folder);
    chosen = -1;
    first_ = 0;
    InvalidateRect(hWnd, nullptr, FALSE);
  }

  // Moves the choice by `delta` rows (from none: the first or the last); true when it moved.
  bool step(int delta) {
    if (files.empty()) return false;
    // With five files and none chosen, Down gives row 0 and Up row 4. At either end the clamp
    // yields the row already chosen, so choose() reports no move.
    int next = chosen < 0 ? (delta > 0 ? 0 : static_cast<int>(files.size()) - 1) : chosen + delta;
    return choose(std::clamp(next, 0, static_cast<int>(files.size()) - 1));
  }

  // False means nothing changed: the row is outside the list or is chosen already. Callers use
  // that to leave the path field alone.
  bool choose(int row) {
    if (row < 0 || row >= static_cast<int>(files.size()) || row == chosen) return false;
    chosen = row;
    // Scrolls no further than needed to show the row. With 10 visible rows and first_ at 0,
    // choosing row 12 gives a lower bound of 3, so rows 3 to 12 are shown.
    first_ = std::clamp(first_, std::max(0, chosen - visibleRows() + 1), chosen);
    InvalidateRect(hWnd, nullptr, FALSE);
    return true;
  }

  // Empty when no row is chosen. With an empty folder_ the result is the bare name, relative to
  // the current folder.
  std::string chosenPath() const {
    return chosen < 0 ? std::string() : (folder_ / files[static_cast<size_t>(chosen)].name).string();
  }
  const fs::path& folder() const { return folder_; }

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: paint(); return 0;
      case WM_ERASEBKGND: return 1;
      case WM_LBUTTONDOWN: {
        int row = first_ + (GET_Y_LPARAM(lParam) - kInset) / rowHeight();
        // The test against kInset is needed because integer division rounds towards zero: a click
        // at y 0 would otherwise count as the first visible row.
        if (GET_Y_LPARAM(lParam) >= kInset && choose(row) && parentWindow)
          SendMessageA(parentWindow->hWnd, WM_COMMAND, MAKEWPARAM(kId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(hWnd));
        return 0;
      }
      default: return UIWindow::processMessage(window, message, wParam, lParam);
    }
  }

  std::vector<ListedFile> files;
  // Index into files, or -1 for none.
  int chosen = -1;

 private:
  static constexpr int kInset = 2;

  // Measured on first use and then kept, so it must not be called before the window exists. The
  // minimum of 1 keeps the divisions by it valid.
  int rowHeight() {
    if (rowHeight_ > 0) return rowHeight_;
    HDC dc = GetDC(hWnd);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32A(dc, "W", 1, &size);
    SelectObject(dc, previous);
    ReleaseDC(hWnd, dc);
    rowHeight_ = std::max(1, static_cast<int>(size.cy) + 2);
    return rowHeight_;
  }
  // Counts whole rows only: a client height of 250 with rows of 15 gives 246 / 15 = 16. At least
  // 1, so that choose() has a usable range in a tiny window.
  int visibleRows() { return std::max(1, (clientHeight - 2 * kInset) / rowHeight()); }

  void paint() {
    RECT update{};
    GetUpdateRect(hWnd, &update, FALSE);
    HDC dc = GetDC(hWnd);
    toolkitdraw::fill(dc, 0, 0, clientWidth, clientHeight, RGB(255, 255, 255));
    toolkitdraw::sunken(dc, 0, 0, clientWidth, clientHeight);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    // Keeps long names and the last row off the sunken border.
    HRGN clip = CreateRectRgn(kInset, kInset, clientWidth - kInset, clientHeight - kInset);
    SelectClipRgn(dc, clip);
    for (int row = 0; row < visibleRows() && first_ + row < static_cast<int>(files.size()); ++row) {
      const ListedFile& file = files[static_cast<size_t>(first_ + row)];
      int top = kInset + row * rowHeight();
      bool isChosen = first_ + row == chosen;
      if (isChosen) toolkitdraw::fill(dc, kInset, top, clientWidth - kInset, top + rowHeight(), RGB(0, 0, 128));
      SetTextColor(dc, isChosen ? RGB(255, 255, 255) : RGB(0, 0, 0));
      SIZE dateSize{};
      // The date is measured first because it is aligned to the right edge.
      GetTextExtentPoint32A(dc, file.date.c_str(), static_cast<int>(file.date.size()), &dateSize);
      TextOutA(dc, kInset + 4, top + 1, file.name.c_str(), static_cast<int>(file.name.size()));
      TextOutA(dc, clientWidth - kInset - 6 - dateSize.cx, top + 1, file.date.c_str(),
               static_cast<int>(file.date.size()));
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, previous);
    ReleaseDC(hWnd, dc);
    ValidateRect(hWnd, &update);
  }

  fs::path folder_;
  int first_ = 0;
  int rowHeight_ = 0;
};

enum class DialogKind { kOpen, kSave };

class FileDialog : public UIWindow {
 public:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 380;

  // Leaves hWnd null when the window cannot be made, which runDialog checks. Otherwise the dialog
  // is shown, filled and focused on return.
  FileDialog(HWND owner, DialogKind kind_, const char* title, const char* proposed) : kind(kind_) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Shrinks to fit a small work area and centres in it. A work area of 1920 by 1040 puts the 520
    // by 380 dialog at 700, 330.
    int width = std::min<int>(kWidth, work.right - work.left);
    int height = std::min<int>(kHeight, work.bottom - work.top);
    int left = work.left + (work.right - work.left - width) / 2;
    int top = work.top + (work.bottom - work.top - height) / 2;
    // Its painting must not cover the field and the buttons.
    initFrame(UIWindow::fromHandle(owner), kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, false);
    setFrame(RectArea(left, top, left + width, top + height));
    title_ = title ? title : "";
    createWindow("DUIGenWin", title_.c_str(), nullptr);
    if (!hWnd) return;
    path.initFrame(this, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
    path.setFrame(RectArea(10, 26, clientWidth - 10, 26 + 21));
    path.createWindow("DUIClearWin", "path", nullptr);
    int buttonTop = clientHeight - 34;
    files.initFrame(this, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
    // The lower limit of 56 keeps the list's bottom edge below its top at 54 when the dialog is
    // very short.
    files.setFrame(RectArea(10, 54, clientWidth - 10, std::max(56, buttonTop - 24)));
    files.createWindow("DUIClearWin", "files", nullptr);
    std::string start = proposal(proposed ? proposed : "");
    // Setting the text this way sends no CBN_EDITCHANGE, so the list has to be filled by the
    // separate call below.
    if (!start.empty()) SendMessageA(path.control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
    files.show(folderOf(start));
    ok.place(this, IDOK, "OK", RectArea(clientWidth - 180, buttonTop, clientWidth - 100, buttonTop + 24));
    cancel.place(this, IDCANCEL, "Cancel", RectArea(clientWidth - 90, buttonTop, clientWidth - 10, buttonTop + 24));
    ShowWindow(hWnd, SW_SHOWNORMAL);
    SetFocus(path.control());
  }

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: paint(); return 0;
      // The path field sends WM_USER to its box's parent when Return is pressed.
      case WM_USER: accept(); return 0;
      case WM_COMMAND: command(LOWORD(wParam), HIWORD(wParam)); return 0;
      // These keys come from the path field, which hands on Escape, and hands on Up and Down
      // because it has no options of its own to step through.
      case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) finish(false);
        else if (wParam == VK_UP || wParam == VK_DOWN) stepThroughFiles(wParam == VK_UP ? -1 : 1);
        return 0;
      // accepted stays false, so closing the window counts as cancelling.
      case WM_CLOSE: finished = true; break;
      default: break;
    }
    return UIWindow::processMessage(window, message, wParam, lParam);
  }

  DialogKind kind;
  EditBox path;
  FileList files;
  PushButton ok;
  PushButton cancel;
  // Ends the loop in runDialog. It is set before the window is destroyed, and may be set while a
  // message is still being handled.
  bool finished = false;
  // True only after accept() has checked the path and stored it in chosen.
  bool accepted = false;
  std::string chosen;

 private:
  void paint() {
    RECT update{};
    // TRUE has the background erased first, since this paint draws text without filling behind it.
    GetUpdateRect(hWnd, &update, TRUE);
    HDC dc = GetDC(hWnd);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    const char* label = kind == DialogKind::kOpen ? "File to open:" : "Save as:";
    TextOutA(dc, 10, 8, label, static_cast<int>(std::char_traits<char>::length(label)));
    if (!complaint_.empty()) {
      SetTextColor(dc, RGB(160, 0, 0));
      TextOutA(dc, 10, 54, complaint_.c_str(), static_cast<int>(complaint_.size()));
    }
    SelectObject(dc, previous);
    ReleaseDC(hWnd, dc);
    ValidateRect(hWnd, &update);
  }

  // A folder proposed is completed with the file last used in it, when that is still there.
  static std::string proposal(const std::string& proposed) {
    std::error_code error;
    // An empty proposal stands for the current folder and so gets its remembered file too. A path
    // that is not a folder is kept as given.
    bool isFolder = proposed.empty() || fs::is_directory(proposed, error);
    if (!isFolder) return proposed;
    std::string last = lastfiles::lastIn(proposed.empty() ? fs::current_path(error).string() : proposed);
    if (last.empty()) return proposed;
    fs::path remembered = (proposed.empty() ? fs::current_path(error) : fs::path(proposed)) / last;
    return fs::is_regular_file(remembered, error) ? remembered.string() : proposed;
  }

  // The buttons are told by id, the list by id and code, and the path field by its code alone.
  void command(int id, int code) {
    if (id == IDOK) accept();
    else if (id == IDCANCEL) finish(false);
    else if (id == FileList::kId && code == LBN_SELCHANGE) takeChosenFile();
    else if (code == CBN_EDITCHANGE) followTypedFolder();
  }

  void stepThroughFiles(int delta) {
    if (files.step(delta)) takeChosenFile();
  }

  void takeChosenFile() {
    std::string chosenPath = files.chosenPath();
    // This does not come back as CBN_EDITCHANGE, so the list keeps its chosen row. Focus then
    // returns to the field, as a click on the list leaves the user there to edit or confirm.
    SendMessageA(path.control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosenPath.c_str()));
    SetFocus(path.control());
  }

  // Typing another folder lists that one.
  void followTypedFolder() {
    fs::path folder = folderOf(fieldText());
    // Typing on within one folder, say from "logs/a" to "logs/ab", must not read the folder again,
    // as show() would drop the choice.
    if (folder != files.folder()) files.show(folder);
  }

  // As long as the field's text is: a path cut to a fixed buffer could name another file.
  std::string fieldText() {
    // The extra byte is for the terminator that WM_GETTEXT writes: a path of 5 characters gets 6
    // bytes, 5 are reported as copied, and the string is cut back to 5.
    std::string text(static_cast<size_t>(SendMessageA(path.control(), WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    LRESULT copied = SendMessageA(path.control(), WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
  }

  // Why `candidate` cannot be used; empty when it can. Saving makes a missing folder.
  std::string fault(const std::string& candidate) const {
    // The error_code overloads make a failed query count as "no" instead of throwing out of a
    // message handler.
    std::error_code error;
    if (candidate.empty()) return "Enter a path.";
    if (kind == DialogKind::kOpen) {
      return fs::is_regular_file(candidate, error) ? "" : "No such file: " + candidate;
    }
    if (fs::is_directory(candidate, error)) return "That is a folder: " + candidate;
    fs::path folder = fs::path(candidate).parent_path();
    // A bare name has no parent folder and is saved in the current one.
    if (folder.empty() || fs::is_directory(folder, error)) return "";
    return System::makeFolder(folder.string().c_str()) ? "" : "Cannot make the folder " + folder.string();
  }

  // Reached from the OK button and from Return in the field. A fault leaves the dialog open;
  // otherwise chosen is set before finish() lets runDialog read it.
  void accept() {
    std::string candidate = fieldText();
    complaint_ = fault(candidate);
    if (!complaint_.empty()) {
      if (sysCon) sysCon->print("fileDialog: %s\n", complaint_.c_str());
      InvalidateRect(hWnd, nullptr, TRUE);
      return;
    }
    chosen = candidate;
    lastfiles::remember(chosen);
    finish(true);
  }

  // Sets both flags before DestroyWindow, because that call sends messages at once. The object
  // itself is a local of runDialog and outlives its window.
  void finish(bool accept_) {
    accepted = accept_;
    finished = true;
    if (hWnd) DestroyWindow(hWnd);
  }

  std::string title_;
  std::string complaint_;
};

// Lives until the next dialog, as the callers keep only the pointer.
std::string lastChosen;

// The owner takes no input while the dialog is up, as with any modal dialog.
class DisabledOwner {
 public:
  // Remembers the owner only if it was enabled, so a window that something else had disabled stays
  // that way afterwards.
  explicit DisabledOwner(HWND owner) : owner_(owner && IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_) EnableWindow(owner_, FALSE);
  }
  ~DisabledOwner() {
    // The owner may have been destroyed while the dialog was up.
    if (owner_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
  }
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  HWND owner_;
};

char* runDialog(HWND owner, DialogKind kind, const char* text, const char* proposed) {
  // Declared before the dialog, so it is destroyed after it and the owner takes input again last.
  DisabledOwner disabled(owner);
  FileDialog dialog(owner, kind, text, proposed);
  if (!dialog.hWnd) return nullptr;
  // Settled before the hook runs, so a hook that removes itself does not turn the dialog into one
  // that waits for a user.
  bool unattended = dialogHook != nullptr || !kitloop::hasDisplay();
  // A socket that keeps reporting never lets the queue run dry; unattended, that must not
  // keep the dialog open either.
  auto giveUp = std::chrono::steady_clock::now() + kUnattendedLimit;
  if (dialogHook) dialogHook(dialog.hWnd, dialogHookContext);
  while (!dialog.finished) {
    bool busy = kitloop::dispatchPending() > 0;
    // The messages just handled may have confirmed the dialog, which must be noticed before an
    // empty queue is taken as nobody answering.
    if (dialog.finished) break;
    // While messages keep arriving the loop goes on without deciding anything, unless nobody is
    // there and the limit has passed.
    if (busy && !(unattended && std::chrono::steady_clock::now() > giveUp)) continue;
    if (unattended || kitloop::stopRequested()) {
      char shown[512];
      consoletext::escape(text ? text : "", text ? std::strlen(text) : 0, shown, sizeof shown);
      if (sysCon) sysCon->print("fileDialog: nobody to answer '%s'; cancelled\n", shown);
      if (dialog.hWnd) DestroyWindow(dialog.hWnd);
      break;
    }
    kitloop::waitForMessages(100);
  }
  if (dialog.hWnd) DestroyWindow(dialog.hWnd);
  // Handles what destroying the window left in the queue while the dialog object still exists.
  kitloop::dispatchPending();
  if (!dialog.accepted) return nullptr;
  // The returned pointer is to this string's own buffer, which the next confirmed dialog
  // overwrites. A cancelled one returns above and leaves it alone.
  lastChosen = dialog.chosen;
  return lastChosen.data();
}

}  // namespace

char* getOpenFilename(HWND owner, const char* text) { return runDialog(owner, DialogKind::kOpen, text, nullptr); }

char* getOpenFilename(HWND owner, const char* text, const char* proposed) {
  return runDialog(owner, DialogKind::kOpen, text, proposed);
}

char* getSaveFilename(HWND owner, const char* text, const char* proposed) {
  return runDialog(owner, DialogKind::kSave, text, proposed);
}

// Null removes the hook. The context is kept as a bare pointer and must stay valid while the hook
// is set.
void setDialogHook(DialogHook hook, void* context) {
  dialogHook = hook;
  dialogHookContext = context;
}

// The cast gives null for a window that is not a file dialog, and the functions below then answer
// null or 0 in the same way.
HWND dialogPathField(HWND dialog) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  return window ? window->path.control() : nullptr;
}

HWND dialogFileList(HWND dialog) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  return window ? window->files.hWnd : nullptr;
}

int dialogFileCount(HWND dialog) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  return window ? static_cast<int>(window->files.files.size()) : 0;
}

// Points into the list's own entry, so it is valid until the list shows another folder or the
// dialog ends.
const char* dialogFileName(HWND dialog, int row) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  if (!window || row < 0 || row >= dialogFileCount(dialog)) return nullptr;
  return window->files.files[static_cast<size_t>(row)].name.c_str();
}

// An empty string means the file's time could not be read; null means there is no such row.
const char* dialogFileDate(HWND dialog, int row) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  if (!window || row < 0 || row >= dialogFileCount(dialog)) return nullptr;
  return window->files.files[static_cast<size_t>(row)].date.c_str();
}

// Ids other than IDOK and IDCANCEL give null.
HWND dialogButton(HWND dialog, int id) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  if (!window) return nullptr;
  if (id == IDOK) return window->ok.hWnd;
  return id == IDCANCEL ? window->cancel.hWnd : nullptr;
}
