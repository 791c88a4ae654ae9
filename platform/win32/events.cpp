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
// in the streams then) but no window procedure.
int KitWaitForEvents(int timeoutMs) {
  MSG message;
  kitwin32::serveSocketNotices();
  if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return 1;
  DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  const bool woken = MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
  kitwin32::serveSocketNotices();
  return woken ? 1 : 0;
}

int KitNextTimerDelay(void) { return -1; }

}  // extern "C"
