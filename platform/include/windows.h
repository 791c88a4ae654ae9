// The Windows calls that the plug-ins and hostkit use, for this platform.
// Names, types, values and behaviour follow the Windows ones; docs/windows-layer.md
// lists where this layer differs.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef unsigned int UINT;
// Exactly 32 bits. `unsigned long`, the type behind it on Windows, is 64 bits wide on 64-bit Linux
// and would change the size of every structure that holds one.
typedef uint32_t DWORD;
// 32 bits for the same reason, so a RECT is 16 bytes.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef short SHORT;
typedef char CHAR;
typedef int INT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
// WPARAM, LPARAM and LRESULT are as wide as a pointer, so a message can carry an address or a
// handle. Passing one through DWORD or LONG on the way loses its upper half in a 64-bit process.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef BOOL* LPBOOL;
// A UTF-16 unit, as on Windows (wchar_t is wider here).
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWCH;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef void* HGLOBAL;
// For icons this is the handle dlopen gives for a module: LoadIconA compares it with the link map
// of the module that registered the icon.
typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;
// A plain void pointer, so brushes, pens, fonts and regions convert to it without a cast in
// SelectObject and DeleteObject. The way back needs a cast, and the compiler cannot check that it
// names the right kind.
typedef void* HGDIOBJ;

// These structures are only declared here. They give each handle a pointer type of its own, so
// passing an HDC where an HWND is expected does not compile.
struct HWND__;
struct HDC__;
struct HBRUSH__;
struct HPEN__;
struct HFONT__;
struct HRGN__;
struct HICON__;
struct HMENU__;
struct HBITMAP__;
typedef HWND__* HWND;
typedef HDC__* HDC;
typedef HBRUSH__* HBRUSH;
typedef HPEN__* HPEN;
typedef HFONT__* HFONT;
typedef HRGN__* HRGN;
typedef HICON__* HICON;
// The same type as HICON, so the compiler does not tell a cursor from an icon.
typedef HICON HCURSOR;
typedef HMENU__* HMENU;
typedef HBITMAP__* HBITMAP;

// A socket is the descriptor itself.
typedef int SOCKET;
// Zero is a valid descriptor, so a socket is tested against this value and not for being non-zero.
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#ifndef TRUE
// FALSE hangs on the same guard: if another header has defined TRUE, neither is defined here.
#define TRUE 1
#define FALSE 0
#endif

// The right and bottom edges lie just outside the rectangle, so width is right - left: left 10 and
// right 30 cover the 20 columns 10 to 29.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

// Signed, since a point may lie left of or above its origin.
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *LPSIZE;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Milliseconds in 32 bits wrap after about 49.7 days. Unsigned subtraction still gives the time
  // between two stamps across the wrap: 5 - 0xFFFFFFFB is 10.
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// The arguments are the window, WM_TIMER, the timer's id and the tick count.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  // Extra bytes kept for each window, reached through GetWindowLongPtr with offsets from 0 up;
  // cbClsExtra is the same for the class as a whole.
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, WNDCLASS;

// WNDCLASSA with cbSize in front and hIconSm at the end. By the Windows convention the caller sets
// cbSize to sizeof(WNDCLASSEXA) before registering.
typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, WNDCLASSEX;

