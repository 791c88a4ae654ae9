// Held connections, shared with the test interface's reset.
#pragma once

namespace kitwin32 {
// Closes every held connection and forgets every listening socket's selection.
void dropHeldConnections();
// The helper window that receives the held connections' notifications.
bool isHelperWindow(HWND window);
}  // namespace kitwin32
