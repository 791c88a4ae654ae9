#include "hostkit/loop.h"

#include <kitwin.h>

#include <atomic>
#include <chrono>

#include "hostkit/socket.h"
#include "hostkit/stream.h"

namespace kitloop {

namespace {

std::atomic<bool> stopFlag{false};
bool messagesOnlyFlag = false;

// A socket whose handler leaves its data unread is reported again after every dispatch, so
// the queue may never run dry; the caller's updates and waits must still get their turn.
constexpr int kMaxMessagesPerCall = 256;
constexpr auto kMaxTimePerCall = std::chrono::milliseconds(20);

}  // namespace

int dispatchPending() {
  int count = 0;
  MSG message{};
  auto deadline = std::chrono::steady_clock::now() + kMaxTimePerCall;
  while (count < kMaxMessagesPerCall && std::chrono::steady_clock::now() < deadline &&
         PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
    TcpStream::flushAll();
    ++count;
  }
  FileStream::flushAll();
  return count;
}

// What files gathered from all the messages of a turn goes out in large writes, and before
// the wait, so nothing a client was answered for sits in memory while the host sleeps.
void waitForMessages(int timeoutMs) {
  FileStream::flushAll();
  KitWaitForEvents(timeoutMs);
}

bool hasDisplay() { return !KitIsHeadless(); }
void forceHeadless() { KitSetHeadless(1); }
#ifdef _WIN32
void forceMessagesOnly() { messagesOnlyFlag = true; }
#else
void forceMessagesOnly() {}
#endif
bool messagesOnly() { return messagesOnlyFlag; }
void keepNoPixels() { KitKeepPixels(0); }

void requestStop() { stopFlag = true; }
bool stopRequested() { return stopFlag; }

}  // namespace kitloop
