// Socket selection over real loopback connections, and the event wait's timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "window_fixture.h"

namespace {

// Drives message-based socket selection over real loopback connections and checks which window
// messages come of it. The fixture selects a listener for FD_ACCEPT on a hub window, whose
// procedure records what it gets in `seen`. Tests connect clients, send bytes, let the layer wait
// or dispatch, and compare the record. The pump helpers empty that record as they return, so one
// check does not see the messages of an earlier one. Descriptors listed in `opened` belong to the
// fixture and are closed after the layer was reset.
constexpr UINT kAccept = WM_USER + 0x32;
constexpr UINT kData = WM_USER + 0x33;

class SocketTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    hub = top(0, 0, 100, 100);
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname reads it back for
    // connectClient.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ASSERT_EQ(WSAAsyncSelect(listener, hub, kAccept, FD_ACCEPT), 0);
    // Creating the window produces messages of its own. They are dispatched and forgotten here, so
    // a test starts with an empty record.
    KitTestPump();
    seen.clear();
  }
  void TearDown() override {
    WindowTest::TearDown();
    for (int fd : opened) ::close(fd);
    ::close(listener);
  }
  // The kernel completes a connection from the backlog without an accept, so this blocking connect
  // returns although nothing is pumped. Many calls in a row need waits in between, since the
  // backlog is only 16. A test that closes the descriptor itself must also remove it from
  // `opened`, or teardown closes that number a second time.
  int connectClient() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    opened.push_back(fd);
    return fd;
  }
  // No stop condition is passed. `take` drops the messages of other kinds too, so they are lost to
  // later checks.
  std::vector<Seen> pumpFor(int ms, UINT message) {
    KitTestPumpFor(ms, nullptr, nullptr);
    return take({message});
  }
  // Waits until `message` has come `count` times, at most two seconds.
  std::vector<Seen> awaitMessages(UINT message, size_t count) {
    struct Ctx {
      WindowTest* t;
      UINT m;
      size_t n;
    } ctx{this, message, count};
    // The callback is a plain function pointer and cannot capture, so `ctx` carries the state. It
    // counts the whole record afresh at each call, which includes messages that came before the
    // wait began.
    KitTestPumpFor(
        2000,
        [](void* p) {
          auto* c = static_cast<Ctx*>(p);
          size_t n = 0;
          for (const Seen& s : c->t->seen) n += s.message == c->m;
          return n >= c->n ? 1 : 0;
        },
        &ctx);
    // The result may be shorter than `count` after a timeout, or longer if more came in one go, so
    // callers compare the size.
    return take({message});
  }
  HWND hub = nullptr;
  int listener = -1;
  int port = 0;
  std::vector<int> opened;
};

TEST_F(SocketTest, AConnectionIsAnnouncedOnlyOnceItsFirstFourBytesCame) {
  int client = connectClient();
  EXPECT_TRUE(pumpFor(100, kAccept).empty()) << "a silent client was announced";
  EXPECT_EQ(KitConnectionWaiting(listener), 0);
  EXPECT_EQ(KitAcceptConnection(listener), -1) << "handing over a silent client would block the reader";
  ASSERT_EQ(::send(client, "ab", 2, 0), 2);
  EXPECT_TRUE(pumpFor(100, kAccept).empty()) << "two bytes are not a handshake";
  // The two sends of two bytes add up to four: what counts is the total that has arrived, not the
  // size of one send.
  ASSERT_EQ(::send(client, "cd", 2, 0), 2);
  std::vector<Seen> s = awaitMessages(kAccept, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].window, hub);
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>(listener));
  EXPECT_EQ(WSAGETSELECTEVENT(s[0].lParam), FD_ACCEPT);
  EXPECT_EQ(KitConnectionWaiting(listener), 1);
  int server = KitAcceptConnection(listener);
  ASSERT_GE(server, 0);
  // The accepted descriptor is the caller's to close from here on.
  opened.push_back(server);
  char got[4];
  // The bytes that triggered the announcement are still unread in the handed-over socket, so its
  // new owner sees the stream from its first byte.
  ASSERT_EQ(::recv(server, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, 4), "abcd");
  EXPECT_EQ(KitConnectionWaiting(listener), 0);
}

