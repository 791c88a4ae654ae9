// Held connections, shared with the test interface's reset.
#pragma once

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
