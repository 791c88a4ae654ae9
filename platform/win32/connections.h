// Held connections, shared with the test interface's reset, and the selection of a
// listening socket that KitSelectSocket hands FD_ACCEPT to.
#pragma once

#include <winsock2.h>
#include <windows.h>

extern "C" {
// WSAAsyncSelect with FD_ACCEPT: connections are held until they have spoken, and `message`
// (wParam the socket, lParam FD_ACCEPT) is posted when one is ready. A null window ends it.
// 0 on success, SOCKET_ERROR otherwise.
int KitSelectListening(SOCKET listening, HWND window, UINT message);
}

namespace kitwin32 {
// Closes every held connection and forgets every listening socket's selection.
void dropHeldConnections();
// The helper window that receives the held connections' notifications.
bool isHelperWindow(HWND window);
// Forgets every served connection and its selection (served.cpp).
void dropServedSockets();
// The helper window of the served connections.
bool isServedHelper(HWND window);
// Runs the served connections' handlers for what Winsock told so far; how many notices.
int serveSocketNotices();
}  // namespace kitwin32
