// Top-level windows as X11 windows: their surfaces are put on screen, and what the server
// reports (exposure, buttons, motion, keys, focus, size, the window manager's close) goes to
// the layer's input entry points.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "input.h"
#include "present.h"

namespace kitwin {

namespace {

// Letters of either case fold to one code, so XK_a and XK_A both give 'A' (65). The range tests
// rely on keysyms and VK codes running in step: XK_F5 is XK_F1 + 4 and becomes VK_F1 + 4. A sym
// with no entry here and no character gives 0, and handle then reports no key.
UINT virtualKey(KeySym k, unsigned char ch) {
  if (k >= XK_a && k <= XK_z) return static_cast<UINT>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<UINT>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<UINT>('0' + (k - XK_0));
  if (k >= XK_F1 && k <= XK_F12) return static_cast<UINT>(VK_F1 + (k - XK_F1));
  // The keypad sends digit keysyms when Num Lock applies and XK_KP_Home, XK_KP_Left and the like
  // otherwise, so one physical key can reach either this range or the switch.
  if (k >= XK_KP_0 && k <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (k - XK_KP_0));
  switch (k) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_Insert: return VK_INSERT;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_minus: return VK_OEM_MINUS;
    case XK_plus:
    case XK_equal: return VK_OEM_PLUS;
    case XK_comma: return VK_OEM_COMMA;
    case XK_period: return VK_OEM_PERIOD;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    case XK_KP_Decimal: return VK_DECIMAL;
  }
  return ch ? ch : 0;
}

// The layer's texts are Latin-1 bytes; X clients speak UTF-8 (UTF8_STRING) or Latin-1 (STRING).
// Ill-formed UTF-8 and characters beyond Latin-1 become '?'.
std::string recoded(const std::string& text, UINT from, UINT to) {
  // MultiByteToWideChar treats a zero length as an error, so empty text returns before any
  // conversion.
  if (text.empty()) return text;
  const int length = static_cast<int>(text.size());
  // Both conversions run twice, first with no buffer to learn the size, then to fill it. Lengths
  // are passed explicitly, so no terminator is counted and embedded zero bytes survive. Latin-1 E9
  // becomes one wide unit, then the two UTF-8 bytes C3 A9.
  std::vector<WCHAR> wide(static_cast<size_t>(MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0)));
  const int units = MultiByteToWideChar(from, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  // WideCharToMultiByte rejects WC_NO_BEST_FIT_CHARS for CP_UTF8. Towards Latin-1 the flag stops
  // look-alike substitutions, so an unmappable character turns into the default one.
  const DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  std::string out(static_cast<size_t>(WideCharToMultiByte(to, flags, wide.data(), units, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(to, flags, wide.data(), units, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
}

// Windows code page number of ISO 8859-1, where each byte equals its Unicode code point.
const UINT kLatin1 = 28591;

std::string utf8Of(const std::string& latin1) { return recoded(latin1, kLatin1, CP_UTF8); }
std::string latin1Of(const std::string& utf8) { return recoded(utf8, CP_UTF8, kLatin1); }

// How long a paste waits for the clipboard's owner to answer.
constexpr int kClipboardWaitMs = 1000;
// Texts beyond this would need the INCR protocol, which is not spoken here.
constexpr size_t kLargestClipboard = 256 * 1024;

// Owns the display connection and the windows made on it. byX_ and byHandle_ mirror each other:
// calls from the layer go from handle to X window, events go the other way. Clipboard traffic uses
// a separate hidden window, clip_, which is in neither map.
class X11Presenter final : public Presenter {
 public:
  explicit X11Presenter(Display* d) : display_(d) {
    screen_ = DefaultScreen(d);
    // False makes the server create an atom that does not exist yet, so these lookups do not
    // depend on another client having used the name before.
    deleteAtom_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    targets_ = XInternAtom(d, "TARGETS", False);
    textAtom_ = XInternAtom(d, "TEXT", False);
    incr_ = XInternAtom(d, "INCR", False);
    landing_ = XInternAtom(d, "KIT_CLIPBOARD", False);
    depth_ = DefaultDepth(d, screen_);
  }
  // Windows go before the connection, since every request needs an open display. Entries already
  // removed by destroy are no longer in byX_, so nothing is destroyed twice.
  ~X11Presenter() override {
    for (auto& [xw, h] : byX_) XDestroyWindow(display_, xw);
    if (clip_) XDestroyWindow(display_, clip_);
    XCloseDisplay(display_);
  }

  void ownClipboard(const std::string& latin1) override {
    // Cut to 262144 bytes at most, before ownership is claimed, so the text is in place for any
    // request that follows.
    clipText_ = latin1.substr(0, kLargestClipboard);
    XSetSelectionOwner(display_, clipboard_, clipWindow(), CurrentTime);
    // XSetSelectionOwner returns no result, so the server is asked who holds the selection now.
    // This round trip decides owned_; clip_ is already set because clipWindow() ran in the line
    // above.
    owned_ = XGetSelectionOwner(display_, clipboard_) == clip_;
    XFlush(display_);
  }

  bool ownsClipboard() override { return owned_; }

  bool clipboardTaken() override { return owned_ || XGetSelectionOwner(display_, clipboard_) != 0; }

  bool clipboardText(std::string& latin1) override {
    // Our own text is returned directly. Asking the server would send a SelectionRequest to clip_,
    // which only handle answers, while awaitSelection looks for nothing but SelectionNotify and
    // would wait until its time ran out.
    if (owned_) {
      latin1 = clipText_;
      return true;
    }
    if (XGetSelectionOwner(display_, clipboard_) == 0) return false;
    // UTF8_STRING is tried first, STRING only if the owner refuses it or its answer cannot be
    // read. A timeout ends the whole attempt, so a silent owner costs one wait, not two.
    for (Atom target : {utf8_, static_cast<Atom>(XA_STRING)}) {
      // Clears whatever an earlier transfer left, so readLanding cannot take old data for the new
      // answer. The clipWindow() call also makes sure clip_ exists before the next line uses it.
      XDeleteProperty(display_, clipWindow(), landing_);
      XConvertSelection(display_, clipboard_, target, landing_, clip_, CurrentTime);
      XFlush(display_);
      XEvent e;
      if (!awaitSelection(e)) return false;      // the owner did not answer in time
      if (e.xselection.property == 0) continue;  // not in this form
      if (readLanding(latin1)) return true;
    }
    return false;
  }

  // For a caller that waits on the descriptor. Xlib may already have read events into its own
  // queue, for instance during awaitSelection, and those no longer make the descriptor readable;
  // dispatchEvents has to drain them.
  int connectionFd() override { return ConnectionNumber(display_); }

  SIZE screenSize() override { return {DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)}; }

  // The window manager's _NET_WORKAREA: x, y, width, height per desktop; the first is taken.
  bool workArea(RECT& area) override {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom workArea = XInternAtom(display_, "_NET_WORKAREA", False);
    // The length 4 counts 32-bit items, which limits the read to the first desktop's four values.
    if (XGetWindowProperty(display_, RootWindow(display_, screen_), workArea, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success)
      return false;
    bool found = type == XA_CARDINAL && format == 32 && count >= 4;
    if (found) {
      const auto* v = reinterpret_cast<const long*>(data);  // format 32 comes as longs
      // Position and size become edges: 0, 27, 1920, 1053 gives left 0, top 27, right 1920, bottom
      // 1080.
      const RECT said{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                      static_cast<LONG>(v[1] + v[3])};
      const SIZE s = screenSize();
      // Only a non-empty rectangle lying wholly on the screen is accepted; edges equal to the
      // screen's are fine. Otherwise area is left untouched and false is returned.
      found = said.left >= 0 && said.top >= 0 && said.right <= s.cx && said.bottom <= s.cy && said.left < said.right &&
              said.top < said.bottom;
      if (found) area = said;
    }
    if (data) XFree(data);
    return found;
  }

  // Creates the window unmapped; it appears only once show maps it. The maps are filled before any
  // event for it can be dispatched, as handle drops events of windows it does not know.
  void create(HWND h, const RECT& r, const char* title) override {
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(display_, screen_);
    // The server sends only the selected kinds of event. StructureNotifyMask is what brings
    // ConfigureNotify, and with it the size reports.
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    ::Window xw = XCreateWindow(display_, RootWindow(display_, screen_), r.left, r.top, width(r), height(r), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    // With WM_DELETE_WINDOW announced, the window manager asks by ClientMessage instead of cutting
    // the client's connection when the user closes the window.
    XSetWMProtocols(display_, xw, &deleteAtom_, 1);
    XSizeHints hints{};
    // Marks the position as deliberately chosen, since window managers commonly place a new window
    // themselves when no position hint is set.
    hints.flags = PPosition | USPosition;
    hints.x = r.left;
    hints.y = r.top;
    XSetWMNormalHints(display_, xw, &hints);
    XStoreName(display_, xw, title);
    byX_[xw] = h;
    byHandle_[h] = xw;
    XFlush(display_);
  }

  void destroy(HWND h) override {
    auto it = byHandle_.find(h);
    if (it == byHandle_.end()) return;
    XDestroyWindow(display_, it->second);
    // byX_ is erased first because its key is read through the iterator that the next line
    // invalidates. Events still queued for this window then find no entry in handle and are
    // ignored.
    byX_.erase(it->second);
    byHandle_.erase(it);
    XFlush(display_);
  }

  void setTitle(HWND h, const char* title) override {
    if (::Window xw = find(h)) XStoreName(display_, xw, title);
    XFlush(display_);
  }

  void show(HWND h, bool shown) override {
    ::Window xw = find(h);
    if (!xw) return;
    if (shown) XMapRaised(display_, xw);
    else XUnmapWindow(display_, xw);
    XFlush(display_);
  }

  void place(HWND h, const RECT& r) override {
    if (::Window xw = find(h)) XMoveResizeWindow(display_, xw, r.left, r.top, width(r), height(r));
    XFlush(display_);
  }

  void present(HWND h, const uint32_t* pixels, int w, int hgt, const RECT& dirty) override {
    ::Window xw = find(h);
    // The pixels are 32-bit units, so screens of less than 24 bits depth are not drawn to at all.
    if (!xw || w <= 0 || hgt <= 0 || depth_ < 24) return;
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen_), static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), static_cast<unsigned>(w),
                                 static_cast<unsigned>(hgt), 32, w * 4);
    if (!image) return;
    // Source and destination offsets are the same, so surface and window coordinates coincide and
    // only the dirty part is sent.
    XPutImage(display_, xw, DefaultGC(display_, screen_), image, dirty.left, dirty.top, dirty.left, dirty.top,
              static_cast<unsigned>(dirty.right - dirty.left), static_cast<unsigned>(dirty.bottom - dirty.top));
    // XDestroyImage frees the data pointer along with the image, and these pixels belong to the
    // caller.
    image->data = nullptr;  // the surface keeps its pixels
    XDestroyImage(image);
    XFlush(display_);
  }

  // Empties the queue, including events that arrive while it runs. XPending also flushes buffered
  // requests, so none linger unsent.
  void dispatchEvents() override {
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      handle(e);
    }
  }

 private:
  // X refuses a window of zero width or height with BadValue, so an empty or inverted rectangle
  // counts as 1 pixel.
  static unsigned width(const RECT& r) { return static_cast<unsigned>(r.right > r.left ? r.right - r.left : 1); }
  static unsigned height(const RECT& r) { return static_cast<unsigned>(r.bottom > r.top ? r.bottom - r.top : 1); }

  ::Window find(HWND h) {
    auto it = byHandle_.find(h);
    return it == byHandle_.end() ? 0 : it->second;
  }

  // X reports window-relative points; the layer's own idea of where the window is decides.
  POINT screenPoint(HWND h, int x, int y) {
    RECT r;
    GetWindowRect(h, &r);
    return {r.left + x, r.top + y};
  }

  // An unmapped window that holds the selection and receives the answers to requests.
  ::Window clipWindow() {
    // Made on first use and kept until the destructor. No event mask is needed, as selection
    // events reach their window without being selected.
    if (!clip_) clip_ = XCreateSimpleWindow(display_, RootWindow(display_, screen_), -10, -10, 1, 1, 0, 0, 0);
    return clip_;
  }

  // Other events stay queued for dispatchEvents.
  bool awaitSelection(XEvent& e) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClipboardWaitMs);
    for (;;) {
      if (XCheckTypedWindowEvent(display_, clip_, SelectionNotify, &e)) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // Sleeps until data arrives, but at most 20 ms before the queue is checked again; with 15 ms
      // left it sleeps 15.
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
    }
  }

