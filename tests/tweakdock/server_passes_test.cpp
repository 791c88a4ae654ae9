// The tweak server's passes over its services, with the server's classes linked in: a
// service of the test's own counts the visits it gets over a real loopback connection.
#include <gtest/gtest.h>

#include "hostkit/loop.h"
#include "tests/support/loopback_pair.h"
#include "tests/support/test_env.h"
#include "tweakdock/server/atxserver.h"
#include "tweakdock/server/atxservice.h"

namespace {

constexpr uint32_t kEnd = 0xFFFF;

void pumpOnce(AtxServer& app) {
  kitloop::dispatchPending();
  app.appUpdate();
  TcpStream::flushAll();
}

template <class Done>
bool pumpUntil(AtxServer& app, Done done) {
  for (int i = 0; i < 600; ++i) {
    pumpOnce(app);
    if (done()) return true;
    kitloop::waitForMessages(5);
  }
  return false;
}

// A service that counts the server's visits.
class CountedService : public atxService {
 public:
  void poll(int socket) override {
    ++polls;
    atxService::poll(socket);
  }
  int polls = 0;
};

// Once its connection is quiet a service costs no periodic pass; news on its connection, and
// its end, bring it visits again.
TEST(ServerPassesTest, AQuietServiceIsVisitedOnlyWhenItsConnectionBringsNews) {
  kitloop::forceHeadless();
  setTestEnv("KIT_TWEAK_PORT", "0");
  AtxServer app;
  LoopbackPair pair;
  HWND window = app.mainWindow->hWnd;
  pair.server->socket->setASync(window, kMsgClientSocket, FD_READ | FD_CLOSE, -1);
  auto* service = new CountedService;
  service->open(pair.server.get(), nullptr);
  SendMessageA(window, WM_COMMAND, kCmdRegisterService, reinterpret_cast<LPARAM>(service));
  pumpOnce(app);
  const int settled = service->polls;
  EXPECT_GE(settled, 1) << "a new service is visited once";
  for (int i = 0; i < 50; ++i) pumpOnce(app);
  EXPECT_EQ(service->polls, settled) << "periodic passes visited a quiet service";

  pair.client->putInt(7).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return service->polls > settled; })) << "news on its connection";
  const int woken = service->polls;
  for (int i = 0; i < 50; ++i) pumpOnce(app);
  EXPECT_EQ(service->polls, woken) << "quiet again once its news was read";

  pair.client->putInt(kEnd).send();
  EXPECT_TRUE(pumpUntil(app, [&] { return app.mainWindow->services.getChildCount() == 0; })) << "its end removes it";
  delete[] service->buffer;
}

}  // namespace
