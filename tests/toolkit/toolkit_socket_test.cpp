#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "hostkit/socket.h"
#include "tests/support/test_sockets.h"
#include "tests/toolkit/toolkit_support.h"

namespace {

constexpr UINT kAcceptMessage = WM_USER + 0x32;
constexpr UINT kClientMessage = WM_USER + 0x33;

void sendBytes(TestSocket fd, const std::vector<uint8_t>& bytes) {
  const int size = static_cast<int>(bytes.size());
  ASSERT_EQ(::send(fd, reinterpret_cast<const char*>(bytes.data()), size, 0), size);
}

// The peer's half-close: it sends no more, and says so.
void endSending(TestSocket fd) {
#ifdef _WIN32
  ::shutdown(fd, SD_SEND);
#else
  ::shutdown(fd, SHUT_WR);
#endif
}

// A window that answers the socket messages the way the server's main window does: it
// accepts on the listening event and reads on the client event.
class SocketWindow : public UIWindow {
 public:
  struct Event {
    UINT message;
    WPARAM socket;
    int event;
  };

  SocketWindow() : UIWindow(nullptr, kLayoutFrame, WS_OVERLAPPEDWINDOW, 0, false) {}

  LRESULT processMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kAcceptMessage || message == kClientMessage) {
      events.push_back({message, wParam, LOWORD(lParam)});
      if (message == kAcceptMessage && acceptOnEvent) acceptOne();
      if (message == kClientMessage && readOnEvent && client) drain();
      return 0;
    }
    return UIWindow::processMessage(window, message, wParam, lParam);
  }

  void acceptOne() {
    if (!listening->checkForConnections()) return;
    client = std::make_unique<TcpStream>(listening);
    client->socket->setASync(hWnd, kClientMessage, FD_READ | FD_CLOSE, -1);
  }
  void drain() {
    while (client->getPending() > 0) received.push_back(client->readByte());
  }

  WSocket* listening = nullptr;
  bool acceptOnEvent = true;
  bool readOnEvent = true;
  std::unique_ptr<TcpStream> client;
  std::vector<Event> events;
  std::vector<uint8_t> received;
};

class SetASyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listening_.create("127.0.0.1", 0));
    window_.emplace();
    ASSERT_NE(window_->createWindow("DUIGenWin", "SocketWindow", nullptr), nullptr);
    window_->listening = &listening_;
    ASSERT_TRUE(listening_.setASync(window_->hWnd, kAcceptMessage, FD_ACCEPT, listening_.getHandle()));
  }
  void TearDown() override {
    for (TestSocket fd : clients_) closeTestSocket(fd);
    if (window_) window_->client.reset();
    window_.reset();
    pumpIdle();
  }
  TestSocket connect() {
    TestSocket fd = connectLoopback(listening_.getPort());
    EXPECT_NE(fd, kNoSocket);
    clients_.push_back(fd);
    return fd;
  }
  size_t count(UINT message) {
    size_t n = 0;
    for (const auto& e : window_->events) n += e.message == message ? 1 : 0;
    return n;
  }
  // A later connection speaks and is offered: the wait has looked at every socket since what
  // came before it, so a notice that was due for those has been dispatched by then.
  bool laterConnectionOffered() {
    const bool accepting = window_->acceptOnEvent;
    window_->acceptOnEvent = false;
    const size_t before = count(kAcceptMessage);
    sendBytes(connect(), {'l', 'a', 't', 'e'});
    const bool offered = pumpUntil([&] { return count(kAcceptMessage) > before; });
    pumpIdle();
    window_->acceptOnEvent = accepting;
    return offered;
  }

  WSocket listening_;
  std::optional<SocketWindow> window_;
  std::vector<TestSocket> clients_;
};

