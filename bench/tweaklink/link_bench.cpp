// The library's side of a flood of edits: AGE_VALUE messages applied to the game's variables
// by poll(), with the link's thread and without it, against a plain read of the same bytes
// from the same kind of connection in the same run; and poll() with nothing pending in both
// modes, against one receive call that finds nothing.
// TWEAKLINK_BENCH_SMOKE=1 makes every round small, for a quick run in the test build.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tweaklink/tweaklink.h"

namespace {

constexpr int kElements = 64;
constexpr std::int32_t kValue = 203;
constexpr std::int32_t kTypeInt = 2;
constexpr std::int32_t kGenAge = 202;

std::size_t messagesPerRound() {  // 16 bytes each
  static const std::size_t count = std::getenv("TWEAKLINK_BENCH_SMOKE") ? 4096 : std::size_t(1) << 18;
  return count;
}

void put(std::vector<std::uint8_t>& out, std::int32_t value) {
  std::uint32_t big = htonl(static_cast<std::uint32_t>(value));
  auto* p = reinterpret_cast<std::uint8_t*>(&big);
  out.insert(out.end(), p, p + 4);
}

bool sendAll(int fd, const void* data, std::size_t size) {
  auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, void* into, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(into);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int32_t receiveInt(int fd) {
  std::uint32_t big = 0;
  receiveAll(fd, &big, 4);
  return static_cast<std::int32_t>(ntohl(big));
}

// A listening socket on a loopback port of the system's choice.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t length = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int fd() const { return fd_; }
  int accept() const {
    int fd = ::accept(fd_, nullptr, nullptr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }

 private:
  int fd_;
  int port_ = 0;
};

// Sends one block of value messages per round, on its own thread, the last message naming the
// round, so the receiver knows when it has everything.
class Flood {
 public:
  explicit Flood(int fd) : fd_(fd), thread_([this] { run(); }) {
    for (std::size_t i = 0; i + 1 < messagesPerRound(); ++i) {
      put(block_, kValue);
      put(block_, kTypeInt);
      put(block_, 1 + static_cast<std::int32_t>(i % kElements));
      put(block_, static_cast<std::int32_t>(i % 10));
    }
    put(block_, kValue);
    put(block_, kTypeInt);
    put(block_, kElements + 1);  // the round's marker
    last_ = block_.size();
    put(block_, 0);
  }
  ~Flood() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void start(std::int32_t round) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      round_ = round;
    }
    wake_.notify_all();
  }
  std::size_t bytes() const { return block_.size(); }

 private:
  void run() {
    std::int32_t sent = 0;
    for (;;) {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [&] { return stop_ || round_ != sent; });
      if (stop_) return;
      sent = round_;
      guard.unlock();
      std::uint32_t big = htonl(static_cast<std::uint32_t>(sent));
      std::memcpy(block_.data() + last_, &big, 4);
      if (!sendAll(fd_, block_.data(), block_.size())) return;
    }
  }

  int fd_;
  std::vector<std::uint8_t> block_;
  std::size_t last_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  std::int32_t round_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// A game's link with one object of kElements integer editors and a marker, connected to a
