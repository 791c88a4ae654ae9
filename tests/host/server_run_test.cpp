// The tweak server under kithost run, reached over TCP: socket events through the host's
// loop, replies flushed after each dispatch, and the goodbye on a stop signal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/host/child.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kTagApp = 0x61707000;
constexpr uint32_t kServerClosing = 0xFFFF;

// A port the system has free right now, for the server to take through KIT_TWEAK_PORT.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  socklen_t length = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

int connectWithin(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(50ms);
  }
  return -1;
}

void sendWord(int fd, uint32_t word) {
  uint32_t big = htonl(word);
  ASSERT_EQ(::send(fd, &big, 4, 0), 4);
}

// The next big-endian word, or nullopt when none comes within the time.
std::optional<uint32_t> receiveWord(int fd, std::chrono::milliseconds limit = 5s) {
  uint8_t bytes[4];
  size_t got = 0;
  while (got < 4) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, bytes + got, 4 - got, 0);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST(ServerRunTest, AClientIsAnsweredThroughTheLoopAndToldWhenTheServerStops) {
  int port = freePort();
  ASSERT_NE(port, 0);
  Child host({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--headless"},
             {"KIT_TWEAK_PORT=" + std::to_string(port)});
  ASSERT_TRUE(host.waitFor("Local host name is")) << host.output();
  int fd = connectWithin(port, 5s);
  ASSERT_GE(fd, 0);
  sendWord(fd, kTagApp);
  EXPECT_EQ(receiveWord(fd), 0u) << "the handshake reply";
  EXPECT_EQ(receiveWord(fd), 1u);
  sendWord(fd, 5);
  ASSERT_EQ(::send(fd, "probe", 5, 0), 5);
  // The server takes one connection at a time, the whole handshake in one go: once a second
  // connection is refused, the first client's name was read and its record listed.
  int refused = connectWithin(port, 5s);
  ASSERT_GE(refused, 0);
  sendWord(refused, 0x78797A00);  // 'xyz', no service
  EXPECT_EQ(receiveWord(refused), kServerClosing);
  ::close(refused);
  host.signal(SIGTERM);
  EXPECT_EQ(receiveWord(fd), kServerClosing) << "closing the main window tells the client";
  EXPECT_EQ(host.wait(), 0) << host.output();
  EXPECT_NE(host.output().find("unknown service 'xyz'"), std::string::npos) << host.output();
  ::close(fd);
}

}  // namespace
