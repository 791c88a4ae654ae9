// What the host adds beside the Windows calls, in its Windows form: the event wait of the
// host's loop, screenshots and the hand-over of accepted connections. Same calls as the
// layer's kitwin.h; icons are resources here, so there is no icon registration.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>

extern "C" {

// Windows are always real on Windows; the flag is kept for callers that ask.
void KitSetHeadless(int headless);
int KitIsHeadless(void);
// Windows keeps every window's pixels itself; the call is taken and changes nothing.
void KitKeepPixels(int keep);

// Waits until a message may be waiting (posted, sent, input, a socket's notification, a
// timer) for at most timeoutMs (-1: no limit, 0: only look). Returns 1 when one is, 0 when
// the time ran out. It runs no window procedure itself.
int KitWaitForEvents(int timeoutMs);
// Windows keeps its timers to itself: always -1.
int KitNextTimerDelay(void);

// Takes a connection from a listening socket. For a socket selected with KitSelectListening
// this gives only a connection that has sent its first 4 bytes or closed (-1 when there is
// none); otherwise it accepts directly. The result is a blocking connected socket or -1.
int KitAcceptConnection(SOCKET listening);
// 1 when KitAcceptConnection would give a connection now, 0 when not.
int KitConnectionWaiting(SOCKET listening);
// How long a held connection may stay silent before it is closed (30 s).
void KitSetSilentTimeout(int milliseconds);
// Selects the listening socket for FD_ACCEPT on `window`/`message`. Connections are held
// until they have spoken, and `message` (wParam the socket, lParam FD_ACCEPT) is posted when
// one is ready. A null window ends it. 0 on success, SOCKET_ERROR otherwise.
int KitSelectListening(SOCKET listening, HWND window, UINT message);
// Accepted connections are shown to the filter first (peer address and its length); 0 closes
// the connection at once. Null: every connection is taken.
typedef int (*KitPeerFilter)(const struct sockaddr* peer, int length);
void KitSetPeerFilter(KitPeerFilter filter);

// What the event wait tells a socket's handler.
#define KIT_SOCKET_READABLE 1  // bytes wait, or the connection ended
#define KIT_SOCKET_WRITABLE 2  // the socket takes bytes again

// A connected socket's own reader and writer, as in the layer: Winsock's notifications for
// the socket reach a hidden window, which calls the handler for what it watches
// (KitWatchSocket; KIT_SOCKET_READABLE at first); the events the handler returns (FD_READ,
// FD_CLOSE) go to the selection made with KitSelectSocket, one message at a time: the next
// only once the window procedure has handled the last. The socket is non-blocking from then
// on. 0, or SOCKET_ERROR for what is no socket.
typedef long (*KitSocketHandler)(SOCKET s, int ready, void* context);
int KitSetSocketHandler(SOCKET s, KitSocketHandler handler, void* context);
int KitWatchSocket(SOCKET s, int ready);
// 1 while the handler set with `context` is the one called for the socket.
int KitSocketHandledBy(SOCKET s, void* context);
// WSAAsyncSelect for a connection that may have a handler: the selection is kept with it and
// fed by it. Without a handler it is Winsock's own. A null window or no events ends it.
int KitSelectSocket(SOCKET s, HWND window, UINT message, long events);
// Ends the socket's selection, handler and held connections, and closes it.
int KitCloseSocket(SOCKET s);

// Writes the whole window (frame included) of a top-level window as a PNG. TRUE on success.
BOOL KitSaveWindowPng(HWND window, const char* path);
// Changes whenever a top-level window's pixels differ from the last time it was asked.
unsigned KitWindowChangeCount(HWND window);
}
