// Choosing between memory only and a real display, and pushing changed pixels to it.
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "kit/kitwin.h"
#include "png.h"
#include "present.h"

namespace kitwin {

namespace {

// A choice made through KitSetHeadless beats the environment. KIT_HEADLESS set to "0" or to
// nothing doesn't force a display; it leaves the decision to DISPLAY.
bool headlessWanted() {
  State& s = state();
  if (s.headless) return *s.headless;
  const char* flag = std::getenv("KIT_HEADLESS");
  if (flag && *flag && std::strcmp(flag, "0") != 0) return true;
  const char* display = std::getenv("DISPLAY");
  return !display || !*display;
}

}  // namespace

Presenter* presenter() {
  State& s = state();
  if (!s.presenterTried) {
    // Set before the attempt, so a display that failed to open is not tried again on every call;
    // null then means memory only.
    s.presenterTried = true;
    if (!headlessWanted()) s.presenter.reset(openX11Presenter());
  }
  return s.presenter.get();
}

void readDisplay() {
  if (Presenter* p = presenter()) p->dispatchEvents();
}

void presentAll() {
  drawFrames();
  Presenter* p = presenter();
  if (!p) return;  // in memory nothing shows the changed rectangles
  for (Window* w : state().topLevels) {
    Surface& s = *w->surface;
    if (rectEmpty(s.dirty)) continue;
    if (w->presented && (w->style & WS_VISIBLE) && s.holdsPixels())
      p->present(w->handle, s.pixels.data(), s.width, s.height, s.dirty);
    // Cleared even when nothing was pushed, so a hidden window's changes are not carried over to a
    // later pass.
    s.dirty = {};
  }
}

}  // namespace kitwin

using namespace kitwin;

extern "C" {

void KitSetHeadless(int headless) {
  State& s = state();
  s.headless = headless != 0;
  if (headless && s.presenter) {
    // The display's windows are destroyed while the presenter still exists, and `presented` is
    // cleared so presentAll skips them.
    for (Window* w : s.topLevels)
      if (w->presented) {
        s.presenter->destroy(w->handle);
        w->presented = false;
      }
    s.presenter.reset();
  }
  // After 1, presenter() gives null without trying the display; after 0, its next call tries to
  // open one.
  s.presenterTried = headless != 0;
}

int KitIsHeadless(void) { return presenter() ? 0 : 1; }

void KitKeepPixels(int keep) {
  state().keepPixels = keep != 0;
  // A copy, so the loop survives changes to the list itself.
  std::vector<Window*> tops = state().topLevels;
  for (Window* w : tops) keepPixelsOf(*w);
}

int KitDrawsNothing(void) { return !presenter() && !state().keepPixels ? 1 : 0; }

BOOL KitSaveWindowPng(HWND h, const char* path) {
  Window* w = findWindow(h);
  if (!w || !w->surface || !w->surface->holdsPixels()) return FALSE;
  // Runs before the write so that what it draws is in the file.
  drawFrames();
  return writePng(path, *w->surface) ? TRUE : FALSE;
}

unsigned KitWindowChangeCount(HWND h) {
  Window* w = findWindow(h);
  return w && w->surface ? w->surface->changeCount : 0;
}

}  // extern "C"
