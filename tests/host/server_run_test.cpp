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
#include <vector>

#include "tests/host/child.h"

namespace {

using namespace std::chrono_literals;

constexpr int kServerPort = 1369;

bool portFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return free;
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
  if (!portFree(kServerPort)) GTEST_SKIP() << "port 1369 is in use on this machine";
  Child host({KIT_HOST, "--plugins", KIT_PLUGIN_DIR, "run", "tweakdock", "--headless"}, {});
  ASSERT_TRUE(host.waitFor("Local host name is")) << host.output();
  int fd = connectWithin(kServerPort, 5s);
  ASSERT_GE(fd, 0);
  sendWord(fd, 0x61707000);  // 'app'
  EXPECT_EQ(receiveWord(fd), 0u) << "the handshake reply";
  EXPECT_EQ(receiveWord(fd), 1u);
  sendWord(fd, 5);
  ASSERT_EQ(::send(fd, "probe", 5, 0), 5);
  std::this_thread::sleep_for(300ms);
  host.signal(SIGTERM);
  EXPECT_EQ(receiveWord(fd), 0xFFFFu) << "closing the main window tells the client";
  EXPECT_EQ(host.wait(), 0) << host.output();
  ::close(fd);
}

}  // namespace