// What lParam points to in WM_NCCREATE and WM_CREATE. The size and position stand in the reverse
// order of CreateWindowExA's arguments (cy, cx, y, x), so filling it by position in the call's
// order would swap them.
typedef struct tagCREATESTRUCTA {
  // The `param` given to CreateWindowExA, the usual way to hand an object's address to its window
  // procedure.
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, CREATESTRUCT, *LPCREATESTRUCT;

// Filled by BeginPaint and given back to EndPaint, so it has to live for the whole of the
// painting. rcPaint is the part that needs drawing.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// fMask chooses the fields that a call reads or fills, so it is set before GetScrollInfo as well
// as before SetScrollInfo. A page shortens the travel: with nMin 0, nMax 99 and nPage 10 the last
// position is 99 - 10 + 1 = 90.
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// ---- Packing helpers

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// The mask drops whatever a 64-bit value holds above bit 31: 0x12345678 gives 0x1234.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// Both halves are cut to 16 bits before they are joined, so a negative low half does not spill
// into the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension. MAKELONG(0, 0x8000) is a negative LONG; widened
// directly to 64 bits it would be 0xFFFFFFFF80000000, but through DWORD it stays 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// The cast to short brings the sign back: a low word of 0xFFFB is -5. With LOWORD alone a mouse
// held left of a capturing window would seem to be at 65531.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// Red is the lowest byte, the reverse of the usual hexadecimal notation: RGB(0x11, 0x22, 0x33) is
// 0x00332211. Each part is cut to a byte, so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) (LOBYTE(c))
// The cast to WORD removes blue before the shift: 0x00332211 becomes 0x2211, then 0x22.
#define GetGValue(c) (LOBYTE(((WORD)(c)) >> 8))
#define GetBValue(c) (LOBYTE((c) >> 16))
// The id travels as the pointer's value and not as an address, so it must not be read as a string.
// LoadIconA turns it back into a number; ids above 65535 lose their upper bits.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
// Tells an id from a real string by the bits above the low 16. A null pointer passes as well, as
// id 0.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- Messages

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
// wParam is one of the SIZE_ kinds; lParam holds the new client width in its low word and the
// height in its high word.
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Posted through PostQuitMessage; GetMessage returns 0 for it, which ends the usual loop.
#define WM_QUIT 0x0012
// A non-zero result tells the caller that the background has been erased.
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Comes from TranslateMessage, which makes it out of WM_KEYDOWN; a loop that leaves that call out
// gets no characters.
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_CANCELMODE 0x001F
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
// Its lParam is a screen position, while the button and move messages above carry client
// positions.
#define WM_MOUSEWHEEL 0x020A
// One notch of a wheel. Finer wheels send fractions of it, so a handler adds the amounts up and
// does not divide each one alone, which would give 0.
#define WHEEL_DELTA 120
// Signed, since the wheel turns both ways: a high word of 0xFF88 is -120, one notch towards the
// user.
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define WM_CAPTURECHANGED 0x0215
// From here up the numbers belong to the window classes and the program, so the same number may
// mean different things to two classes.
#define WM_USER 0x0400

// WM_SIZE kinds
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Mouse key state in wParam
#define MK_LBUTTON 0x0001
// These are bits that combine: 0x0005 is the left button with Shift.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// Combo box messages, notifications and results
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_OKAY 0
// Also what CB_GETCURSEL gives when no row is selected, so the result is checked before it serves
// as an index.
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
// Notifications arrive in the high word of WM_COMMAND's wParam, with the control's id in the low
// word and its window in lParam. LBN_SELCHANGE has the value 1 too, so the sender has to be known
// before the code is read.
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10
// List box notifications
#define LBN_SELCHANGE 1
#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
// The three kinds are a number in the low two bits and not flags: this one equals CBS_SIMPLE |
// CBS_DROPDOWN. Compare (style & 3) with the kind instead of testing a bit.
#define CBS_DROPDOWNLIST 0x0003
#define CBS_AUTOHSCROLL 0x0040

// Virtual key codes; letters and digits are their upper-case ASCII codes.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// Page Up; VK_NEXT is Page Down.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
// The VK_OEM_ keys with a number stand for different characters on different keyboard layouts, so
// text is better taken from WM_CHAR.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// Scroll bars
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
// The horizontal names share their values with the vertical ones. One routine can serve both
// WM_HSCROLL and WM_VSCROLL, but a switch that names both SB_LINEUP and SB_LINELEFT does not
// compile.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
// The thumb's position in the message has only 16 bits; for longer ranges GetScrollInfo with
// SIF_TRACKPOS gives it in full.
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Leaves out SIF_DISABLENOSCROLL, which changes how the bar behaves and names no field: the sum is
// 0x17.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

// Window styles
#define WS_OVERLAPPED 0x00000000L
// The top bit, so a style kept in a LONG, as in CREATESTRUCT or from GetWindowLong, is negative.
// Test it with a mask, not with a comparison such as > 0.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. A window with only a border also gives a non-zero (style &
// WS_CAPTION), so a test for a caption compares the result with WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The same bit as WS_GROUP, and WS_MAXIMIZEBOX the same as WS_TABSTOP. The window decides the
// meaning: boxes on a framed window with a caption, keyboard grouping on a control.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_SIZEBOX WS_THICKFRAME
#define WS_CHILDWINDOW WS_CHILD
// Adds up to 0x00CF0000. WS_OVERLAPPED is zero, so it adds no bit and cannot be tested for.
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

// Menus
#define MF_STRING 0x00000000L
// Zero, like MF_STRING and MF_BYCOMMAND: each is the absence of other bits, so (flags &
// MF_ENABLED) is 0 whatever the row's state.
#define MF_ENABLED 0x00000000L
#define MF_BYCOMMAND 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_BITMAP 0x00000004L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_OWNERDRAW 0x00000100L
// The item argument is then a position counted from 0 and not a command id.
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
// Without this style Windows reports the second press of a double click as another button-down
// message.
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// The lowest int, -2147483648, far from any useful coordinate. The cast matters: without it the
// literal is unsigned and positive.
#define CW_USEDEFAULT ((int)0x80000000)

// Activation codes (low word of WM_ACTIVATE's wParam)
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos
#define SWP_NOSIZE 0x0001
// The SWP_NO flags name what stays as it is, and the matching arguments are then ignored.
// SWP_NOMOVE | SWP_NOSIZE changes only the stacking order.
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200
#define HWND_TOP ((HWND)0)
// These are marks for SetWindowPos's insertAfter and not windows. HWND_TOP is null, so a null
// insertAfter means the top unless SWP_NOZORDER is given.
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

// GetWindow
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
// The first child, the topmost in stacking order; GW_HWNDNEXT goes on from there.
#define GW_CHILD 5

// GetWindowLongPtr / SetWindowLongPtr
#define GWLP_WNDPROC (-4)
// The built-in values have negative indices, which leaves the offsets from 0 up for the class's
// cbWndExtra bytes.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// One pointer-wide value for the program's own use. An address stored here has to be read with
// GetWindowLongPtr, because GetWindowLong cuts it to 32 bits.
#define GWLP_USERDATA (-21)
#define GWL_USERDATA GWLP_USERDATA

// PeekMessage
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// SystemParametersInfo
#define SPI_GETWORKAREA 0x0030

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21

// System colours
#define COLOR_SCROLLBAR 0
// Where a class takes a colour number as its background brush, Windows expects the number plus
// one; otherwise COLOR_SCROLLBAR, being 0, would look like no brush.
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
// Fills nothing: with it selected, Rectangle draws only the outline.
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

// Pens
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// Region results
#define ERROR 0
// An empty region is a valid result; only 0 reports a failure.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// DrawIconEx
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// DI_MASK | DI_IMAGE, the whole icon.
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008

// 32512 fits in 16 bits, so it passes IS_INTRESOURCE. It is asked for without an instance, and for
// that LoadIconA returns null here.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// MessageBox
#define MB_OK 0x00000000L
// The button sets are a number in the low four bits and the icons one in the next four, so one of
// each is combined: MB_YESNO | MB_ICONQUESTION is 0x24. Two icons together would name a third:
// 0x10 | 0x20 is MB_ICONEXCLAMATION.
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Asynchronous socket selection events (low word of the message's lParam)
#define FD_READ 0x01
// Bits, joined in WSAAsyncSelect's `events` to ask for several.
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define WSAGETSELECTEVENT(lp) LOWORD(lp)
// Zero when the event carries no error. It is read before acting on the event, since an FD_ACCEPT
// can arrive with WSAEMFILE.
#define WSAGETSELECTERROR(lp) HIWORD(lp)
// Error of an FD_ACCEPT: no descriptor is left for a new connection.
#define WSAEMFILE 10024

// Clipboard formats
#define CF_TEXT 1

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define CP_UTF8 65001
// The MB_ names here are flags for MultiByteToWideChar. They share a prefix and some values with
// the message box flags, such as 1 for MB_OKCANCEL, but have nothing to do with them.
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#define ERROR_INVALID_PARAMETER 87L
// The output did not fit. Asking for the size first, with an output length of 0, avoids it.
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

extern "C" {
// ---- KERNEL32

// The calling thread's last error code, set by the calls below when they fail.
DWORD GetLastError(void);
// Set to 0 before a call whose zero result may also be a success, such as SetWindowLongPtr when
// the old value was 0; GetLastError then tells the two apart.
void SetLastError(DWORD code);

// Conversions between UTF-16 and the code pages CP_UTF8 and 28591 (Latin-1). A length of -1
// means up to and with the terminating zero; an output length of 0 asks for the size. They
// return the units written (or needed), or 0 with the reason in GetLastError. Ill-formed
// UTF-8 and lone surrogates become U+FFFD unless MB_ERR_INVALID_CHARS or
// WC_ERR_INVALID_CHARS is given. What Latin-1 cannot hold becomes the default character
// ('?' or lpDefaultChar); there is no best-fit mapping, as with WC_NO_BEST_FIT_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH text, int bytes, LPWSTR wide, int wideUnits);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wide, int wideUnits, LPSTR text, int bytes,
                        LPCCH defaultChar, LPBOOL usedDefaultChar);

// A fixed block from the C allocator; GMEM_ZEROINIT clears it, other flags are ignored.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalFree(HGLOBAL block);
// Blocks are fixed (GMEM_MOVEABLE too): GlobalLock gives the block, GlobalUnlock does nothing.
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Milliseconds since an arbitrary start, from the monotonic clock.
DWORD GetTickCount(void);

// ---- USER32: classes and windows

WORD RegisterClassA(const WNDCLASSA* cls);
// The class's atom, or 0 when registration failed.
WORD RegisterClassExA(const WNDCLASSEXA* cls);
BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
// For a child window `menu` is not a menu but the child's id, cast to HMENU; WM_COMMAND carries it
// back. `param` reaches the window procedure as lpCreateParams.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// For a procedure that has replaced another through GWLP_WNDPROC and passes on what it does not
// handle; the old one is what SetWindowLongPtr returned.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// `size` counts the terminating zero and the result does not, so a buffer for the whole text needs
// GetWindowTextLength plus 1.
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND window);
HWND GetParent(HWND window);
HWND GetWindow(HWND window, UINT relation);
HWND GetDesktopWindow(void);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsChild(HWND parent, HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// Relative to the client area itself, so left and top are 0 and right and bottom are its size.
// GetWindowRect gives screen positions.
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
HWND WindowFromPoint(POINT point);
// Returns whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, LPVOID data, UINT winIni);
DWORD GetSysColor(int index);
// The brush belongs to the system and is not the caller's to delete.
HBRUSH GetSysColorBrush(int index);

// ---- USER32: messages

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so an address in lParam has to outlive the calling
// function; SendMessage waits for the result.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// On Windows the result can also be -1, for an error, so a loop that tests for non-zero would go
// on; testing > 0 ends it.
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
// Socket selection depends on this call: a socket is re-armed only when its message has been
// dispatched, so a loop that discards the message hears no more from that socket.
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// With a window, setting an id again replaces that timer. Without one the id given is not used,
// and the returned one is needed for KillTimer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- USER32: input

HWND SetFocus(HWND window);
HWND GetFocus(void);
HWND SetCapture(HWND window);
BOOL ReleaseCapture(void);
HWND GetCapture(void);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND window);
HWND GetForegroundWindow(void);
BOOL SetForegroundWindow(HWND window);
BOOL GetCursorPos(LPPOINT point);
// The top bit says the key is down, which makes the short negative, so test < 0. The lowest bit is
// the toggle state of keys such as Caps Lock.
short GetKeyState(int virtKey);

// ---- USER32: pop-up menus

// Rows of text (MF_STRING, with MF_GRAYED or MF_DISABLED) and separators; sub-menus,
// bitmaps and owner-drawn rows are refused.
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR into, int size, UINT flags);
// Shows the menu at a screen point and returns once a row was chosen or the menu was
// dismissed: with TPM_RETURNCMD the chosen id (0 for none), otherwise TRUE, the owner
// being posted WM_COMMAND with the chosen id.
// Only with TPM_RIGHTBUTTON does the right button choose a row, as on Windows.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
// A row of the menu being shown, on the screen (the window is not needed for a pop-up menu).
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT position, LPRECT rect);

