// Drives the window layer with a byte string read as a program of calls: windows created,
// moved, shown, hidden and destroyed, drawing with any coordinates, scroll bars, device input
// and pumping. Nothing may crash, overflow, leak or hang.
#include <kitwin.h>
#include <kitwin_test.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns the input into at most 400 calls on the window layer. Each step reads one byte to choose a
// call, then more bytes for its window and arguments. The list of windows and one device context
// live across the steps, so a call meets whatever state the earlier ones left. Reads past the end
// give 0, which lets a step that runs out of bytes still finish. After the last step the waiting
// messages are pumped, the device context is released and the layer is reset for the next input.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Near values lie between -299 and 299: 1000 becomes 100. One kind in sixteen is far: 32767
  // becomes 2147450879, while -32768 would fall below the int range and is clamped to INT32_MIN.
  int coord() {  // mostly small, sometimes far away
    const uint8_t kind = byte();
    const int16_t v = static_cast<int16_t>(byte() | (byte() << 8));
    if (kind % 16 == 0) return static_cast<int>(std::clamp<int64_t>(int64_t{v} * 65537, INT32_MIN, INT32_MAX));
    return v % 300;
  }
  // Gives 0 to 299, so windows without any width or height occur too.
  int size() { return byte() % 200 + (byte() & 1 ? 100 : 0); }  // huge windows only slow it down

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

LRESULT CALLBACK fuzzProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    TextOutA(dc, 2, 2, "paint", 5);
    EndPaint(w, &ps);
    return 0;
  }
  if (m == WM_VSCROLL && (LOWORD(wp) == SB_THUMBPOSITION || LOWORD(wp) == SB_THUMBTRACK)) {
    const int old = GetScrollPos(w, SB_VERT);
    SetScrollPos(w, SB_VERT, HIWORD(wp), TRUE);
    // The new position is read back because the control may not accept the one asked for; the
    // content then moves by the real change. Going from 10 to 40 scrolls by -30, which is upwards.
    ScrollWindow(w, 0, old - GetScrollPos(w, SB_VERT), nullptr, nullptr);
    return 0;
  }
  // Capture keeps the mouse messages of a drag coming to this window until the button is released.
  // Both messages still go on to DefWindowProcA.
  if (m == WM_LBUTTONDOWN) SetCapture(w);
  if (m == WM_LBUTTONUP) ReleaseCapture();
  return DefWindowProcA(w, m, wp, lp);
}

// Runs its body for the first input only, as the window class stays registered for the whole
// process. Headless mode is set before anything else touches the layer.
void setUpOnce() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  KitSetHeadless(1);
  WNDCLASSA c{};
  c.lpfnWndProc = fuzzProc;
  c.lpszClassName = "KitFuzzWin";
  // A class brush may be a system colour index plus one; the one keeps colour 0 apart from "no
  // brush".
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassA(&c);
}

// step indexes this with a byte % 3, so that number must follow the count of styles here.
const DWORD kStyles[] = {WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_POPUP | WS_VISIBLE | WS_VSCROLL,
                         WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL};

