// Pop-up menus: rows of text, greyed or not, and separators. TrackPopupMenu shows one at a
// point of the screen and runs a loop of its own until a row is chosen or the menu is
// dismissed, as Windows does: the keys go to the menu while it is up, the mouse through a
// capture, everything else is dispatched as usual.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core.h"
#include "kit/kitwin.h"
#include "kit/kitwin_test.h"
#include "present.h"

namespace kitwin {

namespace {

// `flags` keeps the MF_ bits as AppendMenuA got them. A separator has id 0 and no text.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;

  bool separator() const { return (flags & MF_SEPARATOR) != 0; }
  // False for separators too, so `choose` needs this one test to refuse every row that cannot be
  // picked.
  bool enabled() const { return !separator() && !(flags & (MF_GRAYED | MF_DISABLED)); }
};

struct Menu {
  std::vector<MenuItem> items;
};

// The map is allocated once and never freed, so it outlives static destruction. Each Menu has its
// own allocation, so its address holds while the map grows; `Tracking::menu` relies on that.
std::unordered_map<HMENU, std::unique_ptr<Menu>>& menus() {
  static auto* all = new std::unordered_map<HMENU, std::unique_ptr<Menu>>;
  return *all;
}

// Null for a handle that was never made or is already destroyed; callers turn that into their own
// failure value.
Menu* menuOf(HMENU h) {
  auto found = menus().find(h);
  return found == menus().end() ? nullptr : found->second.get();
}

// The index of an item named by its command id or its position; -1 for none.
int itemIndex(const Menu& m, UINT item, UINT flags) {
  // MF_BYCOMMAND is 0, so a call without MF_BYPOSITION searches by id. A position may name a
  // separator, an id never does, and of two items with the same id the first one wins.
  if (flags & MF_BYPOSITION) return item < m.items.size() ? static_cast<int>(item) : -1;
  for (size_t i = 0; i < m.items.size(); ++i)
    if (!m.items[i].separator() && m.items[i].id == item) return static_cast<int>(i);
  return -1;
}

// Geometry of a shown menu, in its client coordinates.
constexpr int kBorder = 2;
// Left free on both sides of the text, so `layOut` counts it twice.
constexpr int kTextMargin = 18;
constexpr int kRowPadding = 6;
constexpr int kSeparatorHeight = 8;
// How long an unattended menu may stay up while messages keep coming; `track` compares it after
// draining the queue.
constexpr auto kUnattendedLimit = std::chrono::seconds(2);

MenuHook menuHook = nullptr;
void* menuHookContext = nullptr;

// The menu being tracked; Windows tracks one at a time as well.
struct Tracking {
  HMENU handle = nullptr;
  Menu* menu = nullptr;
  HWND window = nullptr;
  UINT flags = 0;
  std::vector<RECT> rows;
  int hot = -1;
  bool done = false;
  UINT_PTR chosen = 0;
};
Tracking* tracking = nullptr;

HFONT menuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures in a screen DC, because the size is needed before the menu has a window. The old font
// goes back in before the DC is released.
SIZE textSize(const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, menuFont());
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

// Rows top to bottom; returns the whole client size.
SIZE layOut(const Menu& m, std::vector<RECT>& rows) {
  int line = textSize("W").cy;
  int width = 0;
  for (const MenuItem& item : m.items) width = std::max<int>(width, textSize(item.text).cx);
  width += 2 * kTextMargin;
  int y = kBorder;
  rows.clear();
  for (const MenuItem& item : m.items) {
    int height = item.separator() ? kSeparatorHeight : line + kRowPadding;
    rows.push_back(RECT{kBorder, y, kBorder + width, y + height});
    y += height;
  }
  return SIZE{width + 2 * kBorder, y + kBorder};
}

// PtInRect leaves out the right and bottom edges, so neighbouring rows never both match; the
// border gives -1.
int rowAt(const Tracking& t, int x, int y) {
  POINT p{x, y};
  for (size_t i = 0; i < t.rows.size(); ++i)
    if (PtInRect(&t.rows[i], p)) return static_cast<int>(i);
  return -1;
}

// Just marks the result. The loop in `track` sees `done` after the current message and
// TrackPopupMenu does the tearing down, so the window still exists when the handler returns.
void finish(Tracking& t, UINT_PTR chosen) {
  t.chosen = chosen;
  t.done = true;
}

void choose(Tracking& t, int row) {
  // A click on a greyed row, a separator or the border, or Enter with nothing lit, leaves the menu
  // up.
  if (row < 0 || !t.menu->items[static_cast<size_t>(row)].enabled()) return;
  finish(t, t.menu->items[static_cast<size_t>(row)].id);
}

void setHot(Tracking& t, int row) {
  // A separator counts as no row. A greyed row may be lit, though `choose` will refuse it.
  if (row >= 0 && t.menu->items[static_cast<size_t>(row)].separator()) row = -1;
  if (row == t.hot) return;
  t.hot = row;
  // No erase is asked for, since `paintMenu` fills the whole client area itself.
  InvalidateRect(t.window, nullptr, FALSE);
}

// Arrows walk the rows that are not separators, round the ends.
void stepHot(Tracking& t, int delta) {
  int count = static_cast<int>(t.menu->items.size());
  int row = t.hot;
  // At most one round of the menu, so a menu of nothing but separators ends here with no change.
  for (int i = 0; i < count; ++i) {
    // With no row lit, walking starts at the first row going down or the last going up. Adding
    // `count` keeps the remainder from going negative: from row 0 of 3, a step of -1 gives (0 - 1
    // + 3) % 3 = 2.
    row = row < 0 ? (delta > 0 ? 0 : count - 1) : (row + delta + count) % count;
    if (!t.menu->items[static_cast<size_t>(row)].separator()) {
      setHot(t, row);
      return;
    }
  }
}

void menuKey(Tracking& t, UINT message, WPARAM key) {
  // Releases and characters end here without effect. WM_SYSKEYDOWN must pass, because that is how
  // the Alt key (VK_MENU) arrives.
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return;
  switch (key) {
    case VK_UP: stepHot(t, -1); break;
    case VK_DOWN: stepHot(t, 1); break;
    case VK_HOME:
      // Forgetting the lit row makes `stepHot` start from the top end, so a leading separator is
      // skipped as well.
      t.hot = -1;
      stepHot(t, 1);
      break;
    case VK_END:
      t.hot = -1;
      stepHot(t, -1);
      break;
    case VK_RETURN:
    case VK_SPACE: choose(t, t.hot); break;
    case VK_ESCAPE:
    case VK_MENU: finish(t, 0); break;
    default: break;
  }
}

// Paints through GetDC instead of BeginPaint, so it has to validate the update rectangle itself at
// the end; otherwise WM_PAINT would be generated again and again.
void paintMenu(Tracking& t) {
  HWND h = t.window;
  RECT update{};
  GetUpdateRect(h, &update, FALSE);
  HDC dc = GetDC(h);
  RECT client{};
  GetClientRect(h, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  HGDIOBJ oldFont = SelectObject(dc, menuFont());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < t.rows.size(); ++i) {
    const MenuItem& item = t.menu->items[i];
    const RECT& row = t.rows[i];
    if (item.separator()) {
      // Two one-pixel lines in the middle of the row: for a row from 21 to 29 the dark one is at
      // 24 and the light one at 25.
      int y = (row.top + row.bottom) / 2 - 1;
      RECT shadow{row.left + 1, y, row.right - 1, y + 1};
      RECT light{row.left + 1, y + 1, row.right - 1, y + 2};
      FillRect(dc, &shadow, GetSysColorBrush(COLOR_BTNSHADOW));
      FillRect(dc, &light, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      continue;
    }
    bool hot = static_cast<int>(i) == t.hot;
    if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    // Greyed is tested before hot, so a greyed row keeps its grey text on the highlight.
    COLORREF colour = !item.enabled() ? GetSysColor(COLOR_GRAYTEXT)
                      : hot           ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                      : GetSysColor(COLOR_MENUTEXT);
    SetTextColor(dc, colour);
    TextOutA(dc, row.left + kTextMargin, row.top + kRowPadding / 2, item.text.c_str(),
             static_cast<int>(item.text.size()));
  }
  // A raised edge, as Windows draws a menu.
  RECT edges[4] = {{0, 0, client.right, 1},
                   {0, 0, 1, client.bottom},
                   {client.right - 1, 0, client.right, client.bottom},
                   {0, client.bottom - 1, client.right, client.bottom}};
  // Drawn after the rows, and the dark edges after the light ones, so the corners they share end
  // up dark.
  FillRect(dc, &edges[0], GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  FillRect(dc, &edges[1], GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  FillRect(dc, &edges[2], GetSysColorBrush(COLOR_3DDKSHADOW));
  FillRect(dc, &edges[3], GetSysColorBrush(COLOR_3DDKSHADOW));
  SelectObject(dc, oldFont);
  ReleaseDC(h, dc);
  ValidateRect(h, &update);
}

LRESULT CALLBACK menuProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that come while the window is being created, or after tracking has ended, find no
  // Tracking and get the default handling.
  Tracking* t = tracking && tracking->window == h ? tracking : nullptr;
  if (!t) return DefWindowProcA(h, message, wParam, lParam);
  // Signed on purpose: the capture also delivers points left of or above the window, and those are
  // negative.
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  RECT client{};
  GetClientRect(h, &client);
  const bool inside = PtInRect(&client, POINT{x, y}) != FALSE;
  switch (message) {
    case WM_PAINT: paintMenu(*t); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: setHot(*t, inside ? rowAt(*t, x, y) : -1); return 0;
    // A press outside dismisses the menu; an item is chosen by the release over it.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (!inside) finish(*t, 0);
      return 0;
    case WM_RBUTTONUP:
      // The right button picks a row just when the caller asked for it with TPM_RIGHTBUTTON.
      if (!(t->flags & TPM_RIGHTBUTTON)) return 0;
      [[fallthrough]];
    case WM_LBUTTONUP:
      // A release outside is ignored, so letting go of the button that opened the menu does not
      // dismiss it there.
      if (inside) choose(*t, rowAt(*t, x, y));
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture. Without the capture, presses outside would no
      // longer arrive to dismiss the menu, so losing it ends the menu.
      if (reinterpret_cast<HWND>(lParam) != h) finish(*t, 0);
      return 0;
    case WM_CANCELMODE: finish(*t, 0); return 0;
    default: return DefWindowProcA(h, message, wParam, lParam);
  }
}

// Registers the class on first use. "#32768" is the class name Windows gives its own menu windows.
const char* menuClass() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = menuProc;
    cls.lpszClassName = "#32768";
    RegisterClassA(&cls);
    registered = true;
  }
  return "#32768";
}

// The menu's top-left at the point (or its other corners there, with the alignment flags),
// moved back onto the screen where it would leave it.
POINT placeMenu(UINT flags, int x, int y, SIZE size) {
  POINT at{x, y};
  if (flags & TPM_CENTERALIGN) at.x -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN) at.x -= size.cx;
  if (flags & TPM_VCENTERALIGN) at.y -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) at.y -= size.cy;
  const RECT screen = screenRect();
  // Flips to the other side of the point instead of sliding along the edge: on a screen 800 wide,
  // a menu 100 wide opened at x = 750 goes to 650, not 700.
  if (at.x + size.cx > screen.right) at.x = std::max<LONG>(screen.left, x - size.cx);
  if (at.y + size.cy > screen.bottom) at.y = std::max<LONG>(screen.top, y - size.cy);
  // Done last, so a menu larger than the screen still shows its left and top.
  at.x = std::max<LONG>(at.x, screen.left);
  at.y = std::max<LONG>(at.y, screen.top);
  return at;
}

