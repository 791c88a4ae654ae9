// The message pump shared by the host's event loop and modal dialogs.
#pragma once

#include <windows.h>

#include <vector>

namespace kitloop {

// The live top-level windows the toolkit made, oldest first.
std::vector<HWND> topLevelWindows();
// Whether any of them is left; costs the same however many windows are open.
bool anyTopLevelWindow();

// Dispatches the messages waiting now (generated ones such as WM_PAINT included) and sends
// what every TcpStream buffered after each; stops after a few hundred messages or 20 ms,
// so a socket that keeps reporting cannot starve the caller. At the end every file writes
// out what it gathered. Returns how many it dispatched.
int dispatchPending();
// Writes out what every file gathered, then sleeps until a message may be waiting
// (display, sockets, posted) or `timeoutMs` passed.
void waitForMessages(int timeoutMs);

// True when windows are presented on a real display.
bool hasDisplay();
// Keeps every window in memory even where a display is available; before any window.
void forceHeadless();
// For a host that shows nothing on Windows, which keeps no window in memory and makes none
// with no display: from then on top-level windows are message-only and children are not
// made. Elsewhere windows in memory serve, and this does nothing.
void forceMessagesOnly();
bool messagesOnly();
// Windows in memory hold no pixels and draw nothing, for a host that never looks at them
// (no screenshots); windows on a display keep theirs.
void keepNoPixels();

// Set from a signal handler: the host is asked to end. Modal loops give up when they see it.
void requestStop();
bool stopRequested();

}  // namespace kitloop
