// The edit box fed any sequence of keys, characters, clicks, drags, limits, entries and
// resizes: it must never crash, and what WM_GETTEXT gives must stay consistent.
#include <kitwin.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "hostkit/editbox.h"
#include "hostkit/loop.h"

namespace {

// Plays the input as a series of actions on one edit box inside a popup, both made anew for each
// input. Each round takes one byte to choose among nine actions and further bytes for its details,
// then reads the text back and checks it against the reported length and the typing limit. A
// failed check aborts, which the fuzzer records as a crash. Bytes missing at the end read as 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  // At most 11 characters, fewer when the input ends. A zero byte may be among them, and callers
  // passing c_str() then hand over only the part before it.
  std::string text() {
    std::string s;
    for (int n = next() % 12; n > 0 && more(); --n) s.push_back(static_cast<char>(next()));
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class Popup final : public UIWindow {
 public:
  using UIWindow::UIWindow;
};
class Box final : public EditBox {
 public:
  using EditBox::EditBox;
};

constexpr int kKeys[] = {VK_LEFT, VK_RIGHT,  VK_HOME,  VK_END,    VK_BACK, VK_DELETE, VK_UP,
                         VK_DOWN, VK_RETURN, VK_SHIFT, VK_ESCAPE, VK_F4,   'A'};

// The result ends at the first zero byte, so its size is the length of the text as a C string.
std::string fieldText(HWND control) {
  char buffer[4096];
  SendMessageA(control, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "edit box: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool headless = (KitSetHeadless(1), true);
  (void)headless;
  Input in(data, size);
  // Held in optionals so that the end of the input can destroy them in a chosen order.
  std::optional<Popup> popup;
  popup.emplace(nullptr, kLayoutFrame, WS_POPUP | WS_VISIBLE, 0, false);
  popup->setFrame(RectArea(0, 0, 300, 200));
  popup->createWindow("DUIGenWin", "popup", nullptr);
  std::optional<Box> box;
  box.emplace(&*popup, kLayoutFrame, WS_CHILD | WS_VISIBLE, 0, false);
  box->setFrame(RectArea(2, 2, 2 + 40 + in.next(), 2 + 10 + in.next() % 150));
  box->createWindow("DUIClearWin", "blah", nullptr);
  HWND control = box->control();
  size_t limit = 0;
  while (in.more()) {
    // Taken before the action, for the limit check after it.
    size_t before = fieldText(control).size();
    bool typing = false;
    switch (in.next() % 9) {
      case 0:
        SendMessageA(control, WM_CHAR, in.next(), 0);
        typing = true;
        break;
      case 1: SendMessageA(control, WM_KEYDOWN, kKeys[in.next() % (sizeof kKeys / sizeof kKeys[0])], 0); break;
      case 2:
        // 0 to 19; the check below treats 0 as no limit.
        limit = in.next() % 20;
        SendMessageA(control, CB_LIMITTEXT, limit, 0);
        break;
      case 3: {
        std::string entry = in.text();
        box->addOption(entry.c_str(), in.next() & 1);
        break;
      }
      // Runs from -2 to 253, so negative indexes and ones past the last entry are tried.
      case 4: box->selOption(static_cast<int>(in.next()) - 2); break;
      case 5: {
        int x = in.next();
        int y = in.next();
        SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(in.next(), y));
        // The release is at the point of the press, not where the drag went.
        SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        break;
      }
      case 6: {
        std::string text = in.text();
        SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        break;
      }
      case 7: box->setFrame(RectArea(2, 2, 2 + in.next(), 2 + in.next())); break;
      default: kitloop::dispatchPending(); break;
    }
    std::string now = fieldText(control);
    check(SendMessageA(control, WM_GETTEXTLENGTH, 0, 0) == static_cast<LRESULT>(std::strlen(now.c_str())),
          "WM_GETTEXTLENGTH disagrees with WM_GETTEXT");
    // Text may already be longer than a limit set later, and typing must then not lengthen it.
    // With limit 5, a text of 8 may stay at 8, and one of 3 may grow to 5.
    if (typing && limit > 0) check(now.size() <= std::max(before, limit), "typing went past the limit");
  }
  kitloop::dispatchPending();
  // The box goes first because it was given a pointer to the popup. The dispatch after both are
  // gone handles what their destruction left waiting, before the next input starts.
  box.reset();
  popup.reset();
  kitloop::dispatchPending();
  return 0;
}