TEST_F(SocketTest, AClientThatClosesBeforeFourBytesIsAnnouncedToo) {
  struct Case {
    const char* name;
    std::string sent;
  };
  const Case cases[] = {{"closed silently", ""}, {"closed after two bytes", "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the sending side is shut down below, which ends the stream for the server while the
    // descriptor stays open for teardown.
    int client = connectClient();
    if (!c.sent.empty()) {
      ASSERT_EQ(::send(client, c.sent.data(), c.sent.size(), 0), static_cast<ssize_t>(c.sent.size()));
    }
    ::shutdown(client, SHUT_WR);
    ASSERT_EQ(awaitMessages(kAccept, 1).size(), 1u);
    int server = KitAcceptConnection(listener);
    ASSERT_GE(server, 0);
    opened.push_back(server);
    // Eight bytes are more than either case sends, so MSG_WAITALL reads on to the end of the
    // stream and returns 0 or 2. That shows both the bytes and the close reaching the new owner.
    std::string got(8, '\0');
    EXPECT_EQ(::recv(server, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(c.sent.size()));
    got.resize(c.sent.size());
    EXPECT_EQ(got, c.sent);
  }
}

TEST_F(SocketTest, OneMessageAtATimeReArmedWhenHandled) {
  // Two waiting connections and a handler that takes one per message.
  on(hub, kAccept, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    int fd = KitAcceptConnection(listener);
    if (fd >= 0) opened.push_back(fd);
    return 0;
  });
  for (int i = 0; i < 2; ++i) ::send(connectClient(), "tag!", 4, 0);
  // Before anything is dispatched, repeated waits leave a single message queued.
  for (int i = 0; i < 20; ++i) KitWaitForEvents(10);
  std::vector<MSG> queued;
  MSG m;
  while (PeekMessageA(&m, hub, kAccept, kAccept, PM_REMOVE)) queued.push_back(m);
  ASSERT_EQ(queued.size(), 1u);
  // The handler takes the first connection during this dispatch. Its record is cleared next, so
  // the following wait can only be satisfied by a second message.
  DispatchMessageA(&queued[0]);
  seen.clear();
  EXPECT_EQ(awaitMessages(kAccept, 1).size(), 1u) << "not re-armed after the first was handled";
  EXPECT_TRUE(pumpFor(100, kAccept).empty()) << "announced with nothing waiting";
  // Two client ends and two accepted ends make four.
  EXPECT_EQ(opened.size(), 4u) << "both connections were handed over";
}

// A taken connection lets the next be announced at once, without another wait, so a burst
// is taken message after message; a handler that takes none is not told again.
TEST_F(SocketTest, AcceptsFollowEachOtherWithoutWaiting) {
  int taken = 0;
  bool take = true;
  on(hub, kAccept, [&](HWND, WPARAM, LPARAM) -> LRESULT {
    if (!take) return 0;
    int fd = KitAcceptConnection(listener);
    if (fd >= 0) {
      opened.push_back(fd);
      ++taken;
    }
    return 0;
  });
  for (int i = 0; i < 5; ++i) ::send(connectClient(), "tag!", 4, 0);
  // This single wait queues the first message. Each later one has to come from the accept inside
  // the handler, or the loop below would stop at one.
  KitWaitForEvents(0);
  // Dispatching alone, with no wait in between, hands over all five.
  MSG m;
  while (PeekMessageA(&m, hub, kAccept, kAccept, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_EQ(taken, 5);
  seen.clear();
  // From now on the handler leaves the connection where it is, so one message must come and then
  // silence.
  take = false;
  ::send(connectClient(), "tag!", 4, 0);
  EXPECT_EQ(awaitMessages(kAccept, 1).size(), 1u);
  EXPECT_TRUE(pumpFor(100, kAccept).empty()) << "told again of a connection nobody takes";
}

TEST_F(SocketTest, ReadsAndCloseOfAConnectedSocket) {
  int client = connectClient();
  ::send(client, "tag!", 4, 0);
  ASSERT_EQ(awaitMessages(kAccept, 1).size(), 1u);
  int server = KitAcceptConnection(listener);
  ASSERT_GE(server, 0);
  opened.push_back(server);
  char buf[64];
  ::recv(server, buf, 4, MSG_WAITALL);
  // The four opening bytes were read beforehand; left in the socket, they would make FD_READ due
  // as soon as it is selected.
  ASSERT_EQ(WSAAsyncSelect(server, hub, kData, FD_READ | FD_CLOSE), 0);
  EXPECT_TRUE(pumpFor(50, kData).empty()) << "nothing was sent";
  on(hub, kData, [&](HWND, WPARAM fd, LPARAM lp) -> LRESULT {
    if (WSAGETSELECTEVENT(lp) == FD_READ) ::recv(static_cast<int>(fd), buf, sizeof buf, 0);
    return 0;
  });
  ::send(client, "hello", 5, 0);
  std::vector<Seen> s = awaitMessages(kData, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].wParam, static_cast<WPARAM>(server));
  EXPECT_EQ(WSAGETSELECTEVENT(s[0].lParam), FD_READ);
  EXPECT_TRUE(pumpFor(50, kData).empty()) << "FD_READ again after everything was read";
  ::close(client);
  // The number is free for reuse once closed, so teardown must not close it again.
  opened.erase(std::find(opened.begin(), opened.end(), client));
  s = awaitMessages(kData, 1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(WSAGETSELECTEVENT(s[0].lParam), FD_CLOSE);
  EXPECT_TRUE(pumpFor(100, kData).empty()) << "FD_CLOSE comes once";
}

// The end of a connection selected for reads only is reported to nobody; the wait must not
// keep waking for it.
TEST_F(SocketTest, AnEndedConnectionSelectedForReadsOnlyLetsTheWaitSleep) {
  int client = connectClient();
  ::send(client, "tag!", 4, 0);
  ASSERT_EQ(awaitMessages(kAccept, 1).size(), 1u);
  int server = KitAcceptConnection(listener);
  ASSERT_GE(server, 0);
  opened.push_back(server);
  char buf[4];
  ::recv(server, buf, 4, MSG_WAITALL);
  ASSERT_EQ(WSAAsyncSelect(server, hub, kData, FD_READ), 0);
  ::close(client);
  opened.erase(std::find(opened.begin(), opened.end(), client));
  // One wait takes in the close before the clock starts, so that only the steady state is
  // measured.
  KitWaitForEvents(0);
  const auto start = std::chrono::steady_clock::now();
  int found = 0;
  for (int i = 0; i < 10; ++i) found += KitWaitForEvents(30);
  EXPECT_EQ(found, 0);
  // Ten sleeping waits of 30 ms take about 300 ms, while a spinning wait would finish almost at
  // once; 200 leaves room for coarse timers.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200))
      << "the wait returned at once: it spins";
  EXPECT_TRUE(pumpFor(50, kData).empty()) << "FD_CLOSE was not selected";
}

TEST_F(SocketTest, ASilentConnectionIsDropped) {
  KitSetSilentTimeout(150);
  int client = connectClient();
  ::send(client, "ab", 2, 0);  // a start, never finished
  EXPECT_TRUE(pumpFor(400, kAccept).empty());
  // A connection given up by the other end becomes readable. recv then returns 0 for an orderly
  // close or -1 for a reset, which can happen when received bytes were left unread, so both are
  // accepted.
  pollfd p{client, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1);
  char byte;
  EXPECT_LE(::recv(client, &byte, 1, 0), 0) << "the layer still holds the connection";
  EXPECT_EQ(KitConnectionWaiting(listener), 0);
}

// With every staging place taken by silent clients, a further client waits in the backlog;
// the wait must still sleep rather than wake at once for a connection it cannot take.
TEST_F(SocketTest, TheWaitSleepsWhileSilentClientsFillTheStaging) {
  for (int i = 0; i < 70; ++i) {
    connectClient();
    // Waiting after every eighth client keeps the queue well below the backlog of 16, so connect
    // does not stall.
    if (i % 8 == 7) KitWaitForEvents(0);  // stage them before the backlog fills
  }
  KitWaitForEvents(0);
  int announced = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) announced += KitWaitForEvents(30);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(announced, 0) << "a silent client was announced";
  EXPECT_GE(waited, std::chrono::milliseconds(200)) << "the wait returned at once: it spins";
}

// There is no fixed number of held connections: a client that speaks behind hundreds of
// silent ones is announced.
TEST_F(SocketTest, ASpeakerIsTakenBehindAnyNumberOfSilentClients) {
  for (int i = 0; i < 300; ++i) {
    connectClient();
    if (i % 8 == 7) KitWaitForEvents(0);  // hold them before the backlog fills
  }
  // The last wait in the loop came at i = 295, so four silent clients are still in the backlog
  // ahead of this one and have to be passed first.
  int speaker = connectClient();
  ASSERT_EQ(::send(speaker, "tag!", 4, 0), 4);
  ASSERT_EQ(awaitMessages(kAccept, 1).size(), 1u);
  int server = KitAcceptConnection(listener);
  ASSERT_GE(server, 0);
  opened.push_back(server);
  char got[4];
  ASSERT_EQ(::recv(server, got, 4, MSG_WAITALL), 4);
  EXPECT_EQ(std::string(got, 4), "tag!");
}

// F_GETFD fails for a number that is not open, so the sum is the count of open descriptors below
// 65536.
int countDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 65536; ++fd) n += fcntl(fd, F_GETFD) != -1;
  return n;
}

