// The tweak server under kithost run, reached over TCP: socket events through the host's
// loop, replies flushed after each dispatch, and the goodbye on a stop signal.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A listening socket on a port the system picks, held for the test's length.
class TakenPort {
 public:
  TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t length = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ServerRunTest, AServerThatCannotListenSaysWhyAndFails) {
  TakenPort taken;
  ASSERT_NE(taken.port(), 0);
  struct Case {
    std::vector<std::string> options;
    int port;
    const char* says;
  } cases[] = {
      {{}, taken.port(), "Address already in use"},
      // 192.0.2.1 is kept for documentation; no machine has it.
      {{"--listen", "192.0.2.1"}, freePort(), "cannot listen on 192.0.2.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = {KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--headless"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Child host(args, {"KIT_TWEAK_PORT=" + std::to_string(c.port)});
    EXPECT_EQ(host.wait(), 1) << host.output();
    EXPECT_NE(host.output().find("kithost: cannot listen on "), std::string::npos) << host.output();
    EXPECT_NE(host.output().find(c.says), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("listens on TCP port"), std::string::npos) << "no claim to listen\n" << host.output();
  }
}

TEST(ServerRunTest, AReadTimeoutThatIsNoPositiveNumberIsRefused) {
  for (const char* value : {"abc", "0", "-5", "", "12x", "99999999999"}) {
    SCOPED_TRACE(value);
    Child host({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "--read-timeout", value, "run", "tweakdock", "--headless"},
               {"KIT_TWEAK_PORT=" + std::to_string(freePort())});
    EXPECT_EQ(host.wait(), 2) << host.output();
    EXPECT_NE(host.output().find("usage: kithost"), std::string::npos) << host.output();
  }
}

// The held limit is a positive whole number of MiB; a good one runs the server.
TEST(ServerRunTest, AHeldLimitThatIsNoPositiveNumberOfMiBIsRefused) {
  struct Case {
    const char* value;
    int status;
  };
  const Case cases[] = {{"abc", 2}, {"0", 2}, {"-5", 2}, {"", 2}, {"12x", 2}, {"99999999", 2}, {"64", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Child host({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--headless", "--max-held", c.value},
               {"KIT_TWEAK_PORT=" + std::to_string(freePort())});
    if (c.status == 0) {
      ASSERT_TRUE(host.waitFor("listens on TCP port")) << host.output();
      host.signal(SIGTERM);
    }
    EXPECT_EQ(host.wait(), c.status) << host.output();
    EXPECT_EQ(host.output().find("usage: kithost run") != std::string::npos, c.status == 2) << host.output();
  }
}

}  // namespace
