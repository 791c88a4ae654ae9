// The tweak server under kithost run, reached over TCP: socket events through the host's
// loop, replies flushed after each dispatch, and the goodbye on a stop signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/free_port.h"
#include "tests/support/wire_client.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServerClosing = 0xFFFF;

TEST(ServerRunTest, AClientIsAnsweredThroughTheLoopAndToldWhenTheServerStops) {
  int port = freePort();
  ASSERT_NE(port, 0);
  Child host({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--headless"},
             {"KIT_TWEAK_PORT=" + std::to_string(port)});
  ASSERT_TRUE(host.waitFor("Local host name is")) << host.output();
  std::unique_ptr<WireClient> client = connectWithin(port, 5s);
  ASSERT_NE(client, nullptr);
  client->putInt(WireClient::tag("app")).send();
  EXPECT_EQ(client->readInt(), 0u) << "the handshake reply";
  EXPECT_EQ(client->readInt(), 1u);
  client->putString("probe").send();  // the name, after the replies
  // The server takes one connection at a time, the whole handshake in one go: once a second
  // connection is refused, the first client's name was read and its record listed.
  std::unique_ptr<WireClient> refused = connectWithin(port, 5s);
  ASSERT_NE(refused, nullptr);
  refused->putInt(WireClient::tag("xyz")).send();  // no such service
  EXPECT_EQ(refused->readInt(), kServerClosing);
  refused.reset();
  host.signal(SIGTERM);
  EXPECT_EQ(client->readInt(), kServerClosing) << "closing the main window tells the client";
  EXPECT_EQ(host.wait(), 0) << host.output();
  EXPECT_NE(host.output().find("unknown service 'xyz'"), std::string::npos) << host.output();
}

}  // namespace