// Never blocks. A held, silent connection has nothing to read and gives false; an orderly end
// gives a read of zero bytes and true. A reset gives -1 and so counts as false. A pending byte
// would be consumed.
bool closedByLayer(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Short of descriptors, the layer closes the oldest silent connections to hold new ones, and
// a connection that spoke is not among them.
TEST_F(SocketTest, UnderDescriptorPressureTheOldestSilentConnectionsGoFirst) {
  std::vector<int> early;
  for (int i = 0; i < 40; ++i) {
    early.push_back(connectClient());
    // The fortieth client, i = 39, also triggers a wait, so the whole early group has had its turn
    // before the pressure starts.
    if (i % 8 == 7) KitWaitForEvents(0);
  }
  ASSERT_EQ(::send(early[1], "tag!", 4, 0), 4);  // one of the first speaks
  for (int i = 0; i < 5; ++i) KitWaitForEvents(10);
  std::vector<int> late;
  for (int i = 0; i < 30; ++i) {
    // These are created before the limit drops, so they use none of the scarce numbers, and they
    // are non-blocking, so a connect the layer cannot take yet does not stall the test.
    late.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    opened.push_back(late.back());
  }
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  // The limit bounds descriptor numbers. With the used ones lying close together about 20 stay
  // free for 30 newcomers, so roughly ten early connections must go, far fewer than the 39 silent
  // ones.
  low.rlim_cur = static_cast<rlim_t>(countDescriptors() + 20);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int fd : late) {
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    EXPECT_TRUE(r == 0 || errno == EINPROGRESS);
    KitWaitForEvents(0);
  }
  for (int i = 0; i < 10; ++i) KitWaitForEvents(10);
  // Restored before the checks, which need no low limit, and before the accepts and later tests
  // open more descriptors.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(closedByLayer(early[0])) << "the oldest silent connection is still held";
  EXPECT_FALSE(closedByLayer(early[1])) << "a connection that spoke was dropped";
  // The last early client is the youngest of its group, so losing it would mean the whole group
  // had been dropped.
  EXPECT_FALSE(closedByLayer(early.back())) << "more were dropped than room was needed for";
  for (int fd : late) EXPECT_FALSE(closedByLayer(fd)) << "a new connection was dropped";
  ASSERT_EQ(::send(late.back(), "tag!", 4, 0), 4);
  ASSERT_EQ(awaitMessages(kAccept, 1).size(), 1u);
  // Two clients have spoken, early[1] and late.back(), so connections are taken until -1 rather
  // than just once.
  for (int taken; (taken = KitAcceptConnection(listener)) >= 0;) opened.push_back(taken);
}

TEST_F(SocketTest, ADestroyedWindowEndsItsSelections) {
  ::send(connectClient(), "tag!", 4, 0);
  // The client has already sent its four bytes and no wait ran in between, so an announcement
  // would be due if the selection outlived the window.
  DestroyWindow(hub);
  EXPECT_TRUE(pumpFor(100, kAccept).empty());
  EXPECT_EQ(WSAAsyncSelect(listener, hub, kAccept, FD_ACCEPT), SOCKET_ERROR);
  EXPECT_EQ(WSAAsyncSelect(-1, nullptr, 0, 0), SOCKET_ERROR);
}

TEST_F(SocketTest, TheWaitEndsAtTheNearestTimer) {
  SetTimer(hub, 1, 30, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // The 30 ms timer and the 10 s limit lie far apart, so the 5 s bound tells them apart even on a
  // slow machine.
  KitWaitForEvents(10000);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the wait ignored the timer";
  EXPECT_EQ(awaitMessages(WM_TIMER, 1).size(), 1u);
}

}  // namespace
