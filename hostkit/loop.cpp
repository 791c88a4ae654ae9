#include "hostkit/loop.h"

#include <kitwin.h>

#include <atomic>

#include "hostkit/socket.h"

namespace kitloop {

namespace {

std::atomic<bool> stopFlag{false};

}  // namespace

int dispatchPending() {
  int count = 0;
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    TcpStream::flushAll();
    ++count;
  }
  return count;
}

void waitForMessages(int timeoutMs) { KitWaitForEvents(timeoutMs); }

bool hasDisplay() { return !KitIsHeadless(); }
void forceHeadless() { KitSetHeadless(1); }

void requestStop() { stopFlag = true; }
bool stopRequested() { return stopFlag; }

}  // namespace kitloop
