// The AGE editor inside the running tweak server, with games on loopback connections:
// - BM_OneMoreView/N/P: the server's CPU time (its thread's) for one more 100-element view,
//   from the AGE_VIEW message to its first paint, with at least N views already open;
//   compare N = 1000 with N = 0 of the same run. P 0: windows hold no pixels, as in
//   `kithost run --headless` without screenshots.
// - BM_EndedSession/K/P: the heap an AGE session leaves behind once it has ended with
//   AGE_CLOSEDOWN; K 0: no view, 1: a 100-element view in a node list (closed with it),
//   2: a view without a node list (it stays open, so its window's pixels stay too).
// The server listens on a port the system gives, or on KIT_TWEAK_PORT when that is set.
// KIT_BENCH_QUICK=1 runs a few views and sessions only.
#include <benchmark/benchmark.h>
#include <kitwin.h>
#include <malloc.h>
#include <time.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "hostkit/system.h"
#include "tests/support/tweak_server.h"
#include "tests/support/wire_client.h"
#include "tests/support/age_kept_memory.h"
#include "tweakdock/age/core/agecode.h"
#include "tweakdock/server/atxserver.h"

namespace {

// The editor keeps its trees, values, gadgets and window objects by design, some of them
// with nothing pointing to them once their window is gone; the leak checker of a sanitizer
// build does not count what the run allocates.
const KeptMemory keptForTheRun;

constexpr uint32_t kAgeTag = 0x61676500;
constexpr int kGroups = 10;
constexpr int kElements = 100;

class NullConsole : public Stream {
 public:
  void writeBytes(const void*, int) override {}
};

AtxServer* server() {
  static AtxServer* app = [] {
    static NullConsole quiet;
    sysCon = &quiet;
    AtxServer* made = startServer();
    if (!made) return made;
    // The log pane keeps its last lines; filled up, as in a server that ran a while, its
    // bounded memory does not show up as a session's.
    for (int i = 0; i < 6000; ++i) sysCon->print("server: a line of the log as long as most of them are\n");
    return made;
  }();
  return app;
}

int serverPort(AtxServer* app) { return app->mainWindow->listenSocket->getPort(); }

// One turn of the host's loop; the number of messages it dispatched.
int turn(AtxServer* app) { return pumpOnce(app); }

// A loaded machine may take a while; a benchmark that gives up is an error.
constexpr int kPatienceMs = 10000;

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

size_t openTopLevels() { return kitloop::topLevelWindows().size(); }

size_t heapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A game through the 'age' handshake.
struct Game {
  int viewId = 0;
  explicit Game(AtxServer* server) : app(server), wire(serverPort(server)) {
    wire.putInt(kAgeTag).send();
    ok = pumpUntil(
             app, [&] { return wire.hasBytes(4); }, kPatienceMs) &&
         wire.readInt(0) == 0u;
  }

  // Two entries: nothing is chosen for the game, so no view is asked for.
  bool sendNodeList() {
    size_t before = openTopLevels();
    wire.putInt(AGE_NODELIST).putString("objects");
    for (int id = 1; id <= 2; ++id) wire.putInt(AGE_NODE).putInt(id).putString("object").putInt(0).putInt(AGE_END);
    wire.putInt(AGE_END).send();
    return pumpUntil(
        app, [&] { return openTopLevels() > before; }, kPatienceMs);
  }

  // One section of kGroups groups of integer editors, under an id of its own: a further view
  // of an id whose view is open would fill that window instead of opening one.
  void putView(const std::string& name) {
    wire.putInt(AGE_VIEW).putString(name).putInt(++viewId);
    wire.putInt(AGE_SECTION).putInt(1).putString("all");
    for (int g = 0; g < kGroups; ++g) {
      wire.putInt(AGE_GROUP).putString("group");
      for (int e = 0; e < kElements / kGroups; ++e) {
        wire.putInt(AGE_EDITOR).putString("value");
        for (int v : {int(AGE_TYPE_INT), g * 1000 + e, e, 0, 100, 100}) wire.putInt(static_cast<uint32_t>(v));
      }
      wire.putInt(AGE_GROUP_END);
    }
    wire.putInt(AGE_SECTION_END).putInt(AGE_END);
  }

  // Sends a view and pumps until it is built and painted; the server thread's CPU seconds
  // spent in the turns of the loop that did it, or a negative number when no view came.
  double openView(const std::string& name) {
    size_t before = openTopLevels();
    putView(name);
    wire.send();
    double spent = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (bool built = false; std::chrono::steady_clock::now() < end;) {
      double start = threadSeconds();
      int dispatched = turn(app);
      spent += threadSeconds() - start;
      if (built && dispatched == 0) return spent;
      built = built || openTopLevels() > before;
      if (!built) kitloop::waitForMessages(1);
    }
    return -1;
  }