bool isKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP || message == WM_SYSCHAR;
}

// The loop of a shown menu. Without a display, or with a test's hook, nobody is there to
// answer once the queue runs dry: the menu is dismissed then.
void track(Tracking& t, HWND owner) {
  const bool unattended = menuHook != nullptr || presenter() == nullptr;
  const auto giveUp = std::chrono::steady_clock::now() + kUnattendedLimit;
  // Runs before the first look at the queue, so input the hook injects is there when the loop
  // starts.
  if (menuHook) menuHook(t.handle, t.window, menuHookContext);
  while (!t.done) {
    // PeekMessageA leaves looking at sockets to the wait, so this call, which does not block,
    // keeps their notices coming while the menu is up.
    KitWaitForEvents(0);
    bool busy = false;
    MSG m;
    while (!t.done && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      busy = true;
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));  // for the loop that was running before
        finish(t, 0);
        break;
      }
      // Keys are taken out here and never dispatched, so the focused window does not see them and
      // the menu needs no focus of its own.
      if (isKeyMessage(m.message)) menuKey(t, m.message, m.wParam);
      else DispatchMessageA(&m);
    }
    if (t.done) break;
    // A handler may have destroyed the menu's window or its owner; the loop then ends with nothing
    // chosen.
    if (!IsWindow(t.window) || (owner && !IsWindow(owner))) break;
    // After a busy pass the queue is looked at again. An unattended menu stops doing so past the
    // limit, since a timer that keeps firing could otherwise hold it up for good.
    if (busy && !(unattended && std::chrono::steady_clock::now() > giveUp)) continue;
    if (unattended) break;
    KitWaitForEvents(100);
  }
}

}  // namespace

}  // namespace kitwin