TEST_F(SetASyncTest, AConnectionIsReportedOnceItHasSpoken) {
  TestSocket fd = connect();
  sendBytes(fd, {0x61, 0x67});
  ASSERT_TRUE(laterConnectionOffered());
  EXPECT_EQ(count(kAcceptMessage), 1u) << "a connection that had not spoken was reported";
  window_->acceptOne();
  ASSERT_TRUE(pumpUntil([&] { return window_->received.size() >= 4; }));
  EXPECT_EQ(window_->received, (std::vector<uint8_t>{'l', 'a', 't', 'e'})) << "the silent one was taken first";
  EXPECT_FALSE(listening_.checkForConnections()) << "a connection that had not spoken is waiting";
  window_->received.clear();
  sendBytes(fd, {0x65, 0x00});
  ASSERT_TRUE(pumpUntil([&] { return count(kAcceptMessage) > 1; }));
  // The last accept: the taken connection's own notices may have come since.
  const auto& e = *std::find_if(window_->events.rbegin(), window_->events.rend(),
                                [](const SocketWindow::Event& x) { return x.message == kAcceptMessage; });
  EXPECT_EQ(e.socket, static_cast<WPARAM>(listening_.getHandle()));
  EXPECT_EQ(e.event, FD_ACCEPT);
  ASSERT_NE(window_->client, nullptr);
  EXPECT_FALSE(window_->client->failed());
  ASSERT_TRUE(pumpUntil([&] { return window_->received.size() >= 4; }));
  std::vector<uint8_t> want = {0x61, 0x67, 0x65, 0x00};
  EXPECT_EQ(window_->received, want);
}

TEST_F(SetASyncTest, AConnectionThatClosesSilentlyIsReportedToo) {
  TestSocket fd = connect();
  endSending(fd);
  EXPECT_TRUE(pumpUntil([&] { return count(kAcceptMessage) > 0; }));
}

TEST_F(SetASyncTest, ASilentConnectionDoesNotHoldUpTheNextOne) {
  connect();  // says nothing
  TestSocket talker = connect();
  sendBytes(talker, {1, 2, 3, 4});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr; }));
  sendBytes(talker, {9});
  ASSERT_TRUE(pumpUntil([&] { return window_->received.size() >= 5; }));
  std::vector<uint8_t> want = {1, 2, 3, 4, 9};
  EXPECT_EQ(window_->received, want) << "the accepted connection is the one that spoke";
}

TEST_F(SetASyncTest, ClientDataAndCloseArriveAsMessagesWithTheSocket) {
  TestSocket fd = connect();
  sendBytes(fd, {0, 0, 0, 1});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr; }));
  const WPARAM served = static_cast<WPARAM>(window_->client->socket->getHandle());
  ASSERT_TRUE(pumpUntil([&] { return window_->received.size() >= 4; }));
  sendBytes(fd, {7, 8});
  ASSERT_TRUE(pumpUntil([&] { return window_->received.size() >= 6; }));
  std::vector<uint8_t> want = {0, 0, 0, 1, 7, 8};
  EXPECT_EQ(window_->received, want);
  closeTestSocket(fd);
  clients_.clear();
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& e : window_->events)
      if (e.message == kClientMessage && e.event == FD_CLOSE) return true;
    return false;
  }));
  for (const auto& e : window_->events) {
    if (e.message != kClientMessage) continue;
    EXPECT_EQ(e.socket, served);
    EXPECT_TRUE(e.event == FD_READ || e.event == FD_CLOSE) << e.event;
  }
  // The connection ended: its descriptor is given back at once.
  EXPECT_TRUE(window_->client->failed());
  EXPECT_LT(window_->client->socket->getHandle(), 0);
}

// The handler leaves the data unread. Each arrival is told once, never twice at once, and
// bytes that nobody reads are not told again: the loop would never sleep.
TEST_F(SetASyncTest, OneMessageAtATimePerSocket) {
  window_->readOnEvent = false;
  TestSocket fd = connect();
  sendBytes(fd, {1, 2, 3, 4});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return count(kClientMessage) >= 1; }));
  sendBytes(fd, {5});
  ASSERT_TRUE(pumpUntil([&] { return count(kClientMessage) >= 2; })) << "a new arrival is told";
  ASSERT_TRUE(laterConnectionOffered());
  EXPECT_EQ(count(kClientMessage), 2u) << "unread bytes were told again";
  // Two arrivals while the loop only waits, then dispatching.
  const size_t before = count(kClientMessage);
  sendBytes(fd, {6});
  sendBytes(fd, {7});
  // The loop only waits until the wait has moved both into the stream.
  const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (window_->client->getPending() < 7 && std::chrono::steady_clock::now() < waitEnd) kitloop::waitForMessages(20);
  EXPECT_TRUE(pumpUntil([&] { return window_->client->getPending() == 7 && count(kClientMessage) > before; }));
  ASSERT_TRUE(laterConnectionOffered());
  const size_t told = count(kClientMessage) - before;
