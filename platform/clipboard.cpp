// The clipboard: CF_TEXT only. With a display the text is the display's (present.h);
// without one it stays in this process. The opener, the blocks and who may touch them
// follow Windows: SetClipboardData takes its block, GetClipboardData's block lasts until
// the clipboard is closed or emptied.
#include <cstring>
#include <string>

#include "core.h"
#include "present.h"

namespace kitwin {

namespace {

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  // The text set in this process; the display's clipboard may have moved on since.
  bool holdsText = false;
  std::string text;
  HGLOBAL given = nullptr;    // the block SetClipboardData took
  HGLOBAL fetched = nullptr;  // a block GetClipboardData made for text from the display
};

Clipboard& board() {
  static Clipboard* b = new Clipboard;
  return *b;
}

void release(HGLOBAL& block) {
  if (block) GlobalFree(block);
  block = nullptr;
}

std::string textIn(HANDLE block) {
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  size_t size = GlobalSize(block);
  std::string text(bytes, bytes ? strnlen(bytes, size) : 0);
  GlobalUnlock(block);
  return text;
}

HGLOBAL blockOf(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return nullptr;
  char* bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

}  // namespace

}  // namespace kitwin

using namespace kitwin;

extern "C" {

BOOL OpenClipboard(HWND owner) {
  Clipboard& b = board();
  if (b.open && b.opener != owner) return FALSE;
  b.open = true;
  b.opener = owner;
  return TRUE;
}

BOOL CloseClipboard(void) {
  Clipboard& b = board();
  if (!b.open) return FALSE;
  release(b.fetched);
  b.open = false;
  b.opener = nullptr;
  return TRUE;
}

BOOL EmptyClipboard(void) {
  Clipboard& b = board();
  if (!b.open) return FALSE;
  release(b.given);
  release(b.fetched);
  b.holdsText = false;
  b.text.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& b = board();
  if (!b.open || format != CF_TEXT || !data) return nullptr;
  if (b.given != data) release(b.given);
  b.given = data;
  b.text = textIn(data);
  b.holdsText = true;
  if (Presenter* p = presenter()) p->ownClipboard(b.text);
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& b = board();
  if (!b.open || format != CF_TEXT) return nullptr;
  Presenter* p = presenter();
  if (p && !p->ownsClipboard()) {
    std::string text;
    if (!p->clipboardText(text)) return nullptr;
    release(b.fetched);
    b.fetched = blockOf(text);
    return b.fetched;
  }
  if (!b.holdsText) return nullptr;
  if (!b.given) b.given = blockOf(b.text);
  return b.given;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (format != CF_TEXT) return FALSE;
  if (Presenter* p = presenter()) return p->clipboardTaken() ? TRUE : FALSE;
  return board().holdsText ? TRUE : FALSE;
}

}  // extern "C"
