// The file question as the user sees it on the screen once its paints ran: the path field
// and both buttons show, not only the line above them.
#include <gtest/gtest.h>

#include <windows.h>

#include "hostkit/dialogs.h"
#include "hostkit/loop.h"

namespace {

// Whether any pixel on the screen inside `window` differs from `background`, and whether
// any is white.
struct Shown {
  bool differs = false;
  bool white = false;
};

Shown onScreen(HWND window, COLORREF background) {
  Shown shown;
  RECT area{};
  GetWindowRect(window, &area);
  HDC screen = GetDC(nullptr);
  for (int y = area.top + 1; y < area.bottom - 1; y += 2)
    for (int x = area.left + 1; x < area.right - 1; x += 2) {
      const COLORREF c = GetPixel(screen, x, y);
      shown.differs = shown.differs || c != background;
      shown.white = shown.white || c == RGB(255, 255, 255);
    }
  ReleaseDC(nullptr, screen);
  return shown;
}

struct Seen {
  Shown field, ok, cancel;
};

void look(HWND dialog, void* context) {
  auto* seen = static_cast<Seen*>(context);
  SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // What the dialog's own loop would do before the user looks.
  for (int i = 0; i < 100 && kitloop::dispatchPending() > 0; ++i) {
  }
  GdiFlush();
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  seen->field = onScreen(dialogPathField(dialog), face);
  seen->ok = onScreen(dialogButton(dialog, IDOK), face);
  seen->cancel = onScreen(dialogButton(dialog, IDCANCEL), face);
  PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST(FileQuestionTest, TheFieldAndBothButtonsShow) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "Save" : "Open");
    Seen seen;
    setDialogHook(look, &seen);
    if (save) getSaveFilename(nullptr, "Save as", "level.kmb");
    else getOpenFilename(nullptr, "Open");
    setDialogHook(nullptr, nullptr);
    EXPECT_TRUE(seen.field.white) << "the path field's white face";
    EXPECT_TRUE(seen.ok.differs) << "OK";
    EXPECT_TRUE(seen.cancel.differs) << "Cancel";
  }
}

}  // namespace
