// One edit of a numeric editor's slider: from an injected mouse move over the captured knob
// to the AGE_VALUE words on the game's connection and the gadget repainted. A game on a
// loopback connection drains what the server sends on its own thread.
#include <benchmark/benchmark.h>
#include <kitwin.h>
#include <kitwin_test.h>
#include <sys/socket.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "tests/support/tweak_server.h"
#include "tests/support/wire_client.h"
#include "tests/support/age_kept_memory.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/age/ui/agegadgeteditor.h"
#include "tweakdock/age/frames/agesection.h"
#include "tweakdock/server/atxserver.h"

namespace {

// The editor keeps its trees, values, gadgets and window objects by design, some of them
// with nothing pointing to them once their window is gone; the leak checker of a sanitizer
// build does not count what the run allocates.
const KeptMemory keptForTheRun;

constexpr uint32_t kAgeTag = 0x61676500;
constexpr size_t kValueBytes = 16;  // AGE_VALUE, type, id, value

class DrainingGame {
 public:
  explicit DrainingGame(int port) : client(port) {}
  ~DrainingGame() { stop(); }

  void startDraining() {
    drainer_ = std::thread([this] {
      char bytes[65536];
      while (!stopping_) {
        ssize_t n = ::recv(client.fd(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (n > 0) received += static_cast<size_t>(n);
        if (n == 0) return;
        if (n < 0) std::this_thread::yield();
      }
    });
  }
  void stop() {
    stopping_ = true;
    if (drainer_.joinable()) drainer_.join();
  }

  WireClient client;
  std::atomic<size_t> received{0};

 private:
  std::atomic<bool> stopping_{false};
  std::thread drainer_;
};

void pumpFor(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    kitloop::dispatchPending();
    kitloop::waitForMessages(5);
  }
}

void BM_SliderDragEdit(benchmark::State& state) {
  AtxServer* app = startServer();
  if (!app || !app->mainWindow->listenSocket) {
    state.SkipWithError("no tweak server");
    return;
  }
  DrainingGame game(app->mainWindow->listenSocket->getPort());
  game.client.putInt(kAgeTag).send();
  pumpFor(20);
  if (game.client.readInt() != 0u) {
    state.SkipWithError("no handshake");
    return;
  }
  WireClient& c = game.client;
  c.putInt(AGE_VIEW).putString("bench").putInt(1);
  c.putInt(AGE_SECTION).putInt(1).putString("section").putInt(AGE_GROUP).putString("group");
  c.putInt(AGE_EDITOR).putString("Speed").putInt(AGE_TYPE_INT).putInt(1);
  c.putInt(0).putInt(0).putInt(100000).putInt(500);
  c.putInt(AGE_GROUP_END).putInt(AGE_SECTION_END).putInt(AGE_END).send();
  pumpFor(40);
  auto* right = static_cast<AgeSectionTree*>(nodeMgr.findNode("RightTree", nullptr));
  auto* leaf = right && right->root ? static_cast<AgeSectionLeaf*>(right->root->Child()) : nullptr;
  auto* editor = leaf ? static_cast<AgeGadgetEditorInt*>(leaf->gadgets.Child()) : nullptr;
  if (!editor || leaf->contentRect.right == 0) {
    state.SkipWithError("no view");
    return;
  }
  game.startDraining();

  // The knob stands at the slider's start (value 0); the pointer then swings between two
  // places, so every move changes the value.
  const RectArea& panel = leaf->contentRect;
  int left = panel.left + 4 + editor->x;
  int y = panel.top + 4 + editor->y + 14;
  KitTestMouseDown(right->hWnd, left + editor->sliderStart, y, KIT_LEFT);
  kitloop::dispatchPending();
  HWND frame = right->parentWindow->hWnd;
  unsigned changesBefore = KitWindowChangeCount(frame);
  size_t bytesBefore = game.received;
  const int a = left + editor->sliderStart + editor->travel / 4 - 4;
  const int b = left + editor->sliderStart + editor->travel * 3 / 4 - 4;
  bool toA = true;
  for (auto _ : state) {
    KitTestMouseMove(right->hWnd, toA ? a : b, y);
    kitloop::dispatchPending();
    toA = !toA;
  }
  unsigned pixelChanges = KitWindowChangeCount(frame) - changesBefore;
  KitTestMouseUp(right->hWnd, b, y, KIT_LEFT);
  kitloop::dispatchPending();
  // Let the drainer see the last edits.
  for (int i = 0; i < 200 && game.received - bytesBefore < kValueBytes * state.iterations(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double edits = static_cast<double>(state.iterations());
  state.counters["values_per_move"] = static_cast<double>(game.received - bytesBefore) / kValueBytes / edits;
  state.counters["pixel_changes_per_move"] = pixelChanges / edits;
  game.stop();
}

BENCHMARK(BM_SliderDragEdit)->Iterations(benchSize(100000, 100))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