void step(Reader& in, std::vector<HWND>& windows, HDC& dc, HWND& dcWindow) {
  // With no windows yet this gives null and uses up no byte. Handles stay in the list after
  // DestroyWindow, so a pick can also be a window that is gone.
  auto pick = [&]() -> HWND { return windows.empty() ? nullptr : windows[in.byte() % windows.size()]; };
  switch (in.byte() % 16) {
    case 0:
      windows.push_back(CreateWindowExA(in.byte() & 1 ? WS_EX_CLIENTEDGE : 0, "KitFuzzWin", "fuzz",
                                        kStyles[in.byte() % 3], in.coord(), in.coord(), in.size(), in.size(), nullptr,
                                        nullptr, nullptr, nullptr));
      break;
    case 1:
      if (HWND p = pick())
        windows.push_back(CreateWindowExA(0, "KitFuzzWin", "",
                                          WS_CHILD | WS_VISIBLE | (in.byte() & 1 ? WS_CLIPSIBLINGS : 0), in.coord(),
                                          in.coord(), in.size(), in.size(), p, nullptr, nullptr, nullptr));
      break;
    case 2: DestroyWindow(pick()); break;
    case 3: MoveWindow(pick(), in.coord(), in.coord(), in.size(), in.size(), TRUE); break;
    case 4: ShowWindow(pick(), in.byte() & 1 ? SW_HIDE : SW_SHOWNORMAL); break;
    case 5: {
      // The edges are independent, so left may lie beyond right and top below bottom.
      RECT r{in.coord(), in.coord(), in.coord(), in.coord()};
      InvalidateRect(pick(), in.byte() & 1 ? &r : nullptr, in.byte() & 1);
      break;
    }
    case 6:
      // One device context is held at a time, and it is released with the window it was got from;
      // dc and dcWindow therefore change together.
      if (dc) ReleaseDC(dcWindow, dc);
      dcWindow = pick();
      dc = GetDC(dcWindow);
      break;
    case 7: {
      RECT r{in.coord(), in.coord(), in.coord(), in.coord()};
      // Stock objects 0 to 5 are the brushes; 6 is already a pen, which would not fit the cast.
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(in.byte() % 6)));
      break;
    }
    case 8:
      MoveToEx(dc, in.coord(), in.coord(), nullptr);
      LineTo(dc, in.coord(), in.coord());
      break;
    case 9: {
      char text[16];
      // At most 15 characters, which fit in text; TextOutA takes the length, so no terminator is
      // needed.
      const int n = in.byte() % 16;
      for (int i = 0; i < n; ++i) text[i] = static_cast<char>(in.byte());
      SetBkMode(dc, in.byte() & 1 ? TRANSPARENT : OPAQUE);
      TextOutA(dc, in.coord(), in.coord(), text, n);
      break;
    }
    case 10: {
      HRGN r = CreateRectRgn(in.coord(), in.coord(), in.coord(), in.coord());
      SelectClipRgn(dc, in.byte() & 1 ? r : nullptr);
      // SelectClipRgn works on a copy of the region, so it can be deleted at once.
      DeleteObject(r);
      break;
    }
    case 11: ScrollWindow(pick(), in.coord(), in.coord(), nullptr, nullptr); break;
    case 12: {
      HWND w = pick();
      SetScrollRange(w, SB_VERT, in.coord(), in.coord(), TRUE);
      SetScrollPos(w, SB_VERT, in.coord(), TRUE);
      break;
    }
    case 13: {
      HWND w = pick();
      const uint8_t what = in.byte();
      const int x = in.coord(), y = in.coord();
      // The low two bits choose the action and the higher ones its details: 9 gives 9 % 4 = 1, a
      // press, with button (9 >> 2) % 3 = 2.
      if (what % 4 == 0) KitTestFrameMouse(w, x, y, what & 4, what & 8);
      else if (what % 4 == 1) KitTestMouseDown(w, x, y, (what >> 2) % 3);
      else if (what % 4 == 2) KitTestMouseUp(w, x, y, (what >> 2) % 3);
      else KitTestMouseMove(w, x, y);
      break;
    }
    case 14: {
      const uint8_t vk = in.byte();
      KitTestKey(vk, static_cast<char>(in.byte()));
      if (in.byte() & 1) SetFocus(pick());
      break;
    }
    case 15: KitTestPump(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  Reader in(data, size);
  std::vector<HWND> windows;
  HDC dc = nullptr;
  HWND dcWindow = nullptr;
  // The step limit bounds the time that one long input can take.
  for (int steps = 0; !in.done() && steps < 400; ++steps) step(in, windows, dc, dcWindow);
  KitTestPump();
  if (dc) ReleaseDC(dcWindow, dc);
  KitTestReset();
  return 0;
}
