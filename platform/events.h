// The socket side of the event wait (events.cpp).
#pragma once

#include <windows.h>

namespace kitwin {

void forgetSocketsOf(HWND window);
// Re-arms the socket whose message this was, once the message has been handled.
void socketMessageHandled(const MSG& msg);
// Posts the notices of selected sockets whose condition holds now, without waiting;
// returns how many went out.
int announceSockets();
// Drops every registration and staged connection; tests start clean with it.
void resetSockets();

}  // namespace kitwin