// server of this program's own that answers the handshake and asks for the view.
// Without its thread the link moves only in poll(), so the server's side polls while it waits.
struct Game {
  Game(bool direct, bool threaded) {
    tweaklink::Options options;
    options.server.port = listener.port();
    options.direct = direct;
    options.thread = threaded;
    link = std::make_unique<tweaklink::Link>(options);
    link->object("Obj", [this](tweaklink::View& v) {
      v.section("S", [this](tweaklink::Section& s) {
        s.group("G", [this](tweaklink::Group& g) {
          for (int i = 0; i < kElements; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "v%d", i);
            g.intEditor(name, &values[i], 0, 9);
          }
          g.intEditor("round", &round, 0, 0);
        });
      });
      ++views;
    });
    if (!direct) {
      int app = acceptPolling();
      receiveInt(app);  // 'app'
      std::int32_t length = receiveInt(app);
      std::vector<char> name(static_cast<std::size_t>(length));
      receiveAll(app, name.data(), name.size());
      std::vector<std::uint8_t> reply;
      put(reply, 0);
      put(reply, 1);
      put(reply, 0x61676500);  // the click in the client list
      sendAll(app, reply.data(), reply.size());
      appFd = app;
    }
    editor = acceptPolling();
    receiveInt(editor);  // 'age'
    std::vector<std::uint8_t> hello;
    put(hello, 0);
    put(hello, kGenAge);
    put(hello, 1);
    sendAll(editor, hello.data(), hello.size());
    pollUntil([&] { return views == 1; });
    // The object list and the view are read and dropped, so they block nothing.
    drain = std::thread([fd = editor] {
      char sink[4096];
      while (::recv(fd, sink, sizeof sink, 0) > 0) {
      }
    });
  }
  ~Game() {
    ::shutdown(editor, SHUT_RDWR);
    drain.join();
    link.reset();
    ::close(editor);
    if (appFd >= 0) ::close(appFd);
  }
  // The connection, once the link made it and sent its first bytes.
  int acceptPolling() {
    pollUntil([&] { return readable(listener.fd()); });
    int fd = listener.accept();
    pollUntil([&] { return readable(fd); });
    return fd;
  }
  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  template <class Done>
  void pollUntil(Done done) {
    while (!done()) {
      link->poll();
      std::this_thread::yield();
    }
  }

  Listener listener;
  std::unique_ptr<tweaklink::Link> link;
  std::int32_t values[kElements] = {};
  std::int32_t round = -1;
  int views = 0;
  int editor = -1;
  int appFd = -1;
  std::thread drain;
};

void BM_ValuesAppliedByPoll(benchmark::State& state) {
  Game game(true, state.range(0) != 0);
  Flood flood(game.editor);
  std::int32_t round = 0;
  for (auto _ : state) {
    flood.start(++round);
    while (game.round != round) game.link->poll();
  }
  if (game.link->errorCount() != 0) state.SkipWithError("the link dropped values");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messagesPerRound()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * flood.bytes()));
}

// The same bytes from the same sender, only read.
void BM_PlainReadOfTheSameBytes(benchmark::State& state) {
  Listener listener;
  int reader = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
  ::connect(reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int writer = listener.accept();
  std::vector<std::uint8_t> buffer(std::size_t(256) << 10);
  {
    Flood flood(writer);
    std::int32_t round = 0;
    for (auto _ : state) {
      flood.start(++round);
      std::size_t left = flood.bytes();
      while (left > 0) {
        ssize_t n = ::recv(reader, buffer.data(), std::min(left, buffer.size()), 0);
        if (n <= 0) break;
        left -= static_cast<std::size_t>(n);
      }
      benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * messagesPerRound()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * flood.bytes()));
    ::shutdown(writer, SHUT_RDWR);
  }
  ::close(writer);
  ::close(reader);
}

void BM_PollWithNothingPending(benchmark::State& state) {
  Game game(state.range(0) != 0, state.range(1) != 0);
  if (!game.link->editorOpen()) state.SkipWithError("no editor connection");
  for (auto _ : state) game.link->poll();
}

// What one look at a socket costs: a receive that finds nothing.
void BM_ReceiveWithNothingPending(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char byte;
  for (auto _ : state) benchmark::DoNotOptimize(::recv(fds[0], &byte, 1, 0));
  ::close(fds[0]);
  ::close(fds[1]);
}

BENCHMARK(BM_ValuesAppliedByPoll)->ArgName("thread")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollWithNothingPending)->ArgNames({"direct", "thread"})->ArgsProduct({{1, 0}, {1, 0}});
BENCHMARK(BM_ReceiveWithNothingPending);

}  // namespace

BENCHMARK_MAIN();
