// What the host adds beside the Windows calls: the event wait of the host's loop,
// presentation control, screenshots, icon registration and the hand-over of accepted
// connections. On Linux the layer gives them (docs/windows-layer.md); on Windows
// platform/win32 does, on the real calls (docs/windows-build.md), where a few differ as said.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#endif
#include <windows.h>

#include <cstddef>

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
// message is already waiting. Posts what it found and returns how many events that were.
// It runs no window procedure itself. On Windows it waits on the message queue and runs the
// served sockets' handlers, and returns 1 when a message may be waiting, 0 when the time ran out.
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
#ifdef _WIN32
// WSAAsyncSelect with FD_ACCEPT, as the layer does it: connections are held until they have
// spoken, and `message` (wParam the socket, lParam FD_ACCEPT) is posted when one is ready. A
// null window ends it. 0 on success, SOCKET_ERROR otherwise.
int KitSelectListening(SOCKET listening, HWND window, UINT message);
#endif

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
#ifdef _WIN32
// WSAAsyncSelect for a connection that may have a handler: the selection is kept with it and
// fed by it. Without a handler it is Winsock's own. A null window or no events ends it.
int KitSelectSocket(SOCKET s, HWND window, UINT message, long events);
// Ends the socket's selection, handler and held connections, and closes it.
int KitCloseSocket(SOCKET s);
#endif

// Writes the whole window (frame included) of a top-level window as a PNG. TRUE on success.
BOOL KitSaveWindowPng(HWND window, const char* path);
// Counts every change of a top-level window's pixels; screenshot writers compare it.
unsigned KitWindowChangeCount(HWND window);

#ifndef _WIN32
// Icons are resources on Windows. Here: registers a PNG icon under `id` for the module that contains `moduleAddress`;
// LoadIcon with that module's instance handle finds it. The bytes must live as long as the module.
void KitRegisterIcon(const void* moduleAddress, int id, const unsigned char* png, size_t size);
void KitUnregisterIcons(const void* moduleAddress);
#endif
}
