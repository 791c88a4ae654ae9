// Time from a client's connect to its "client : NAME" entry in the server's list, with the
// server pumped as the host's loop pumps it. The server listens on a port the system gives,
// or on KIT_TWEAK_PORT when that is set; KIT_BENCH_QUICK=1 connects a few clients only.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "bench/quick.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "tests/support/tweak_server.h"
#include "tests/support/wire_client.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/server/clientlist.h"

namespace {

AtxServer* server() {
  static AtxServer* app = startServer();
  return app;
}

treeviewleaf* firstListed(AtxServer* app) { return app->mainWindow->clientList->root->firstChild()->firstChild(); }

// One turn of the host's loop, waiting for events the way it does.
void turn(AtxServer* app) {
  kitloop::waitForMessages(1);
  kitloop::dispatchPending();
  app->appUpdate();
  TcpStream::flushAll();
}

void BM_ConnectToListed(benchmark::State& state) {
  AtxServer* app = server();
  if (!app) {
    state.SkipWithError("no server");
    return;
  }
  int port = app->mainWindow->listenSocket->getPort();
  for (auto _ : state) {
    WireClient client(port);
    client.putInt(WireClient::tag("app")).putString("bench").send();
    while (!firstListed(app)) turn(app);
    state.PauseTiming();
    client.putInt(0xFFFF).send();
    while (firstListed(app)) turn(app);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ConnectToListed)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(benchSize(200, 5));

}  // namespace

BENCHMARK_MAIN();
