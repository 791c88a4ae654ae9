// What the host adds beside the Windows calls: the event wait of the host's loop,
// presentation control, screenshots, the selection and hand-over of connections. The same
// calls with the same meaning on both systems: on Linux the layer gives them
// (docs/windows-layer.md), on Windows platform/win32 does, on the real calls
// (docs/windows-build.md).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#endif
#include <windows.h>

struct sockaddr;

extern "C" {

// Keeps every window in memory even when DISPLAY is set. Call before the first window;
// KIT_HEADLESS=1 in the environment does the same. Windows are always real on Windows.
void KitSetHeadless(int headless);
// 1 when windows are only in memory.
int KitIsHeadless(void);
// With 0, top-level windows in memory hold no pixels and drawing into them changes nothing,
// for a program that never looks at them (no screenshots, no pixel reads): reads give
// CLR_INVALID and KitSaveWindowPng fails. On a display the pixels are kept all the same.
// With 1 (the default) every window gets its pixels back and is painted again. Windows keeps
// every window's pixels itself: there the call changes nothing.
void KitKeepPixels(int keep);
// 1 while drawing changes nothing anybody could see: windows only in memory, holding no pixels
// (KitKeepPixels(0)). Painting may then be left out. Always 0 on Windows.
int KitDrawsNothing(void);

// Waits until something can be handled: display input, a selected socket's condition, a due
// timer; at most timeoutMs milliseconds (-1: no limit, 0: only look). Returns at once when a
// message is already waiting. Returns how many new events it found (0: the time ran out with
// none; a message that was waiting before counts as none). It runs no window procedure
// itself; it runs the handlers of sockets that have one (KitSetSocketHandler).
int KitWaitForEvents(int timeoutMs);
// Milliseconds until the nearest timer is due; -1 when there is no timer (always, on
// Windows, which keeps its timers to itself).
int KitNextTimerDelay(void);

// Takes a connection from a listening socket. When the socket is selected for FD_ACCEPT this
// gives only a connection that has sent its first 4 bytes or closed (-1 when there is none);
// otherwise it accepts directly. The result is a connected descriptor or -1 (on Windows a
// blocking connected socket).
int KitAcceptConnection(SOCKET listening);
// 1 when KitAcceptConnection would give a connection now, 0 when not.
int KitConnectionWaiting(SOCKET listening);
// How long a held connection may stay silent before it is closed (30 s).
void KitSetSilentTimeout(int milliseconds);

// Accepted connections are shown to the filter first (peer address and its length); 0 closes
// the connection at once. Null: every connection is taken.
typedef int (*KitPeerFilter)(const struct sockaddr* peer, int length);
void KitSetPeerFilter(KitPeerFilter filter);

// What the event wait tells a socket's handler.
#define KIT_SOCKET_READABLE 1  // bytes wait, or the connection ended
#define KIT_SOCKET_WRITABLE 2  // the socket takes bytes again

// A connected socket's own reader and writer. The event wait calls the handler when the
// kernel reports what it watches for (KitWatchSocket; KIT_SOCKET_READABLE at first) instead of
// looking at the socket itself; the handler returns the events that happened for the program
// (FD_READ: it took bytes; FD_CLOSE: the connection ended), which are posted as the selection
// says, one message at a time. A handler told READABLE reads until the socket has nothing
// left, or stops watching it, else the wait would wake for it again at once. The handler stays
// when the selection ends, until closesocket or a null handler. 0, or SOCKET_ERROR for what is
// not a connected socket. On Windows Winsock's notices reach a hidden window that calls the
// handler, the next event goes to the selection only once the last was handled, and the
// socket is non-blocking from then on.
typedef long (*KitSocketHandler)(SOCKET s, int ready, void* context);
int KitSetSocketHandler(SOCKET s, KitSocketHandler handler, void* context);
int KitWatchSocket(SOCKET s, int ready);
// 1 while the handler set with `context` is the one the event wait calls for the socket.
int KitSocketHandledBy(SOCKET s, void* context);
// WSAAsyncSelect as the layer does it, on both systems: a listening socket selected for
// FD_ACCEPT holds its connections until they have spoken and posts `message` (wParam the
// socket, lParam FD_ACCEPT) when one is ready; a connection with a handler has its selection
// fed by the handler. A null window or no events ends it. 0 on success, SOCKET_ERROR otherwise.
int KitSelectSocket(SOCKET s, HWND window, UINT message, long events);
// Ends the socket's selection, handler and held connections, and closes it.
int KitCloseSocket(SOCKET s);

// Writes the whole window (frame included) of a top-level window as a PNG. TRUE on success.
BOOL KitSaveWindowPng(HWND window, const char* path);
// Counts every change of a top-level window's pixels; screenshot writers compare it.
unsigned KitWindowChangeCount(HWND window);
}
