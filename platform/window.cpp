// The window tree: classes, creation and destruction, geometry, visibility and invalidation.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core.h"
#include "events.h"
#include "present.h"

namespace kitwin {

namespace {

constexpr int kCaptionHeight = 20;
constexpr int kBarSize = 16;
// Used by resolveDefaults for CW_USEDEFAULT: a top-level window without a place of its own starts
// at (80, 60) and measures 640 by 480, frame included.
constexpr int kDefaultX = 80;
constexpr int kDefaultY = 60;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kTaskBarHeight = 32;

// Class names compare without regard to case, so this makes the key of the class table. Null gives
// an empty key. The cast to unsigned char matters because std::tolower is undefined for negative
// values, which plain char may hold.
std::string lowerCase(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool hasBorder(const Window& w) { return w.style & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME); }
// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; testing for non-zero
// would give every plainly bordered window a title bar.
bool hasCaption(const Window& w) { return (w.style & WS_CAPTION) == WS_CAPTION; }

int edgeWidth(const Window& w) {
  if (w.exStyle & WS_EX_CLIENTEDGE) return 2;
  if (w.exStyle & WS_EX_STATICEDGE) return 1;
  return 0;
}

// The right and bottom edges never pass the left and top ones: {0, 0, 1, 1} inset by 1 gives the
// empty {1, 1, 1, 1} rather than an inverted rectangle.
RECT inset(RECT r, int by) {
  return {r.left + by, r.top + by, std::max(r.left + by, r.right - by), std::max(r.top + by, r.bottom - by)};
}

// Unlike invalidate, which reaches only visible children under the damaged part and stops at
// WS_CLIPCHILDREN, this marks the frame and whole client area of every descendant, hidden ones
// included.
void invalidateTree(Window& w) {
  markFrameDirty(w);
  invalidate(w, nullptr, true);
  for (Window* c : w.children) invalidateTree(*c);
}

// Sibling lists run from the bottom of the z-order at the front to the top at the back; painting,
// clipping and GetWindow all rely on that.
void removeFromZOrder(Window& w) {
  auto& list = w.isChild() ? w.parent->children : state().topLevels;
  list.erase(std::remove(list.begin(), list.end(), &w), list.end());
}

bool focusInside(const Window& root) {
  for (Window* f = findWindow(state().focus); f; f = f->parent)
    if (f == &root) return true;
  return false;
}

HWND newHandle() {
  state().nextHandle += 16;
  return reinterpret_cast<HWND>(state().nextHandle);
}

}  // namespace

// Built on the first call, so it is ready even for code that runs during static initialisation.
State& state() {
  static State s;
  return s;
}

// The pointer is good only while the window stays in the table. Any message sent may run a
// procedure that destroys the window, so look the handle up again afterwards or use holdWindow.
Window* findWindow(HWND h) {
  auto it = state().windows.find(h);
  return it == state().windows.end() ? nullptr : it->second.get();
}

// Shares ownership, so the object outlives its removal from the table by finishDestroy. Holding it
// does not mean the window still exists: callers test findWindow(h) after each message for that.
std::shared_ptr<Window> holdWindow(HWND h) {
  auto it = state().windows.find(h);
  return it == state().windows.end() ? nullptr : it->second;
}

Window* topLevelOf(Window* w) {
  while (w && w->isChild()) w = w->parent;
  return w;
}

// A child shows only if each ancestor up to its top-level window has WS_VISIBLE too. Owners do not
// count, and null gives true.
bool visibleOnScreen(const Window* w) {
  for (; w; w = w->isChild() ? w->parent : nullptr)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

void touchGeometry() { ++state().geometry; }

bool pixelsWanted() { return state().keepPixels || presenter(); }

// Switches the pixel store of a top-level window on or off at its present size, when that no
// longer matches pixelsWanted. It needs a surface, which children do not have.
void keepPixelsOf(Window& top) {
  const bool had = top.surface->holdsPixels();
  if (had == pixelsWanted()) return;
  top.surface->resize(top.width(), top.height(), !had);
  if (!had) invalidateTree(top);  // the pixels come from painting it all again
}

// frameListed keeps a window from being listed twice. The list holds handles rather than pointers,
// so an entry whose window has been destroyed can be recognised by a failed lookup.
void markFrameDirty(Window& w) {
  w.frameDirty = true;
  if (w.frameListed) return;
  w.frameListed = true;
  state().frameList.push_back(w.handle);
}

// The caller passes the client area as it was before its change. WM_SIZE goes out only if the size
// differs, not for a mere shift: a vertical scroll bar added to a 200 wide client leaves 184 and
// is reported.
void frameChanged(Window& w, const RECT& clientBefore) {
  touchGeometry();
  invalidateTree(w);
  const RECT now = partsOf(w).client;
  if (now.right - now.left == clientBefore.right - clientBefore.left &&
      now.bottom - now.top == clientBefore.bottom - clientBefore.top)
    return;
  sendTo(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
}

namespace {

// The window and its ancestors, the top-level window first.
std::vector<const Window*> chainOf(const Window& w) {
  std::vector<const Window*> chain;
  for (const Window* at = &w; at; at = at->isChild() ? at->parent : nullptr) chain.push_back(at);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace

// Compares the two paths down from the top-level windows at the point where they part. An ancestor
// comes before its descendants, and a window does not come before itself, so this works as a
// strict ordering.
bool paintsBefore(const Window& a, const Window& b) {
  const std::vector<const Window*> ca = chainOf(a), cb = chainOf(b);
  size_t i = 0;
  while (i < ca.size() && i < cb.size() && ca[i] == cb[i]) ++i;
  if (i == ca.size()) return i < cb.size();  // a is b's ancestor
  if (i == cb.size()) return false;          // b is a's ancestor
  // Among siblings the top of the z-order paints first, as Windows looks for a window to
  // paint from the top down.
  const std::vector<Window*>& siblings = i == 0 ? state().topLevels : ca[i - 1]->children;
  for (auto s = siblings.rbegin(); s != siblings.rend(); ++s) {
    if (*s == ca[i]) return true;
    if (*s == cb[i]) return false;
  }
  return false;
}

// Cuts the window from the outside in: border, caption, client edge, scroll bars, and what is left
// is the client area, all relative to the window's own corner. A 200 by 100 window with WS_CAPTION
// and both bars has the caption {1, 1, 199, 21}, the vertical bar {183, 21, 199, 83}, the
// horizontal bar {1, 83, 183, 99} and the client area {1, 21, 183, 83}.
Parts partsOf(const Window& w) {
  Parts p;
  RECT r = inset({0, 0, w.width(), w.height()}, hasBorder(w) ? 1 : 0);
  if (hasCaption(w)) {
    p.caption = {r.left, r.top, r.right, std::min(r.bottom, r.top + kCaptionHeight)};
    p.closeButton = {p.caption.right - 18, p.caption.top + 3, p.caption.right - 2, p.caption.top + 17};
    r.top = p.caption.bottom;
  }
  r = inset(r, edgeWidth(w));
  const bool v = w.style & WS_VSCROLL, h = w.style & WS_HSCROLL;
  if (v) {
    // The horizontal bar has not been taken off r yet, so its height is left out here; otherwise
    // the vertical bar would run through the corner.
    p.vbar = {std::max(r.left, r.right - kBarSize), r.top, r.right, std::max(r.top, r.bottom - (h ? kBarSize : 0))};
    r.right = p.vbar.left;
  }
  if (h) {
    p.hbar = {r.left, std::max(r.top, r.bottom - kBarSize), r.right, r.bottom};
    r.bottom = p.hbar.top;
  }
  if (v && h) p.corner = {p.vbar.left, p.hbar.top, p.vbar.right, p.hbar.bottom};
  p.client = r;
  return p;
}

// A child's rect is relative to its parent's client area, so this and clientOnSurface call each
// other up the tree until the top-level window, whose corner is the surface's origin.
RECT windowOnSurface(const Window& w) {
  if (!w.isChild()) return {0, 0, w.width(), w.height()};
  RECT parentClient = clientOnSurface(*w.parent);
  return offsetBy(w.rect, parentClient.left, parentClient.top);
}

RECT clientOnSurface(const Window& w) {
  RECT outer = windowOnSurface(w);
  return offsetBy(partsOf(w).client, outer.left, outer.top);
}

// Only a top-level window's rect is in screen coordinates, so the position on the surface is added
// to that one.
POINT clientOnScreen(const Window& w) {
  const Window* top = &w;
  while (top->isChild()) top = top->parent;
  RECT c = clientOnSurface(w);
  return {top->rect.left + c.left, top->rect.top + c.top};
}

RECT screenRect() {
  if (Presenter* p = presenter()) {
    SIZE s = p->screenSize();
    return {0, 0, s.cx, s.cy};
  }
  return {0, 0, kScreenWidth, kScreenHeight};
}

// What may be drawn of the window, as rectangles on the top-level surface: its area cut to every
// ancestor's client area and to the surface, less the windows that clip it. A hidden child, or one
// inside something hidden, gives none; a top-level window's own visibility is not tested.
std::vector<RECT> visibleRects(const Window& w, bool wholeWindow) {
  if (w.isChild() && !visibleOnScreen(&w)) return {};
  const Window* top = &w;
  while (top->isChild()) top = top->parent;
  if (!top->surface) return {};
  RECT area = wholeWindow ? windowOnSurface(w) : clientOnSurface(w);
  for (const Window* p = w.isChild() ? w.parent : nullptr; p; p = p->isChild() ? p->parent : nullptr)
    area = intersect(area, clientOnSurface(*p));
  area = intersect(area, {0, 0, top->surface->width, top->surface->height});
  if (rectEmpty(area)) return {};
  std::vector<RECT> rects{area};
  // The ancestors are walked too: a window lying over the parent hides this one as well, if the
  // parent has WS_CLIPSIBLINGS. Siblings after c in the list are those above it.
  for (const Window* c = &w; c->isChild(); c = c->parent) {
    if (!(c->style & WS_CLIPSIBLINGS)) continue;
    const auto& sibs = c->parent->children;
    for (auto it = std::find(sibs.begin(), sibs.end(), c) + 1; it < sibs.end(); ++it)
      if ((*it)->style & WS_VISIBLE) rects = subtractAll(rects, windowOnSurface(**it));
  }
  if (w.style & WS_CLIPCHILDREN)
    for (const Window* c : w.children)
      if (c->style & WS_VISIBLE) rects = subtractAll(rects, windowOnSurface(*c));
  return rects;
}

// Takes client coordinates, null meaning the whole client area. The damage is kept as one bounding
// rectangle: {0, 0, 10, 10} and then {90, 90, 100, 100} make {0, 0, 100, 100}. A request to erase
// stays until validate has emptied the damage, even if later calls do not ask for it.
void invalidate(Window& w, const RECT* clientRect, bool erase) {
  const Parts parts = partsOf(w);
  const RECT client{0, 0, parts.client.right - parts.client.left, parts.client.bottom - parts.client.top};
  const RECT r = clientRect ? intersect(*clientRect, client) : client;
  if (rectEmpty(r)) return;
  w.update = unite(w.update, r);
  w.erase = w.erase || erase;
  if (!w.paintListed) {
    w.paintListed = true;
    state().paintList.push_back(w.handle);
  }
  if (w.style & WS_CLIPCHILDREN) return;
  // The parent's painting covers children it does not clip, so they paint again after it.
  for (Window* c : w.children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RECT overlap = intersect(c->rect, r);
    if (rectEmpty(overlap)) continue;
    const Parts cp = partsOf(*c);
    // From the parent's client coordinates to the child's: for a child at (20, 30) whose client
    // area starts at (1, 1), the parent's point (50, 40) becomes (29, 9). If only the child's
    // frame is touched, the recursive call finds nothing to add, which is why the frame is marked
    // separately.
    RECT local = offsetBy(overlap, -c->rect.left - cp.client.left, -c->rect.top - cp.client.top);
    markFrameDirty(*c);
    invalidate(*c, &local, erase);
  }
}

// Uses the window's present rect, so call it before moving or removing the window; that is what
// gets the place it leaves repainted. Top-level windows have no parent area and are skipped.
void invalidateParentArea(Window& w) {
  if (w.isChild()) invalidate(*w.parent, &w.rect, true);
}

void validate(Window& w, const RECT* clientRect) {
  if (!clientRect) {
    w.update = {};
  } else {
    std::vector<RECT> left;
    // Only the bounds of the remainder are kept. Taking {0, 0, 100, 40} from {0, 0, 100, 100}
    // leaves {0, 40, 100, 100}, but taking a hole from the middle leaves the damage as large as it
    // was.
    subtract(w.update, *clientRect, left);
    RECT bounds{};
    for (const RECT& r : left) bounds = unite(bounds, r);
    w.update = bounds;
  }
  if (rectEmpty(w.update)) {
    w.update = {};
    w.erase = false;
  }
}

// Visits parents before their children. The lists are copied, so fn may reorder windows, but the
// copies hold plain pointers: fn must not destroy windows during the walk.
void forEachWindow(const std::function<void(Window&)>& fn) {
  std::function<void(Window&)> walk = [&](Window& w) {
    fn(w);
    std::vector<Window*> kids = w.children;
    for (Window* c : kids) walk(*c);
  };
  std::vector<Window*> tops = state().topLevels;
  for (Window* t : tops) walk(*t);
}

}  // namespace kitwin

using namespace kitwin;

namespace {

WORD registerClass(const char* name, WNDPROC proc, UINT style, HBRUSH background, HINSTANCE inst, int extra) {
  if (!name || !*name || !proc) return 0;
  std::string key = lowerCase(name);
  if (state().classes.count(key)) return 0;  // as Windows: a class registers once
  WindowClass& c = state().classes[key];
  // Windows keep a pointer to this entry, so it has to stay while any window of the class exists;
  // UnregisterClassA sees to that. Negative extra bytes count as none, since enterTree sizes
  // storage from the number.
  c = WindowClass{name, proc, style, background, inst, std::max(extra, 0)};
  return static_cast<WORD>(0xC000 + state().classes.size());
}

// Surfaces have to fit in memory: a window is at most as large as the screen, or 4096.
void clampSize(int& w, int& h) {
  const RECT screen = screenRect();
  const int largest = std::max<int>({4096, screen.right, screen.bottom});
  w = std::clamp(w, 0, largest);
  h = std::clamp(h, 0, largest);
}

// The defaults go in before clamping, because CW_USEDEFAULT is the most negative int and clampSize
// would turn it into 0. Only x and w are tested: a default x replaces y as well, whatever was
// passed, and a default width replaces the height.
void resolveDefaults(bool child, int& x, int& y, int& w, int& h) {
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : kDefaultX;
    y = child ? 0 : kDefaultY;
  }
  if (w == CW_USEDEFAULT) {
    w = kDefaultWidth;
    h = kDefaultHeight;
  }
  clampSize(w, h);
  x = clampCoordinate(x);
  y = clampCoordinate(y);
}

void sendSize(Window& w) {
  const RECT c = partsOf(w).client;
  sendTo(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
}

// Reports the corner of the client area, not of the frame: on the screen for a top-level window,
// in the parent's client area for a child. Each half of the LPARAM keeps 16 bits, so negative
// positions must be read back as signed.
void sendMove(Window& w) {
  const RECT c = partsOf(w).client;
  sendTo(w, WM_MOVE, 0, MAKELPARAM(w.rect.left + c.left, w.rect.top + c.top));
}

// A new window in the tree, not yet told about itself. It is shown only after its creation
// messages, as on Windows.
HWND enterTree(const WindowClass& cls, LPCSTR title, DWORD style, DWORD exStyle, RECT rect, Window* parent, HWND owner,
               HMENU menu, HINSTANCE instance) {
  auto w = std::make_shared<Window>();
  w->handle = newHandle();
  w->cls = &cls;
  w->proc = cls.proc;
  w->title = title ? title : "";
  // WS_VISIBLE is held back so that ShowWindow, called at the end of CreateWindowExA, finds a
  // hidden window and goes through its full showing path.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->id = reinterpret_cast<LONG_PTR>(menu);
  w->instance = instance;
  w->rect = rect;
  // Extra bytes are rounded up to whole LONG_PTR slots: with 8-byte slots, 10 bytes give (10 + 7)
  // / 8 = 2.
  w->extra.resize((cls.windowExtra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR));
  if (style & WS_CHILD) {
    // A new child goes under its siblings, as on Windows: the first one made stays on top
    // (a dialog's first control is its topmost).
    w->parent = parent;
    parent->children.insert(parent->children.begin(), w.get());
  } else {
    w->owner = owner;
    w->surface = std::make_unique<Surface>();
    state().topLevels.push_back(w.get());
  }
  // The table owns the window; the sibling and top-level lists hold plain pointers, which is why
  // finishDestroy unlinks it before erasing it here.
  state().windows[w->handle] = w;
  touchGeometry();
  if (!(style & WS_CHILD) && presenter()) {
    presenter()->create(w->handle, w->rect, w->title.c_str());
    w->presented = true;
  }
  if (w->surface) w->surface->resize(w->width(), w->height(), pixelsWanted());
  return w->handle;
}

void finishDestroy(Window& w);

// WM_NCCREATE, WM_CREATE, then WM_SIZE and WM_MOVE; false when the window refused or went
// away. A refused window hears only WM_NCDESTROY. An overlapped window (neither child nor
// pop-up) hears its size only when first shown, after its activation, as on Windows.
bool announceCreation(HWND h, CREATESTRUCTA& cs) {
  // Held because either creation message may destroy the window, and w is still read afterwards.
  // The findWindow between the two keeps WM_CREATE from going to a window that went away during
  // WM_NCCREATE.
  auto w = holdWindow(h);
  const bool ok = sendTo(*w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) && findWindow(h) &&
                  sendTo(*w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) != -1;
  if (!ok || !findWindow(h)) {
    if (findWindow(h)) finishDestroy(*w);
    return false;
  }
  if (!(w->style & (WS_CHILD | WS_POPUP))) {
    w->sizeOnShow = true;
    return true;
  }
  sendSize(*w);
  if (findWindow(h)) sendMove(*w);
  return findWindow(h) != nullptr;
}

void destroyTree(Window& w);

// The second half of destruction, children first: WM_NCDESTROY, then whatever refers to the
// handle, then the tree and the table. The children's handles are copied because each child takes
// itself off the list as it goes.
void finishDestroy(Window& w) {
  std::vector<HWND> kids;
  for (Window* c : w.children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = findWindow(k)) finishDestroy(*c);
  sendTo(w, WM_NCDESTROY, 0, 0);
  const HWND h = w.handle;
  forgetWindow(h);
  dropMessagesFor(h);
  dropTimersFor(h);
  forgetDcsOf(h);
  forgetSocketsOf(h);
  if (w.presented && presenter()) presenter()->destroy(h);
  removeFromZOrder(w);
  touchGeometry();
  // Last, because this may free w unless the caller holds it; nothing may touch w after this.
  state().windows.erase(h);
}

// The first half of destruction: WM_DESTROY goes from the parent down while the whole tree still
// stands, and nothing is removed yet. The flag is set before the message so that a handler calling
// DestroyWindow on the same window returns at once instead of starting over.
void destroyTree(Window& w) {
  w.destroying = true;
  sendTo(w, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  for (Window* c : w.children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = findWindow(k); c && !c->destroying) destroyTree(*c);
}

}  // namespace

extern "C" {

// Icon, cursor, menu name and class extra bytes are not taken over. The result is 0 for null, for
// a missing name or procedure, and for a name already registered.
WORD RegisterClassA(const WNDCLASSA* c) {
  return c ? registerClass(c->lpszClassName, c->lpfnWndProc, c->style, c->hbrBackground, c->hInstance, c->cbWndExtra)
           : 0;
}

WORD RegisterClassExA(const WNDCLASSEXA* c) {
  return c ? registerClass(c->lpszClassName, c->lpfnWndProc, c->style, c->hbrBackground, c->hInstance, c->cbWndExtra)
           : 0;
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
  std::string key = lowerCase(name);
  for (auto& [h, w] : state().windows)
    if (w->cls && lowerCase(w->cls->name.c_str()) == key) return FALSE;  // still in use
  return state().classes.erase(key) ? TRUE : FALSE;
}

// Looks up the class, settles the geometry, links the window into the tree, then lets its
// procedure hear of it, and shows it last. For a window without WS_CHILD the parent handle becomes
// the owner. Null comes back when the class or a child's parent is unknown, or when the window
// refused or was destroyed on the way.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto found = state().classes.find(lowerCase(className));
  if (found == state().classes.end()) return nullptr;
  Window* parent = findWindow(parentHandle);
  const bool child = style & WS_CHILD;
  if (child && !parent) return nullptr;
  resolveDefaults(child, x, y, width, height);
  const HWND h = enterTree(found->second, title, style, exStyle, RECT{x, y, x + width, y + height}, parent,
                           parentHandle, menu, instance);
  // The procedure sees the style as requested, WS_VISIBLE included, though the window does not
  // have that bit yet, and the position and size after defaults and clamping.
  CREATESTRUCTA cs{param, instance,  menu,   parentHandle, height, width, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  if (!announceCreation(h, cs)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return findWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  auto w = holdWindow(h);
  if (!w) return FALSE;
  if (w->destroying) return TRUE;
  // Windows it owns go first, as on Windows.
  std::vector<HWND> owned;
  for (Window* t : state().topLevels)
    if (t->owner == h) owned.push_back(t->handle);
  for (HWND o : owned) DestroyWindow(o);
  // The handlers of the owned windows may have destroyed this one already.
  if (!findWindow(h) || w->destroying) return TRUE;
  if (visibleOnScreen(w.get())) invalidateParentArea(*w);
  // Read while the window is still in the tree; the focus is handed to the top-level window only
  // after the destruction, and only if that window survived it.
  const bool hadFocus = focusInside(*w);
  Window* top = topLevelOf(w.get());
  const HWND topHandle = top->handle;
  if (top == w.get() && state().active == h) {
    Window* next = nullptr;
    // The list runs upwards, so the last match is the topmost visible window.
    for (Window* t : state().topLevels)
      if (t != w.get() && (t->style & WS_VISIBLE) && !t->destroying) next = t;
    activate(next, WA_ACTIVE);
  }
  destroyTree(*w);
  // A WM_DESTROY handler may have destroyed an ancestor, which finished this window too.
  if (findWindow(h)) finishDestroy(*w);
  if (hadFocus && topHandle != h && findWindow(topHandle)) SetFocus(topHandle);
  return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND h, int index) {
  Window* w = findWindow(h);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->isChild() ? w->parent->handle : w->owner);
  }
  // Other indexes are byte offsets into the class's extra bytes, mapped to slots: with 8-byte
  // slots, offset 8 is slot 1. The negative GWL values handled above cannot collide with them.
  if (index >= 0 && static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size())
    return w->extra[index / sizeof(LONG_PTR)];
  return 0;
}

// Returns the previous value, or 0 for an unknown window or index; GWLP_HWNDPARENT can be read but
// not set. A null procedure is ignored. Style changes mark the frame and geometry but send no
// message.
LONG_PTR SetWindowLongPtrA(HWND h, int index, LONG_PTR value) {
  Window* w = findWindow(h);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(h, index);
  switch (index) {
    case GWL_STYLE:
      // WS_CHILD decides where the window lives; it stays as created.
      w->style = (static_cast<DWORD>(value) & ~WS_CHILD) | (w->style & WS_CHILD);
      markFrameDirty(*w);
      touchGeometry();
      return old;
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      markFrameDirty(*w);
      touchGeometry();
      return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_WNDPROC:
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID: w->id = value; return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
  }
  if (index >= 0 && static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size()) {
    w->extra[index / sizeof(LONG_PTR)] = value;
    return old;
  }
  return 0;
}

BOOL SetWindowTextA(HWND h, LPCSTR text) {
  Window* w = findWindow(h);
  return w ? static_cast<BOOL>(sendTo(*w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""))) : FALSE;
}

int GetWindowTextA(HWND h, LPSTR buffer, int size) {
  Window* w = findWindow(h);
  if (!w || !buffer || size <= 0) return 0;
  return static_cast<int>(sendTo(*w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND h) {
  Window* w = findWindow(h);
  return w ? static_cast<int>(sendTo(*w, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

// An owner is reported only for pop-ups; an owned overlapped window gives null here, though
// GetWindow with GW_OWNER names its owner.
HWND GetParent(HWND h) {
  Window* w = findWindow(h);
  if (!w) return nullptr;
  return w->isChild() ? w->parent->handle : ((w->style & WS_POPUP) ? w->owner : nullptr);
}

HWND GetWindow(HWND h, UINT relation) {
  Window* w = findWindow(h);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.back()->handle;
  if (relation == GW_OWNER) return w->isChild() ? nullptr : w->owner;
  const auto& list = w->isChild() ? w->parent->children : state().topLevels;
  auto it = std::find(list.begin(), list.end(), w);
  // First means topmost, which is the back of the list, and next means the one below. With {A, B,
  // C}, GW_HWNDFIRST is C, the next after C is B, and A has no next.
  switch (relation) {
    case GW_HWNDFIRST: return list.back()->handle;
    case GW_HWNDLAST: return list.front()->handle;
    case GW_HWNDNEXT: return it == list.begin() ? nullptr : (*(it - 1))->handle;
    case GW_HWNDPREV: return it + 1 == list.end() ? nullptr : (*(it + 1))->handle;
  }
  return nullptr;
}

HWND GetDesktopWindow(void) { return nullptr; }

BOOL IsWindow(HWND h) { return findWindow(h) != nullptr; }

BOOL IsWindowVisible(HWND h) {
  Window* w = findWindow(h);
  return w && visibleOnScreen(w);
}

BOOL IsChild(HWND parent, HWND h) {
  Window* w = findWindow(h);
  for (Window* p = w && w->isChild() ? w->parent : nullptr; p; p = p->isChild() ? p->parent : nullptr)
    if (p->handle == parent) return TRUE;
  return FALSE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = findWindow(h);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  // Only the focus window itself loses the focus, as on Windows: a focused child of the
  // disabled window keeps it and its keys.
  if (!w->enabled && state().focus == h) SetFocus(nullptr);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = findWindow(h);
  return w && w->enabled;
}

// Applies the z-order first, then position and size with their messages, then showing or hiding.
// The window is held throughout because the handlers may destroy it.
BOOL SetWindowPos(HWND h, HWND after, int x, int y, int width, int height, UINT flags) {
  auto hold = holdWindow(h);
  if (!hold) return FALSE;
  Window& w = *hold;
  RECT next = w.rect;
  clampSize(width, height);
  if (!(flags & SWP_NOMOVE)) next = offsetBy({0, 0, w.width(), w.height()}, clampCoordinate(x), clampCoordinate(y));
  if (!(flags & SWP_NOSIZE)) {
    next.right = next.left + width;
    next.bottom = next.top + height;
  }
  if (!(flags & SWP_NOZORDER)) {
    removeFromZOrder(w);
    auto& list = w.isChild() ? w.parent->children : state().topLevels;
    Window* below = findWindow(after);
    auto at = list.end();
    if (after == HWND_BOTTOM) at = list.begin();
    else if (below && std::find(list.begin(), list.end(), below) != list.end())
      at = std::find(list.begin(), list.end(), below);
    // Inserting before `after` puts the window directly below it: in {A, B, C}, A placed after C
    // gives {B, A, C}. HWND_TOP, or a handle that is no sibling, leaves `at` at the end, the top.
    // The window was removed first because that would invalidate `at`.
    list.insert(at, &w);
    touchGeometry();
    if (visibleOnScreen(&w)) invalidateParentArea(w);
  }
  const bool moved = next.left != w.rect.left || next.top != w.rect.top;
  const bool sized = next.right - next.left != w.width() || next.bottom - next.top != w.height();
  if (moved || sized) {
    // Must come before the rect changes, so that the parent repaints the place being left.
    if (visibleOnScreen(&w)) invalidateParentArea(w);
    w.rect = next;
    touchGeometry();
    if (w.surface && sized) w.surface->resize(w.width(), w.height(), pixelsWanted());
    // A top-level window that only moves keeps its pixels, since its surface moves with it; a
    // child that moves lands on other pixels of the shared surface and has to be painted again.
    if (!(flags & SWP_NOREDRAW) && (sized || w.isChild())) invalidateTree(w);
    if (w.presented && presenter()) presenter()->place(h, w.rect);
    if (sized) sendSize(w);
    if (moved && findWindow(h)) sendMove(w);
  }
  if (!findWindow(h)) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetClientRect(HWND h, LPRECT rect) {
  Window* w = findWindow(h);
  if (!w || !rect) return FALSE;
  const RECT c = partsOf(*w).client;
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL GetWindowRect(HWND h, LPRECT rect) {
  Window* w = findWindow(h);
  if (!w || !rect) return FALSE;
  if (!w->isChild()) {
    *rect = w->rect;
    return TRUE;
  }
  POINT origin = clientOnScreen(*w->parent);
  *rect = offsetBy(w->rect, origin.x, origin.y);
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
  Window* w = findWindow(h);
  if (!w || !p) return FALSE;
  POINT o = clientOnScreen(*w);
  // Added in 64 bits, so that a point near the limits of int cannot overflow before it is clamped.
  p->x = clampCoordinate(static_cast<int64_t>(p->x) + o.x);
  p->y = clampCoordinate(static_cast<int64_t>(p->y) + o.y);
  return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
  Window* w = findWindow(h);
  if (!w || !p) return FALSE;
  POINT o = clientOnScreen(*w);
  p->x = clampCoordinate(static_cast<int64_t>(p->x) - o.x);
  p->y = clampCoordinate(static_cast<int64_t>(p->y) - o.y);
  return TRUE;
}

// Minimising is treated as hiding. The result is whether the window had WS_VISIBLE before, not
// whether the call worked.
BOOL ShowWindow(HWND h, int command) {
  auto hold = holdWindow(h);
  if (!hold) return FALSE;
  Window& w = *hold;
  const BOOL was = (w.style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE) {
    if (!was) return FALSE;
    // Has to precede clearing WS_VISIBLE, after which visibleOnScreen would be false and the
    // uncovered area would stay unpainted.
    if (visibleOnScreen(&w)) invalidateParentArea(w);
    w.style &= ~WS_VISIBLE;
    touchGeometry();
    sendTo(w, WM_SHOWWINDOW, FALSE, 0);
    if (w.presented && presenter()) presenter()->show(h, false);
    if (focusInside(w)) SetFocus(w.isChild() ? topLevelOf(&w)->handle : nullptr);
    if (!w.isChild() && state().active == h) {
      Window* next = nullptr;
      for (Window* t : state().topLevels)
        if (t != &w && (t->style & WS_VISIBLE)) next = t;
      activate(next, WA_ACTIVE);
    }
    return was;
  }
  if (!was) {
    w.style |= WS_VISIBLE;
    touchGeometry();
    sendTo(w, WM_SHOWWINDOW, TRUE, 0);
    if (!findWindow(h)) return was;
    invalidateTree(w);
    if (w.presented && presenter()) presenter()->show(h, true);
  }
  const bool activates = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (!w.isChild() && activates) activate(&w, WA_ACTIVE);
  if (w.sizeOnShow && findWindow(h)) {
    // Cleared before sending, so a WM_SIZE handler that calls ShowWindow again does not get the
    // first size twice.
    w.sizeOnShow = false;
    sendSize(w);
    if (findWindow(h)) sendMove(w);
  }
  return was;
}

int GetSystemMetrics(int index) {
  const RECT s = screenRect();
  switch (index) {
    case SM_CXSCREEN: return s.right;
    case SM_CYSCREEN: return s.bottom;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return kBarSize;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
  }
  return 0;
}

// The desktop's own work area when it tells one; else the screen less a task bar strip.
BOOL SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT) {
  if (action != SPI_GETWORKAREA || !data) return FALSE;
  RECT s = screenRect();
  if (Presenter* p = presenter(); p && p->workArea(s)) {
    *static_cast<RECT*>(data) = s;
    return TRUE;
  }
  // Without a work area from the presenter, a 1280 by 1024 screen gives a bottom of 992; the max
  // keeps a very low screen from giving an inverted area.
  s.bottom = std::max(s.top, s.bottom - kTaskBarHeight);
  *static_cast<RECT*>(data) = s;
  return TRUE;
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER:
    case COLOR_3DLIGHT: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTION:
    case COLOR_APPWORKSPACE: return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT:
    case COLOR_WINDOW:
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_SCROLLBAR: return RGB(224, 224, 224);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
  }
  // Indexes not listed end up black, among them the text colours COLOR_WINDOWTEXT and
  // COLOR_BTNTEXT.
  return RGB(0, 0, 0);
}

}  // extern "C"