#ifdef _WIN32
  // A served connection's notices are sent, the next once the last was handled: one for
  // what came, one more at most for what came while it was out.
  EXPECT_LE(told, 2u);
#else
  EXPECT_EQ(told, 1u) << "the notice waits in the queue once for both";
#endif
  EXPECT_EQ(window_->client->getPending(), 7) << "every byte waits in the stream";
}

// A selected connection's pending count is what the event wait moved into the stream: the
// stream does not ask the kernel, so bytes that came since the last wait are not counted yet.
TEST_F(SetASyncTest, ThePendingCountComesFromTheEventWait) {
  window_->readOnEvent = false;
  TestSocket fd = connect();
  sendBytes(fd, {1, 2, 3, 4});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr && window_->client->getPending() == 4; }));
  sendBytes(fd, {5, 6});
  const auto served = static_cast<TestSocket>(window_->client->socket->getHandle());
  ASSERT_TRUE(testSocketReadable(served, 5000)) << "the bytes never reached the server's socket";
  EXPECT_EQ(window_->client->getPending(), 4) << "the stream asked the kernel itself";
  uint8_t ahead[8] = {};
  EXPECT_EQ(window_->client->peekBytes(ahead, 0, 8), 4);
  kitloop::waitForMessages(0);
  EXPECT_EQ(window_->client->getPending(), 6);
}

std::vector<uint8_t> pattern(size_t count, int seed) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return bytes;
}

// A look-ahead past the 64 KiB buffer takes in more, consumes nothing, and the reads after
// it give every byte in order.
TEST_F(SetASyncTest, ALookAheadReachesPastTheBuffer) {
  window_->readOnEvent = false;
  TestSocket fd = connect();
  sendBytes(fd, {1, 2, 3, 4});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr; }));
  TcpStream& stream = *window_->client;
  const std::vector<uint8_t> sent = pattern(300 * 1024, 3);
  std::thread sender([&] { sendBytes(fd, sent); });
  const int beyond = 4 + 250 * 1024;
  uint8_t ahead[100] = {};
  ASSERT_TRUE(pumpUntil([&] { return stream.peekBytes(ahead, beyond, 100) == 100; }));
  sender.join();
  EXPECT_TRUE(std::equal(ahead, ahead + 100, sent.begin() + (beyond - 4)));
  EXPECT_GE(stream.getPending(), beyond + 100);
  std::vector<uint8_t> got(4 + sent.size());
  stream.readBytes(got.data(), static_cast<int>(got.size()));
  EXPECT_FALSE(stream.failed());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin() + 4)) << "a byte was lost or moved by the look-ahead";
}

// Writes to a peer that does not read return at once and queue; the peer then gets every
// byte in the order written, also what was still queued when the stream was deleted.
TEST_F(SetASyncTest, WritesQueueWithoutWaitingAndArriveInOrder) {
  TestSocket fd = connect();
  sendBytes(fd, {1, 2, 3, 4});
  ASSERT_TRUE(pumpUntil([&] { return window_->client != nullptr; }));
  std::unique_ptr<TcpStream> stream = std::move(window_->client);
  stream->flag = 1;
  const std::vector<uint8_t> block = pattern(16 << 20, 5);
  stream->writeInt(7);
  stream->writeBytes(block.data(), static_cast<int>(block.size()));
  stream->writeInt(8);
  stream->flush();
  // A write that waited for this peer would have run into the read timeout and failed.
  EXPECT_FALSE(stream->failed());
  EXPECT_GT(stream->queuedBytes(), 0u) << "the peer took 16 MiB without reading";
  stream.reset();  // what is queued still goes out

  std::vector<uint8_t> got;
  uint8_t chunk[65536];
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (long n; (n = receiveNow(fd, chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
        return got.size() >= block.size() + 8;
      },
      20000))
      << got.size();
  ASSERT_EQ(got.size(), block.size() + 8);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 7}));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), got.begin() + 4));
  EXPECT_EQ(std::vector<uint8_t>(got.end() - 4, got.end()), (std::vector<uint8_t>{0, 0, 0, 8}));
  EXPECT_TRUE(pumpUntil([&] { return receiveNow(fd, chunk, 1) == 0; }))
      << "the connection was not closed after the queue";
}

TEST_F(SetASyncTest, AClosedSocketRefusesSelection) {
  WSocket closed;
  EXPECT_FALSE(closed.setASync(window_->hWnd, kAcceptMessage, FD_ACCEPT, -1));
}

}  // namespace