// ---- USER32: the clipboard

// Text only (CF_TEXT, Latin-1 bytes ending in a zero). With a display it is the display's
// clipboard (the CLIPBOARD selection on X); without one it lives in this process.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
// Called after OpenClipboard and before SetClipboardData, so that the new text replaces the old.
BOOL EmptyClipboard(void);
// Takes the block: it belongs to the clipboard from then on. Delayed rendering (a null
// block) is not offered.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The clipboard's block, valid until the clipboard is closed or emptied.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// ---- USER32: painting

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// Takes the window's update region away. A WM_PAINT handler that neither calls this nor validates
// the window is sent WM_PAINT again and again.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC GetDC(HWND window);
// Pairs with GetDC; a DC from BeginPaint goes back through EndPaint instead.
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Repeated calls with the same instance and id return the same handle. The result is null for a
// name given as a string, a null instance, an id not registered for that module, or data that is
// not a readable PNG.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree, UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);

// ---- USER32: scroll bars

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* area, const RECT* clip);

// ---- GDI32

HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HGDIOBJ GetStockObject(int index);
// Returns the object that was selected before. It is put back before the new one is deleted, so
// that the DC does not keep using a deleted object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws up to the end point but not the point itself, and moves the current position there, so
// joined lines do not draw a corner twice.
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// A null region removes the clipping.
int SelectClipRgn(HDC dc, HRGN region);
int GetClipBox(HDC dc, LPRECT rect);