  bool closedown() {
    wire.putInt(AGE_CLOSEDOWN).send();
    return pumpUntil(
        app, [&] { return wire.closedByServer(0); }, kPatienceMs);
  }

  AtxServer* app;
  WireClient wire;
  bool ok = false;
};

int64_t pixelsOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return int64_t(r.right - r.left) * (r.bottom - r.top) * 4;
}

// One whole session of the given kind; the bytes of pixels of the windows it left open.
bool runSession(AtxServer* app, int kind, bool pixelsKept, int64_t& pixelsLeft) {
  size_t before = openTopLevels();
  Game game(app);
  if (!game.ok) return false;
  if (kind == 1 && !game.sendNodeList()) return false;
  if (kind > 0 && game.openView("session") < 0) return false;
  if (!game.closedown()) return false;
  pumpUntil(
      app, [] { return turn(server()) == 0; }, kPatienceMs);
  std::vector<HWND> open = kitloop::topLevelWindows();
  if (pixelsKept)
    for (size_t i = before; i < open.size(); ++i) pixelsLeft += pixelsOf(open[i]);
  return true;
}

// Windows keep pixels or not for one benchmark run; the changed windows paint before it.
struct Pixels {
  Pixels(AtxServer* app, bool keep) : app_(app) { setTo(keep); }
  ~Pixels() { setTo(true); }
  void setTo(bool keep) {
    KitKeepPixels(keep ? 1 : 0);
    if (app_)
      pumpUntil(
          app_, [this] { return turn(app_) == 0; }, kPatienceMs);
  }
  AtxServer* app_;
};

void BM_EndedSession(benchmark::State& state) {
  AtxServer* app = server();
  const bool keep = state.range(1) != 0;
  Pixels pixelsKept(app, keep);
  int kind = static_cast<int>(state.range(0));
  int64_t pixels = 0;
  // What the first sessions make once (glyphs, shared drawing objects) is not a session's.
  for (int i = 0; i < 3; ++i)
    if (!app || !runSession(app, kind, keep, pixels)) return state.SkipWithError("the session did not run");
  pixels = 0;
  int64_t grown = 0;
  for (auto _ : state) {
    size_t before = heapInUse();
    if (!runSession(app, kind, keep, pixels)) return state.SkipWithError("the session did not run");
    grown += static_cast<int64_t>(heapInUse()) - static_cast<int64_t>(before);
  }
  double sessions = static_cast<double>(state.iterations());
  state.counters["heap_per_session"] = static_cast<double>(grown) / sessions;
  state.counters["pixels_per_session"] = static_cast<double>(pixels) / sessions;
  state.counters["heap_beyond_pixels"] = static_cast<double>(grown - pixels) / sessions;
}

int viewsMade = 0;

// The game that keeps its views open for the whole run; its node list owns them. A few views
// first, so what the first view of the program makes once (glyphs, for one) is not timed.
Game& viewGame() {
  static Game* game = [] {
    auto* g = new Game(server());
    if (g->ok) g->ok = g->sendNodeList();
    for (int i = 0; g->ok && i < 3; ++i) g->ok = g->openView("view " + std::to_string(viewsMade++)) >= 0;
    return g;
  }();
  return *game;
}

void BM_OneMoreView(benchmark::State& state) {
  if (!server()) return state.SkipWithError("no server");
  Game& game = viewGame();
  if (!game.ok) return state.SkipWithError("no game");
  Pixels pixelsKept(server(), state.range(1) != 0);
  while (viewsMade < state.range(0))
    if (game.openView("view " + std::to_string(viewsMade++)) < 0) return state.SkipWithError("no view came");
  state.counters["views_open_before"] = viewsMade;
  for (auto _ : state) {
    double spent = game.openView("view " + std::to_string(viewsMade++));
    if (spent < 0) return state.SkipWithError("no view came");
    state.SetIterationTime(spent);
  }
}

const int kSessions = benchSize(20, 2);
const int kViewsTimed = benchSize(20, 2);
const int kManyViews = benchSize(1000, 10);

}  // namespace

BENCHMARK(BM_EndedSession)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->ArgNames({"kind", "pixels"})
    ->Iterations(kSessions)
    ->Unit(benchmark::kMillisecond);
// The views add up over the runs: few without and with pixels first, then many.
BENCHMARK(BM_OneMoreView)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({kManyViews, 1})
    ->Args({kManyViews, 0})
    ->ArgNames({"open", "pixels"})
    ->Iterations(kViewsTimed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
