// The link without a thread of its own: poll() connects (through the game's lookup for a host
// name), does the handshake, answers and applies edits, and the process gains no thread. The
// peer is a plain socket on the test's thread; the environment names the server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tweaklink/tweaklink.h"

namespace {

using namespace std::chrono_literals;
using tweaklink::Endpoint;
using tweaklink::Link;
using tweaklink::Options;

// Linux keeps one directory entry in /proc/self/task for each live thread of the process, so
// counting the entries counts the threads.
long threadCount() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A listening socket on a port the system chose, and the one connection it accepts.
class Peer {
 public:
  // The address leaves the port at zero, which makes the system pick a free one; getsockname then
  // tells which. If a step fails, port stays 0, and the test checks for that before it goes on.
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
  }
  ~Peer() {
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }

  // Takes what has come, without waiting.
  void pump() {
    // The flag is given again because on Linux an accepted socket does not inherit non-blocking
    // mode from its listener; without it the recv loop below would block the only thread there is.
    if (connection_ < 0) connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
    if (connection_ < 0) return;
    std::uint8_t bytes[4096];
    ssize_t n;
    while ((n = ::recv(connection_, bytes, sizeof bytes, 0)) > 0) got.insert(got.end(), bytes, bytes + n);
  }
  // Writes each word with its highest byte first, so 202 goes out as 00 00 00 CA. A connection
  // must have been accepted before.
  void send(const std::vector<std::int32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t w : words)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
    // MSG_NOSIGNAL turns a write to a closed connection into an error the assertion reports, where
    // SIGPIPE would end the process.
    ASSERT_EQ(::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // `at` is a byte offset, not a word index, and at + 3 must lie inside `got`. The bytes are
  // widened to unsigned first, so that a high byte shifted by 24 does not overflow an int.
  std::int32_t word(std::size_t at) const {
    return static_cast<std::int32_t>(std::uint32_t(got[at]) << 24 | std::uint32_t(got[at + 1]) << 16 |
                                     std::uint32_t(got[at + 2]) << 8 | got[at + 3]);
  }
  bool connected() const { return connection_ >= 0; }

  int port = 0;
  // Grows until the test clears it; offsets count from the last clear.
  std::vector<std::uint8_t> got;

 private:
  int listener_ = -1;
  int connection_ = -1;
};

// Drives both ends from the calling thread in turn, as neither moves by itself. The thread count
// is checked on every pass, so a thread that lives only for the connecting or the lookup can be
// noticed too.
template <class Done>
bool polledUntil(Link& link, Peer& peer, long threads, Done done) {
  auto until = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < until) {
    link.poll();
    peer.pump();
    EXPECT_EQ(threadCount(), threads) << "a thread appeared";
    if (done()) return true;
  }
  return false;
}

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetTestEnv("TWEAKLINK_SERVER");
    unsetTestEnv("KIT_TWEAK_PORT");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(EnvTest, WithoutAThreadPollConnectsLooksUpAndAppliesEdits) {
  Peer peer;
  ASSERT_GT(peer.port, 0);
  // Counted before the link is made, so that a thread started by its constructor would show.
  long threads = threadCount();
  std::string asked;
  Options options;
  // The .invalid domain is reserved and never resolves, so the connection can only come about
  // through the lookup function below.
  options.server.host = "tweak-workstation.invalid";
  options.server.port = peer.port;
  options.direct = true;
  options.thread = false;
  options.lookup = [&](const std::string& host) {
    asked = host;
    return std::string("127.0.0.1");
  };
  Link link(options);
  int speed = 3;
  link.object("Obj", [&](tweaklink::View& v) {
    v.section("Main", [&](tweaklink::Section& s) {
      s.group("All", [&](tweaklink::Group& g) { g.intEditor("Speed", &speed, 0, 10); });
    });
  });
  EXPECT_EQ(threadCount(), threads);
  ASSERT_TRUE(polledUntil(link, peer, threads, [&] { return peer.got.size() >= 4; })) << "the handshake came";
  EXPECT_EQ(asked, "tweak-workstation.invalid");
  EXPECT_EQ(peer.word(0), 0x61676500);
  // Drops the handshake, so that the offsets below start at the object list.
  peer.got.clear();
  peer.send({0});
  // The object list, named after the program.
  ASSERT_TRUE(polledUntil(link, peer, threads, [&] { return peer.got.size() >= 8 + 21; }));
  EXPECT_EQ(link.status(), tweaklink::Status::connected);
  EXPECT_EQ(peer.word(0), 100);
  // The name's length is the word at byte 4 and its text starts at byte 8; the 21 waited for above
  // is the length of this name.
  EXPECT_EQ(std::string(peer.got.begin() + 8, peer.got.begin() + 8 + peer.word(4)), "tweaklink_thread_test");
  peer.send({202, 1});  // the view of object 1; its element is 1
  // The edit is sent only once the link reports the view open.
  ASSERT_TRUE(polledUntil(link, peer, threads, [&] { return link.editorOpen(); }));
  peer.send({203, 2, 1, 7});
  // poll() writes speed on this same thread, so it can be read here without a lock.
  ASSERT_TRUE(polledUntil(link, peer, threads, [&] { return speed == 7; }));
  EXPECT_TRUE(link.takeErrors().empty());
}

TEST_F(EnvTest, TheEnvironmentNamesTheServer) {
  struct Row {
    const char* server;
    const char* port;
    Endpoint expected;
  };
  const std::vector<Row> rows = {
      {nullptr, nullptr, {"127.0.0.2", 2000}},  // the options' own
      {"ws7:1500", nullptr, {"ws7", 1500}},     //
      {"ws7", nullptr, {"ws7", 2000}},          // the options' port
      {"[::1]:1600", "1700", {"::1", 1600}},    // TWEAKLINK_SERVER first
      {nullptr, "1700", {"127.0.0.2", 1700}},   //
      {"", "1700", {"127.0.0.2", 1700}},        // empty is unset
      {"ws7:", "0", {"127.0.0.2", 2000}},       // neither is a server: ignored
      {nullptr, "70000", {"127.0.0.2", 2000}},  //
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.server ? row.server : "-") + " " + (row.port ? row.port : "-"));
    // A row without a value must unset the variable, or the one set by an earlier row would still
    // count.
    if (row.server) setTestEnv("TWEAKLINK_SERVER", row.server);
    else unsetTestEnv("TWEAKLINK_SERVER");
    if (row.port) setTestEnv("KIT_TWEAK_PORT", row.port);
    else unsetTestEnv("KIT_TWEAK_PORT");
    Options options;
    options.server = {"127.0.0.2", 2000};
    options.thread = false;
    options.retryMin = options.retryMax = std::chrono::hours(1);  // one attempt at most, to nobody
    options.lookup = [](const std::string&) { return std::string(); };
    Link link(options);
    // poll() is never called here, so the server must be settled by the time the constructor
    // returns.
    EXPECT_EQ(link.server().host, row.expected.host);
    EXPECT_EQ(link.server().port, row.expected.port);
  }
}

}  // namespace