  bool readLanding(std::string& latin1) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // XGetWindowProperty counts its length in 32-bit units, so 262144 bytes are 65536.
    const long longs = static_cast<long>(kLargestClipboard / 4);
    if (XGetWindowProperty(display_, clip_, landing_, 0, longs, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success)
      return false;
    // The type is checked as well as the format because an owner may answer with something other
    // than the form requested. INCR only announces a piecewise transfer and carries no text.
    bool fits = data && format == 8 && type != incr_ && (type == utf8_ || type == XA_STRING);
    if (fits) {
      std::string bytes(reinterpret_cast<char*>(data), count);
      latin1 = type == utf8_ ? latin1Of(bytes) : bytes;
    }
    if (data) XFree(data);
    return fits;
  }

  // Serves another client's paste. A reply is sent in every case, because the requestor waits for
  // one; property 0 in it means refusal and stays unless data was stored. The data must be written
  // before the reply that tells the requestor to fetch it.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = 0;
    // Clients of old name no property: the target's name is used then.
    const Atom property = request.property ? request.property : request.target;
    if (owned_ && request.selection == clipboard_) {
      if (request.target == targets_) {
        // Format 32 data is passed to Xlib as an array of longs, which Atom matches in size even
        // where a long has 64 bits.
        Atom offered[] = {targets_, utf8_, XA_STRING, textAtom_};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 4);
        reply.property = property;
      } else if (request.target == utf8_ || request.target == XA_STRING || request.target == textAtom_) {
        const bool utf8 = request.target == utf8_;
        const std::string bytes = utf8 ? utf8Of(clipText_) : clipText_;
        // A TEXT request lets the owner choose the encoding, so it gets Latin-1 bytes and the
        // property's type says STRING.
        XChangeProperty(display_, request.requestor, property, utf8 ? utf8_ : XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        reply.property = property;
      }
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  void handle(XEvent& e) {
    if (clip_ && e.xany.window == clip_) {
      if (e.type == SelectionRequest) answer(e.xselectionrequest);
      // Another client has taken the selection. From here on clipboardText asks that owner instead
      // of using the stored text.
      if (e.type == SelectionClear && e.xselectionclear.selection == clipboard_) {
        owned_ = false;
        clipText_.clear();
      }
      return;
    }
    auto it = byX_.find(e.xany.window);
    if (it == byX_.end()) return;
    // Copied out of the map, so the handle stays valid even if the entry is erased during a call
    // into the layer.
    const HWND h = it->second;
    switch (e.type) {
      case Expose: deviceExposed(h); break;
      case ButtonPress:
      case ButtonRelease: {
        static constexpr int kButtons[4] = {-1, 0, 2, 1};  // X: 1 left, 2 middle, 3 right
        // X reports a wheel notch as a press and release of button 4 or 5. The press yields one
        // WHEEL_DELTA, positive for button 4; the release falls through to the range check below
        // and is dropped.
        if (e.type == ButtonPress && (e.xbutton.button == Button4 || e.xbutton.button == Button5)) {
          deviceWheel(screenPoint(h, e.xbutton.x, e.xbutton.y),
                      e.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA);
          break;
        }
        if (e.xbutton.button < 1 || e.xbutton.button > 3) break;
        deviceMouse(e.type == ButtonPress ? MouseAction::Down : MouseAction::Up, kButtons[e.xbutton.button],
                    screenPoint(h, e.xbutton.x, e.xbutton.y));
        break;
      }
      case MotionNotify: deviceMouse(MouseAction::Move, 0, screenPoint(h, e.xmotion.x, e.xmotion.y)); break;
      case KeyPress:
      case KeyRelease: {
        char text[8] = {};
        KeySym sym = 0;
        const int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
        // Only a single-byte result counts as a character. Keys such as arrows or Shift produce
        // none, so ch is 0 and the keysym alone decides.
        const unsigned char ch = n == 1 ? static_cast<unsigned char>(text[0]) : 0;
        const UINT vk = virtualKey(sym, ch);
        if (vk) deviceKey(e.type == KeyPress, vk, ch);
        break;
      }
      case FocusIn:
      case FocusOut:
        // These details do not mean the window itself gained or lost focus: NotifyPointer follows
        // from where the pointer is, NotifyInferior from a move between the window and its own
        // child.
        if (e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) break;
        deviceFocus(h, e.type == FocusIn);
        break;
      case ConfigureNotify: deviceResized(h, e.xconfigure.width, e.xconfigure.height); break;
      case ClientMessage:
        // The window is not destroyed here; the layer is told and decides, and calls destroy if it
        // is to go.
        if (static_cast<Atom>(e.xclient.data.l[0]) == deleteAtom_) deviceClose(h);
        break;
    }
  }

  Display* display_;
  int screen_ = 0;
  int depth_ = 24;
  Atom deleteAtom_;
  Atom clipboard_, utf8_, targets_, textAtom_, incr_, landing_;
  ::Window clip_ = 0;
  // Latin-1, as the layer supplied it; converted to UTF-8 only when a requestor asks for that.
  std::string clipText_;
  // Set from the server's answer in ownClipboard and cleared by SelectionClear in handle.
  bool owned_ = false;
  std::unordered_map<::Window, HWND> byX_;
  std::unordered_map<HWND, ::Window> byHandle_;
};

// Xlib's default handler ends the program on any protocol error; one bad request (a window
// the server already forgot) must not take the host down.
int reportError(Display* d, XErrorEvent* e) {
  char text[128] = {};
  XGetErrorText(d, e->error_code, text, sizeof text);
  std::fprintf(stderr, "windows layer: X error: %s (request %d)\n", text, e->request_code);
  return 0;
}

}  // namespace

// Returns null when no display can be opened; otherwise the caller owns the presenter, whose
// destructor closes the connection. The error handler is process-wide, so it applies to any other
// Xlib connection as well.
Presenter* openX11Presenter() {
  XSetErrorHandler(reportError);
  // A null name makes Xlib take the display from the DISPLAY environment variable.
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "windows layer: no X display; windows stay in memory\n");
    return nullptr;
  }
  return new X11Presenter(d);
}

}  // namespace kitwin
