#include "hostkit/dialogs.h"

#include "hostkit/consoletext.h"

#include <windowsx.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "hostkit/editbox.h"
#include "hostkit/loop.h"
#include "hostkit/stream.h"
#include "hostkit/system.h"
#include "hostkit/toolkitdraw.h"
#include "hostkit/window.h"

namespace {

constexpr auto kUnattendedLimit = std::chrono::seconds(2);

DialogHook dialogHook = nullptr;
void* dialogHookContext = nullptr;

constexpr COLORREF kBlack = RGB(0, 0, 0);

// A push button that sends its parent WM_COMMAND with its id when clicked and released over it.
class PushButton : public UIWindow {
 public:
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
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_LBUTTONUP:
        if (!pressed_) return 0;
        pressed_ = false;
        ReleaseCapture();
        InvalidateRect(window, nullptr, FALSE);
        if (clientArea().contains(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) && parentWindow)
          SendMessageA(parentWindow->hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        return 0;
      default: return UIWindow::processMessage(window, message, wParam, lParam);
    }
  }

  int id = 0;
  const char* label = "";

 private:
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
    int shift = pressed_ ? 1 : 0;
    TextOutA(dc, (clientWidth - size.cx) / 2 + shift, (clientHeight - size.cy) / 2 + shift, label, length);
    SelectObject(dc, previous);
    ReleaseDC(hWnd, dc);
    ValidateRect(hWnd, &update);
  }

  bool pressed_ = false;
};

enum class DialogKind { kOpen, kSave };

class FileDialog : public UIWindow {
 public:
  static constexpr int kWidth = 440;
  static constexpr int kHeight = 140;

  FileDialog(HWND owner, DialogKind kind_, const char* title, const char* proposed) : kind(kind_) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int left = work.left + (work.right - work.left - kWidth) / 2;
    int top = work.top + (work.bottom - work.top - kHeight) / 2;
    initFrame(UIWindow::fromHandle(owner), kLayoutFrame, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false);
    setFrame(RectArea(left, top, left + kWidth, top + kHeight));
    title_ = title ? title : "";
    createWindow("DUIGenWin", title_.c_str(), nullptr);
    if (!hWnd) return;
    path.initFrame(this, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
    path.setFrame(RectArea(10, 26, clientWidth - 10, 26 + 21));
    path.createWindow("DUIClearWin", "path", nullptr);
    if (proposed) SendMessageA(path.control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(proposed));
    int buttonTop = clientHeight - 34;
    ok.place(this, IDOK, "OK", RectArea(clientWidth - 180, buttonTop, clientWidth - 100, buttonTop + 24));
    cancel.place(this, IDCANCEL, "Cancel", RectArea(clientWidth - 90, buttonTop, clientWidth - 10, buttonTop + 24));
    ShowWindow(hWnd, SW_SHOWNORMAL);
    SetFocus(path.control());
  }

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_PAINT: paint(); return 0;
      case WM_USER: accept(); return 0;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) accept();
        else if (LOWORD(wParam) == IDCANCEL) finish(false);
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) finish(false);
        return 0;
      case WM_CLOSE: finished = true; break;
      default: break;
    }
    return UIWindow::processMessage(window, message, wParam, lParam);
  }

  DialogKind kind;
  EditBox path;
  PushButton ok;
  PushButton cancel;
  bool finished = false;
  bool accepted = false;
  std::string chosen;

 private:
  void paint() {
    RECT update{};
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

  // As long as the field's text is: a path cut to a fixed buffer could name another file.
  std::string fieldText() {
    std::string text(static_cast<size_t>(SendMessageA(path.control(), WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    LRESULT copied = SendMessageA(path.control(), WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
  }

  // Why `candidate` cannot be used; empty when it can.
  std::string fault(const std::string& candidate) const {
    namespace fs = std::filesystem;
    std::error_code error;
    if (candidate.empty()) return "Enter a path.";
    if (kind == DialogKind::kOpen) {
      return fs::is_regular_file(candidate, error) ? "" : "No such file: " + candidate;
    }
    if (fs::is_directory(candidate, error)) return "That is a folder: " + candidate;
    fs::path folder = fs::path(candidate).parent_path();
    return folder.empty() || fs::is_directory(folder, error) ? "" : "No such folder: " + folder.string();
  }

  void accept() {
    std::string candidate = fieldText();
    complaint_ = fault(candidate);
    if (!complaint_.empty()) {
      if (sysCon) sysCon->print("fileDialog: %s\n", complaint_.c_str());
      InvalidateRect(hWnd, nullptr, TRUE);
      return;
    }
    chosen = candidate;
    finish(true);
  }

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
  explicit DisabledOwner(HWND owner) : owner_(owner && IsWindowEnabled(owner) ? owner : nullptr) {
    if (owner_) EnableWindow(owner_, FALSE);
  }
  ~DisabledOwner() {
    if (owner_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
  }
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  HWND owner_;
};

char* runDialog(HWND owner, DialogKind kind, const char* text, const char* proposed) {
  DisabledOwner disabled(owner);
  FileDialog dialog(owner, kind, text, proposed);
  if (!dialog.hWnd) return nullptr;
  bool unattended = dialogHook != nullptr || !kitloop::hasDisplay();
  // A socket that keeps reporting never lets the queue run dry; unattended, that must not
  // keep the dialog open either.
  auto giveUp = std::chrono::steady_clock::now() + kUnattendedLimit;
  if (dialogHook) dialogHook(dialog.hWnd, dialogHookContext);
  while (!dialog.finished) {
    bool busy = kitloop::dispatchPending() > 0;
    if (dialog.finished) break;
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
  kitloop::dispatchPending();
  if (!dialog.accepted) return nullptr;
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

void setDialogHook(DialogHook hook, void* context) {
  dialogHook = hook;
  dialogHookContext = context;
}

HWND dialogPathField(HWND dialog) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  return window ? window->path.control() : nullptr;
}

HWND dialogButton(HWND dialog, int id) {
  auto* window = dynamic_cast<FileDialog*>(UIWindow::fromHandle(dialog));
  if (!window) return nullptr;
  if (id == IDOK) return window->ok.hWnd;
  return id == IDCANCEL ? window->cancel.hWnd : nullptr;
}
