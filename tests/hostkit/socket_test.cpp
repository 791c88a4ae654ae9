/*
 * Runs WSocket and TcpStream over real loopback connections. The fixture listens on a port, and in
 * most tests a RawPeer connects to it with plain socket calls while accept() turns the waiting
 * connection into a TcpStream. That lets a test compare the bytes on the wire with the values the
 * stream reads and writes. Bytes and connections arrive in their own time, so the tests poll with
 * a bounded number of tries before they rely on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/socket.h"
#include "hostkit/system.h"
#include "tests/support/console_capture.h"
#include "tests/support/test_sockets.h"

namespace {

// A client that speaks raw bytes, to see exactly what crosses the wire.
class RawPeer {
 public:
  explicit RawPeer(int port) : fd_(connectLoopback(port)) {}
  ~RawPeer() { closeNow(); }
  bool connected() const { return fd_ != kNoSocket; }
  // One call has to take the whole block; a short send is a failure. The assertion leaves only
  // this function, so the calling test carries on after it.
  void send(const std::vector<uint8_t>& b) {
    ASSERT_EQ(::send(fd_, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0), int(b.size()));
  }
  // TCP may deliver the bytes in any split, so this collects until count is reached. Five seconds
  // of silence, a closed connection or an error ends it early, and the shorter result then fails
  // the caller's comparison instead of hanging the test.
  std::vector<uint8_t> receive(size_t count) {
    std::vector<uint8_t> b(count);
    size_t got = 0;
    while (got < count) {
      if (!testSocketReadable(fd_, 5000)) break;
      auto n = ::recv(fd_, reinterpret_cast<char*>(b.data() + got), static_cast<int>(count - got), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    b.resize(got);
    return b;
  }
  void closeNow() {
    if (fd_ != kNoSocket) closeTestSocket(fd_);
    // Forgetting the descriptor lets a test close early without the destructor closing it a second
    // time.
    fd_ = kNoSocket;
  }

 private:
  TestSocket fd_;
};

class TcpStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listening_ = new WSocket;
    // Port 0 lets the system pick a free port, so the real number has to be asked for afterwards.
    ASSERT_TRUE(listening_->create("127.0.0.1", 0));
    port_ = listening_->getPort();
  }
  void TearDown() override {
    delete listening_;
    // The timeout is shared by all streams. Restoring it here also covers a test that shortened it
    // and then left early on a failed assertion.
    TcpStream::readTimeoutMs = 10000;
  }
  // Connects a raw peer and accepts it into a stream with the given byte order flag.
  TcpStream* accept(RawPeer& peer, int flag) {
    EXPECT_TRUE(peer.connected());
    // Waits about a second at most (500 tries of 2 ms) for the connection to show up, because the
    // stream is then built from the listening socket. The caller must delete the stream.
    for (int i = 0; i < 500 && !listening_->checkForConnections(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto* stream = new TcpStream(listening_);
    stream->flag = flag;
    return stream;
  }
  WSocket* listening_ = nullptr;
  int port_ = 0;
};

TEST_F(TcpStreamTest, FlagSelectsTheByteOrder) {
  struct Case {
    int flag;
    std::vector<uint8_t> wire;
  } cases[] = {
      {1, {0x61, 0x67, 0x65, 0x00}},
      {0, {0x00, 0x65, 0x67, 0x61}},
  };
  // With flag 1 the most significant byte travels first, so 61 67 65 00 reads as 0x61676500; with
  // flag 0 the same value travels as 00 65 67 61. A string is sent as a four-byte count in that
  // same order, then its characters with no terminator: "ab" under flag 0 is 02 00 00 00 61 62.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    RawPeer peer(port_);
    TcpStream* stream = accept(peer, c.flag);
    peer.send(c.wire);
    EXPECT_EQ(stream->readInt(), 0x61676500);
    stream->writeInt(0x61676500);
    stream->writeString("ab");
    TcpStream::flushAll();
    std::vector<uint8_t> expected = c.wire;
    std::vector<uint8_t> count = c.flag ? std::vector<uint8_t>{0, 0, 0, 2} : std::vector<uint8_t>{2, 0, 0, 0};
    expected.insert(expected.end(), count.begin(), count.end());
    expected.insert(expected.end(), {'a', 'b'});
    EXPECT_EQ(peer.receive(expected.size()), expected);
    delete stream;
  }
}

TEST_F(TcpStreamTest, PendingCountsWhatArrived) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  EXPECT_EQ(stream->getPending(), 0);
  peer.send({0, 0, 0, 5, 0, 0, 0, 6});
  for (int i = 0; i < 1000 && stream->getPending() < 8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(stream->getPending(), 8);
  EXPECT_EQ(stream->readInt(), 5);
  // Bytes the stream has already taken into its own buffer still count as pending: 8 arrived, 4
  // were read, 4 remain.
  EXPECT_EQ(stream->getPending(), 4);
  EXPECT_EQ(stream->readInt(), 6);
  EXPECT_EQ(stream->getPending(), 0);
  delete stream;
}

// Peeking sees what reads would return next, across the stream's own buffer and the
// socket, and takes nothing.
TEST_F(TcpStreamTest, PeekSeesWhatReadsWillReturnWithoutTakingIt) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  auto waitPending = [&](int n) {
    for (int i = 0; i < 1000 && stream->getPending() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Equality, not "at least", so surplus bytes fail the wait as well.
    return stream->getPending() == n;
  };
  uint8_t none[4] = {};
  EXPECT_EQ(stream->peekBytes(none, 0, 4), 0);  // nothing yet: not a failure
  EXPECT_FALSE(stream->failed());
  peer.send({0, 1, 2, 3, 4, 5, 6, 7});
  ASSERT_TRUE(waitPending(8));
  EXPECT_EQ(stream->readInt(), 0x00010203);  // 4..7 now wait in the stream's buffer
  // Sent only after the read above, so these eight bytes are still in the socket while 4..7 sit in
  // the buffer, which makes 12 pending. The case with offset 2 and count 4 therefore takes 6 and 7
  // from the buffer and 8 and 9 from the socket.
  peer.send({8, 9, 10, 11, 12, 13, 14, 15});
  ASSERT_TRUE(waitPending(12));
  struct Case {
    const char* what;
    int offset, count;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"all of it", 0, 12, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"inside the buffer", 1, 2, {5, 6}},
      {"across buffer and socket", 2, 4, {6, 7, 8, 9}},
      {"inside the socket", 6, 3, {10, 11, 12}},
      {"cut to what is pending", 10, 10, {14, 15}},
      {"past the end", 12, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> got(static_cast<size_t>(c.count), 0xEE);
    int n = stream->peekBytes(got.data(), c.offset, c.count);
    // A negative result is clamped to 0, since as a size it would become enormous.
    got.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(stream->getPending(), 12);
  EXPECT_EQ(stream->readInt(), 0x04050607);
  EXPECT_EQ(stream->readInt(), 0x08090A0B);

  // A peer that ended still has its last bytes read; only then is the stream failed.
  ConsoleCapture console;
  peer.closeNow();
  uint8_t last[4] = {};
  EXPECT_EQ(stream->peekBytes(last, 0, 4), 4);
  EXPECT_FALSE(stream->failed());
  EXPECT_EQ(stream->readInt(), 0x0C0D0E0F);
  // The very first peek also returned 0, but on an open connection; only failed() tells "nothing
  // yet" from "nothing more".
  EXPECT_EQ(stream->peekBytes(last, 0, 4), 0);
  EXPECT_TRUE(stream->failed());
  EXPECT_NE(console.text().find("closed by the peer"), std::string::npos) << console.text();
  delete stream;
}

// Looking ahead copies what the next reads return and consumes nothing.
TEST_F(TcpStreamTest, PeekBytesLooksAheadWithoutConsuming) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  uint8_t got[16] = {};
  EXPECT_EQ(stream->peekBytes(got, 0, 4), 0) << "nothing has arrived";
  peer.send({0, 0, 0, 5, 0, 0, 0, 6, 7});
  for (int i = 0; i < 1000 && stream->getPending() < 9; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  struct Row {
    const char* why;
    int offset, count, copied;
  };
  const Row rows[] = {
      {"the first value", 0, 4, 4},
      {"inside, past the start", 3, 2, 2},
      {"runs past the end: only what is there", 6, 8, 3},
      {"starts at the end", 9, 4, 0},
      {"starts past the end", 20, 4, 0},
      {"a negative offset is nothing", -1, 4, 0},
      {"a count of 0 is nothing", 2, 0, 0},
  };
  const uint8_t sent[] = {0, 0, 0, 5, 0, 0, 0, 6, 7};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The marker value occurs nowhere in the sent bytes, so the byte just after the copied ones
    // shows whether peekBytes wrote too far. For offset 6 and count 8 only 9 - 6 = 3 bytes exist,
    // and got[3] must still be 0xEE.
    std::fill(std::begin(got), std::end(got), 0xEE);
    ASSERT_EQ(stream->peekBytes(got, row.offset, row.count), row.copied);
    for (int i = 0; i < row.copied; ++i) EXPECT_EQ(got[i], sent[row.offset + i]) << i;
    EXPECT_EQ(got[row.copied], 0xEE) << "copied past what it returned";
    EXPECT_EQ(stream->getPending(), 9) << "a look-ahead consumed bytes";
  }
  EXPECT_EQ(stream->readInt(), 5);
  // Offsets count from the current read position, so offset 0 now means the second value.
  EXPECT_EQ(stream->peekBytes(got, 0, 4), 4);
  EXPECT_EQ(got[3], 6);
  EXPECT_EQ(stream->readInt(), 6);
  EXPECT_EQ(stream->readByte(), 7);
  EXPECT_EQ(stream->peekBytes(got, 0, 1), 0);
  delete stream;
}

TEST_F(TcpStreamTest, WritesReachThePeerBeforeTheStreamWaits) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  // The peer answers only after four bytes arrive, and nothing here flushes explicitly. readInt()
  // itself has to send the buffered 41 before it blocks, or both sides would wait for each other.
  // Under flag 1 the last byte is the lowest, so adding 1 to it gives 42.
  std::thread echo([&] {
    auto request = peer.receive(4);  // only answers once the question arrived
    request[3] += 1;
    peer.send(request);
  });
  stream->writeInt(41);
  EXPECT_EQ(stream->readInt(), 42);
  echo.join();
  EXPECT_FALSE(stream->failed());
  delete stream;
}

TEST_F(TcpStreamTest, PeerClosingMidValueFailsTheStream) {
  ConsoleCapture console;
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  peer.send({0x12, 0x34});
  peer.closeNow();
  // Two of the four bytes did arrive, but a half value is not handed out: the result is 0, not
  // 0x1234.
  EXPECT_EQ(stream->readInt(), 0);
  EXPECT_TRUE(stream->failed());
  EXPECT_EQ(stream->readInt(), 0);
  EXPECT_EQ(stream->getPending(), 0);
  stream->writeInt(1);  // dropped, must not raise SIGPIPE
  TcpStream::flushAll();
  std::string line = console.text();
  EXPECT_NE(line.find("tcpStream: connection with 127.0.0.1:"), std::string::npos) << line;
  EXPECT_NE(line.find("closed by the peer"), std::string::npos) << line;
  // The first newline is also the last character, so the later reads, the write and the flush on
  // the failed stream printed nothing more.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "exactly one line";
  delete stream;
}

TEST_F(TcpStreamTest, SilentPeerTimesOut) {
  ConsoleCapture console;
  TcpStream::readTimeoutMs = 200;
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->readInt(), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(stream->failed());
  // The bound is a little under the 200 ms timeout to allow for timer slack.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_NE(console.text().find("timed out"), std::string::npos);
  // Failed streams answer at once from now on.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->readInt(), 0);
  // Well below the timeout, so a second full wait would be noticed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  delete stream;
}

TEST_F(TcpStreamTest, LargeBlocksArriveWhole) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  std::vector<uint8_t> block(3 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 13 + 1);
  // The block may be larger than the socket buffers hold, so it is sent from a second thread while
  // this one reads; on a single thread the send could block for good.
  std::thread sender([&] { peer.send(block); });
  std::vector<uint8_t> got(block.size());
  stream->readBytes(got.data(), static_cast<int>(got.size()));
  sender.join();
  EXPECT_EQ(got, block);
  delete stream;
}

TEST_F(TcpStreamTest, LargeWritesKeepTheirPlaceBetweenSmallOnes) {
  RawPeer peer(port_);
  TcpStream* stream = accept(peer, 1);
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 5 + 3);
  std::vector<uint8_t> got;
  // The reader has to run while the block is written, for the same reason. It expects 4 + 1048576
  // + 4 bytes, and the first integer must leave the buffer before the block does, or the block
  // would overtake it.
  std::thread receiver([&] { got = peer.receive(4 + block.size() + 4); });
  stream->writeInt(1);                                               // buffered
  stream->writeBytes(block.data(), static_cast<int>(block.size()));  // sent past the buffer
  stream->writeInt(2);
  stream->flush();
  // got belongs to the receiver thread until this join.
  receiver.join();
  std::vector<uint8_t> expected = {0, 0, 0, 1};
  expected.insert(expected.end(), block.begin(), block.end());
  expected.insert(expected.end(), {0, 0, 0, 2});
  EXPECT_EQ(got, expected);
  delete stream;
}

TEST_F(TcpStreamTest, ConnectingStreamTalksToAListener) {
  TcpStream client("127.0.0.1", port_);
  // The connection is complete once the listener's queue holds it, so the client is usable before
  // the server side has accepted it.
  ASSERT_FALSE(client.failed());
  for (int i = 0; i < 500 && !listening_->checkForConnections(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  TcpStream server(listening_);
  // Both ends need the same flag, or the value would arrive with its bytes reversed.
  client.flag = server.flag = 1;
  client.writeInt(0x66696C00);
  client.flush();
  EXPECT_EQ(server.readInt(), 0x66696C00);
  TcpStream nowhere("127.0.0.1", 1);
  EXPECT_TRUE(nowhere.failed());
}

TEST_F(TcpStreamTest, ASecondListenerOnTheSamePortFails) {
  WSocket second;
  EXPECT_FALSE(second.create("", port_));
  // A socket whose create() failed can still be asked, and reports no connections.
  EXPECT_FALSE(second.checkForConnections());
}

}  // namespace
