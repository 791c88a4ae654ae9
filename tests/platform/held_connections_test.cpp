// The holding of new connections on a listening socket selected for FD_ACCEPT, the same on
// both systems: a connection is offered once it has spoken or ended, one silent for too long
// is closed, and the peer filter closes what it refuses at once.
#include <string>
#include <vector>

#include "hostkit/socket.h"
#include "tests/support/test_sockets.h"
#include "window_fixture.h"

namespace {

constexpr UINT kAccept = WM_USER + 0x40;

bool refuseEveryone = false;
int peersShown = 0;

int filterPeers(const sockaddr*, int) {
  ++peersShown;
  return refuseEveryone ? 0 : 1;
}

void endSending(TestSocket fd) {
#ifdef _WIN32
  ::shutdown(fd, SD_SEND);
#else
  ::shutdown(fd, SHUT_WR);
#endif
}

class HeldConnectionsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    hub_ = top(0, 0, 100, 100);
    ASSERT_TRUE(listening_.create("127.0.0.1", 0));
    on(hub_, kAccept, [&](HWND, WPARAM, LPARAM) -> LRESULT {
      for (int c; (c = KitAcceptConnection(listening_.getHandle())) >= 0;) taken_.push_back(c);
      return 0;
    });
    ASSERT_EQ(KitSelectSocket(listening_.getHandle(), hub_, kAccept, FD_ACCEPT), 0);
  }
  void TearDown() override {
    for (TestSocket fd : clients_) closeTestSocket(fd);
    for (int fd : taken_) closeTestSocket(static_cast<TestSocket>(fd));
    KitSetPeerFilter(nullptr);
    KitSetSilentTimeout(30000);
    WindowTest::TearDown();
  }
  TestSocket connect() {
    TestSocket fd = connectLoopback(listening_.getPort());
    EXPECT_NE(fd, kNoSocket);
    clients_.push_back(fd);
    return fd;
  }
  static void sendText(TestSocket fd, const std::string& text) {
    ASSERT_EQ(::send(fd, text.data(), static_cast<int>(text.size()), 0), static_cast<int>(text.size()));
  }
  // Pumps until `count` connections were taken, five seconds at most.
  bool awaitTaken(size_t count) {
    struct Wait {
      HeldConnectionsTest* test;
      size_t count;
    } wait{this, count};
    KitTestPumpFor(
        5000,
        [](void* w) { return static_cast<Wait*>(w)->test->taken_.size() >= static_cast<Wait*>(w)->count ? 1 : 0; },
        &wait);
    return taken_.size() >= count;
  }
  // What the taken connection received first: `count` bytes, or fewer where it ended.
  static std::string firstBytes(int taken, size_t count) {
    std::string got;
    char buffer[16];
    while (got.size() < count && testSocketReadable(static_cast<TestSocket>(taken), 5000)) {
      const int n = ::recv(static_cast<TestSocket>(taken), buffer, static_cast<int>(count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  // True once the server's end closed the client's connection, five seconds at most.
  static bool closedByServer(TestSocket fd) {
    char byte;
    return testSocketReadable(fd, 5000) && ::recv(fd, &byte, 1, 0) <= 0;
  }

  HWND hub_ = nullptr;
  WSocket listening_;
  std::vector<TestSocket> clients_;
  std::vector<int> taken_;
};

// A later client that speaks is offered first: the earlier one, not yet finished, was held.
TEST_F(HeldConnectionsTest, AConnectionIsOfferedOnlyOnceItHasSpokenOrEnded) {
  struct Case {
    const char* why;
    std::string first;  // what the earlier client sends before the later one speaks
    std::string rest;   // and after
    bool ends;          // it closes its side after that
  };
  const Case cases[] = {
      {"a handshake in two pieces", "ab", "cd", false},
      {"silent, then a whole handshake", "", "abcd", false},
#ifndef _WIN32
      // Winsock tells a peer's end (FD_CLOSE) only once its bytes were read, and a held
      // connection is only looked at: there it waits for the silent drop.
      {"ends after two bytes", "ab", "", true},
#endif
      {"ends silently", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    taken_.clear();
    TestSocket early = connect();
    if (!c.first.empty()) sendText(early, c.first);
    TestSocket later = connect();
    sendText(later, "late");
    ASSERT_TRUE(awaitTaken(1));
    EXPECT_EQ(firstBytes(taken_[0], 4), "late") << "a connection that had not spoken was offered";
    if (!c.rest.empty()) sendText(early, c.rest);
    if (c.ends) endSending(early);
    ASSERT_TRUE(awaitTaken(2));
    EXPECT_EQ(firstBytes(taken_[1], 4), c.first + c.rest);
    closeTestSocket(early);
    closeTestSocket(later);
    clients_.clear();
    for (int fd : taken_) closeTestSocket(static_cast<TestSocket>(fd));
  }
  taken_.clear();
}

TEST_F(HeldConnectionsTest, AConnectionSilentForTheTimeoutIsClosed) {
  KitSetSilentTimeout(150);
  TestSocket silent = connect();
  sendText(silent, "ab");  // a start, never finished
  struct Wait {
    TestSocket fd;
  } wait{silent};
  KitTestPumpFor(
      5000, [](void* w) { return testSocketReadable(static_cast<Wait*>(w)->fd, 0) ? 1 : 0; }, &wait);
  EXPECT_TRUE(closedByServer(silent)) << "the silent connection is still held";
  EXPECT_TRUE(taken_.empty()) << "a connection that never spoke was offered";
  // A later one that speaks is served as before.
  sendText(connect(), "next");
  ASSERT_TRUE(awaitTaken(1));
  EXPECT_EQ(firstBytes(taken_[0], 4), "next");
}

TEST_F(HeldConnectionsTest, ThePeerFilterClosesWhatItRefusesAtOnce) {
  KitSetPeerFilter(filterPeers);
  refuseEveryone = true;
  peersShown = 0;
  TestSocket stranger = connect();
  sendText(stranger, "hi!!");
  struct Wait {
    TestSocket fd;
  } wait{stranger};
  KitTestPumpFor(
      5000, [](void* w) { return testSocketReadable(static_cast<Wait*>(w)->fd, 0) ? 1 : 0; }, &wait);
  EXPECT_TRUE(closedByServer(stranger)) << "a refused peer was kept";
  EXPECT_EQ(peersShown, 1);
  refuseEveryone = false;
  sendText(connect(), "okay");
  ASSERT_TRUE(awaitTaken(1));
  EXPECT_EQ(firstBytes(taken_[0], 4), "okay");
  EXPECT_EQ(peersShown, 2);
}

}  // namespace