using namespace kitwin;

extern "C" {

HMENU CreatePopupMenu(void) {
  // Handles are counted up and not reused, so a stale one fails the lookup instead of naming a
  // newer menu.
  static uintptr_t next = 0x30000;
  HMENU h = reinterpret_cast<HMENU>(next++);
  menus()[h] = std::make_unique<Menu>();
  return h;
}

BOOL DestroyMenu(HMENU h) {
  // The running loop holds a plain pointer to this Menu, so a menu that is up must not be erased.
  if (tracking && tracking->menu == menuOf(h)) return FALSE;
  return menus().erase(h) ? TRUE : FALSE;
}

BOOL IsMenu(HMENU h) { return menuOf(h) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = menuOf(h);
  // Sub-menus, bitmaps and owner-drawn rows are not made here.
  if (!m || (flags & (MF_POPUP | MF_BITMAP | MF_OWNERDRAW))) return FALSE;
  MenuItem item;
  item.flags = flags;
  item.id = (flags & MF_SEPARATOR) ? 0 : id;
  if (!(flags & MF_SEPARATOR)) item.text = text ? text : "";
  m->items.push_back(item);
  return TRUE;
}

// `enable` carries both the way to find the item and its new state. MF_ENABLED is 0, so passing it
// clears both bits. Returns the old state bits, or -1 when there is no such item.
UINT EnableMenuItem(HMENU h, UINT item, UINT enable) {
  Menu* m = menuOf(h);
  int i = m ? itemIndex(*m, item, enable) : -1;
  if (i < 0) return static_cast<UINT>(-1);
  MenuItem& it = m->items[static_cast<size_t>(i)];
  UINT previous = it.flags & (MF_GRAYED | MF_DISABLED);
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = menuOf(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  Menu* m = menuOf(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  return item.separator() ? 0 : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  Menu* m = menuOf(h);
  int i = m ? itemIndex(*m, item, flags) : -1;
  if (i < 0) return static_cast<UINT>(-1);
  return m->items[static_cast<size_t>(i)].flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
}

int GetMenuStringA(HMENU h, UINT item, LPSTR into, int size, UINT flags) {
  Menu* m = menuOf(h);
  int i = m ? itemIndex(*m, item, flags) : -1;
  if (i < 0) return 0;
  const std::string& text = m->items[static_cast<size_t>(i)].text;
  if (!into || size <= 0) return static_cast<int>(text.size());
  // `size` counts the terminator: "Paste" into 4 bytes gives "Pas" and returns 3.
  size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  text.copy(into, count);
  into[count] = '\0';
  return static_cast<int>(count);
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  Menu* m = menuOf(h);
  if (!m || tracking || (owner && !IsWindow(owner))) return FALSE;
  Tracking t;
  t.handle = h;
  t.menu = m;
  t.flags = flags;
  SIZE size = layOut(*m, t.rows);
  POINT at = placeMenu(flags, x, y, size);
  t.window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, menuClass(), "", WS_POPUP, at.x, at.y,
                             size.cx, size.cy, owner, nullptr, nullptr, nullptr);
  if (!t.window) return FALSE;
  // Set after the window exists and before it is shown, so `menuProc` can paint and take input
  // from the start.
  tracking = &t;
  ShowWindow(t.window, SW_SHOWNA);
  SetCapture(t.window);
  track(t, owner);
  // Cleared before the capture is released: a WM_CAPTURECHANGED reaching `menuProc` with this
  // still set would call `finish` with 0 and lose the chosen id.
  tracking = nullptr;
  if (GetCapture() == t.window) ReleaseCapture();
  if (IsWindow(t.window)) DestroyWindow(t.window);
  // The id itself is the result here, so 0 means dismissed. Without this flag TRUE says just that
  // the menu was shown.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
  // Posted, not sent, so the owner handles the command after this call has returned. PostMessageA
  // refuses an owner that was destroyed meanwhile.
  if (t.chosen && !(flags & TPM_NONOTIFY) && owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(t.chosen, 0), 0);
  return TRUE;
}

// Answers for the menu being tracked and no other, in screen coordinates; a menu that is not up
// has no rows laid out.
BOOL GetMenuItemRect(HWND, HMENU h, UINT position, LPRECT rect) {
  if (!tracking || tracking->handle != h || !rect || position >= tracking->rows.size()) return FALSE;
  POINT origin{0, 0};
  ClientToScreen(tracking->window, &origin);
  *rect = offsetBy(tracking->rows[position], origin.x, origin.y);
  return TRUE;
}

void KitTestSetMenuHook(MenuHook hook, void* context) {
  menuHook = hook;
  menuHookContext = context;
}

}  // extern "C"