// ---- Rectangle helpers

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL IsRectEmpty(const RECT* rect);
// The left and top edges count as inside, the right and bottom ones do not, so rectangles that
// touch never share a point.
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Moves each side, so the width grows by twice dx: 10 to 20 inflated by 2 becomes 8 to 22.
// Negative values shrink.
BOOL InflateRect(LPRECT rect, int dx, int dy);
// FALSE and an empty rectangle when the two do not overlap.
BOOL IntersectRect(LPRECT into, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT into, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(LPRECT into, const RECT* from);

// ---- WS2_32

// Posts `message` to `window` (wParam the socket, lParam the event) while one of `events`
// holds; one message at a time per socket, re-armed when the message has been dispatched.
// window null or events 0 ends the selection. 0 on success, SOCKET_ERROR otherwise.
int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events);
// Ends the socket's selection and closes it. 0 on success, SOCKET_ERROR otherwise.
int closesocket(SOCKET s);
}

// The plain names resolve to the ANSI calls, as in an ANSI Windows build.
inline WORD RegisterClass(const WNDCLASSA* c) { return RegisterClassA(c); }
// Functions and not macros, so a member elsewhere that is called GetMessage or TextOut keeps its
// name.
inline WORD RegisterClassEx(const WNDCLASSEXA* c) { return RegisterClassExA(c); }
inline BOOL UnregisterClass(LPCSTR n, HINSTANCE i) { return UnregisterClassA(n, i); }
inline HWND CreateWindowEx(DWORD ex, LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h, HWND parent,
                           HMENU menu, HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(ex, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
// The same as CreateWindowEx with no extended styles.
inline HWND CreateWindowA(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                          HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
inline HWND CreateWindow(LPCSTR cls, LPCSTR title, DWORD style, int x, int y, int w, int h, HWND parent, HMENU menu,
                         HINSTANCE inst, LPVOID param) {
  return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, menu, inst, param);
}
inline LRESULT DefWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
inline LRESULT CallWindowProc(WNDPROC p, HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return CallWindowProcA(p, w, m, wp, lp);
}
inline LONG_PTR GetWindowLongPtr(HWND w, int i) { return GetWindowLongPtrA(w, i); }
inline LONG_PTR SetWindowLongPtr(HWND w, int i, LONG_PTR v) { return SetWindowLongPtrA(w, i, v); }
// Keeps the low 32 bits: enough for styles and ids, but not for a procedure or any other address
// in a 64-bit process.
inline LONG GetWindowLong(HWND w, int i) { return (LONG)GetWindowLongPtrA(w, i); }
inline LONG SetWindowLong(HWND w, int i, LONG v) { return (LONG)SetWindowLongPtrA(w, i, v); }
inline BOOL SetWindowText(HWND w, LPCSTR t) { return SetWindowTextA(w, t); }
inline int GetWindowText(HWND w, LPSTR b, int n) { return GetWindowTextA(w, b, n); }
inline int GetWindowTextLength(HWND w) { return GetWindowTextLengthA(w); }
inline BOOL SystemParametersInfo(UINT a, UINT p, LPVOID d, UINT f) { return SystemParametersInfoA(a, p, d, f); }
inline LRESULT SendMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SendMessageA(w, m, wp, lp); }
inline BOOL PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) { return PostMessageA(w, m, wp, lp); }
inline BOOL GetMessage(LPMSG m, HWND w, UINT a, UINT b) { return GetMessageA(m, w, a, b); }
inline BOOL PeekMessage(LPMSG m, HWND w, UINT a, UINT b, UINT r) { return PeekMessageA(m, w, a, b, r); }
inline LRESULT DispatchMessage(const MSG* m) { return DispatchMessageA(m); }
inline int MessageBox(HWND o, LPCSTR t, LPCSTR c, UINT f) { return MessageBoxA(o, t, c, f); }
inline HICON LoadIcon(HINSTANCE i, LPCSTR n) { return LoadIconA(i, n); }
inline BOOL TextOut(HDC d, int x, int y, LPCSTR t, int n) { return TextOutA(d, x, y, t, n); }
inline BOOL AppendMenu(HMENU m, UINT f, UINT_PTR i, LPCSTR t) { return AppendMenuA(m, f, i, t); }
inline int GetMenuString(HMENU m, UINT i, LPSTR s, int n, UINT f) { return GetMenuStringA(m, i, s, n, f); }
inline BOOL GetTextExtentPoint32(HDC d, LPCSTR t, int n, LPSIZE s) { return GetTextExtentPoint32A(d, t, n, s); }
