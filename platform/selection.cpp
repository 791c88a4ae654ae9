// The kit's selection and closing of a socket. The layer's WSAAsyncSelect already holds a
// listener's connections until they have spoken and feeds a handled connection's selection,
// and its closesocket ends all of that, so here they are the same calls.
#include "kit/kitwin.h"

extern "C" {

int KitSelectSocket(SOCKET s, HWND window, UINT message, long events) {
  return WSAAsyncSelect(s, window, message, events);
}

int KitCloseSocket(SOCKET s) { return closesocket(s); }
}
