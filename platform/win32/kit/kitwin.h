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

// Writes the whole window (frame included) of a top-level window as a PNG. TRUE on success.
BOOL KitSaveWindowPng(HWND window, const char* path);
// Changes whenever a top-level window's pixels differ from the last time it was asked.
unsigned KitWindowChangeCount(HWND window);
}
