// The server under the host program goes away in the middle of a session, killed or stopped,
// and comes back on the same port: the game polls on all the while, and its link connects
// again by itself and sends its objects again.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/free_port.h"
#include "tests/support/kithost_run.h"
#include "tests/tweaklink/link_fixture.h"

namespace {

using namespace linktest;
using tweaklink::Status;

// Checks `done` every few milliseconds until it holds or the time is up.
template <class Done>
bool waitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

class ReconnectTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReconnectTest, GameRunsOnWhileTheServerIsGoneAndConnectsAgainWhenItIsBack) {
  const bool direct = GetParam();
  int port = freePort();
  ASSERT_GT(port, 0);
  std::unique_ptr<Child> host = startHost(port, {"--plugins", KIT_PLUGIN_DIR});
  ASSERT_TRUE(host->waitFor("Local host name is")) << host->output();
  EXPECT_TRUE(host->waitFor("kithost: the tweak server listens on TCP port " + std::to_string(port) + ";"))
      << "the host says where the server listens\n"
      << host->output();

  int builds = 0;
  tweaklink::Options options;
  options.server.port = port;
  options.direct = direct;
  options.appName = "comeback";
  options.retryMin = std::chrono::milliseconds(20);
  options.retryMax = std::chrono::milliseconds(160);
  Game game(options, [&](tweaklink::Link& link) { link.object("Obj", [&](tweaklink::View&) { ++builds; }); });
  auto status = [&] { return game.with([](tweaklink::Link& l) { return l.status(); }); };
  // Direct, the only object's view is asked for as soon as the list is there; as a client
  // application, being listed is all that happens without a click.
  auto sessions = [&] { return direct ? game.with([&](tweaklink::Link&) { return builds; }) : 0; };

  int expected = 1;
  for (int stopSignal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(stopSignal == SIGKILL ? "killed" : "stopped");
    EXPECT_TRUE(waitFor([&] { return status() == Status::connected; }));
    if (direct) {
      EXPECT_TRUE(waitFor([&] { return sessions() == expected; })) << sessions();
    }

    host->signal(stopSignal);
    host->wait();
    EXPECT_TRUE(waitFor([&] { return status() != Status::connected; }));
    long frames = game.frames();
    EXPECT_TRUE(waitFor([&] { return game.frames() > frames + 20; })) << "the game's frames go on";
    EXPECT_NE(game.with([](tweaklink::Link& l) { return l.connectionProblem(); }), "");

    host = startHost(port, {"--plugins", KIT_PLUGIN_DIR});
    ASSERT_TRUE(host->waitFor("Local host name is")) << host->output();
    ++expected;
  }
  EXPECT_TRUE(waitFor([&] { return status() == Status::connected; }));
  if (direct) {
    EXPECT_TRUE(waitFor([&] { return sessions() == expected; })) << sessions();
  }
  EXPECT_TRUE(game.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(BothWaysIn, ReconnectTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& way) { return way.param ? "Direct" : "App"; });

}  // namespace
