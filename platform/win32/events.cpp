// The host loop's wait on Windows: the thread's message queue is where everything arrives
// (input, posted and sent messages, socket notifications, timers).
#include <kitwin.h>

#include "connections.h"

namespace {
int headlessFlag = 0;
}

extern "C" {

void KitSetHeadless(int headless) { headlessFlag = headless != 0; }
int KitIsHeadless(void) { return headlessFlag; }
void KitKeepPixels(int) {}
int KitDrawsNothing(void) { return 0; }

// Like the layer's wait, this one runs the served connections' handlers (their bytes are
// in the streams then) but no window procedure, and counts what is new: each notice served,
// and one for input that came during the wait. Without MWMO_INPUTAVAILABLE the wait wakes
// only for what arrived since the queue was last looked at, as the layer's counts only what
// it posted itself.
int KitWaitForEvents(int timeoutMs) {
  int found = kitwin32::serveSocketNotices();
  MSG message;
  const bool waiting = PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
  const DWORD wait = waiting || found ? 0 : timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  if (MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, 0) == WAIT_OBJECT_0) ++found;
  return found + kitwin32::serveSocketNotices();
}

int KitNextTimerDelay(void) { return -1; }

}  // extern "C"
