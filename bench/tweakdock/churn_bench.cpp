// Clients that come and go, against the host program's tweak server and, side by side in the
// same run, a minimal epoll server (accept, read, answer the tag): five bursts of clients that
// leave without a word, games that send a node list and leave, and the idle cost and the next
// burst after thousands have left. KIT_BENCH_QUICK=1 makes every count small.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <thread>
#include <unordered_map>

#include "bench/quick.h"
#include "bench/tweakdock/net_load.h"

namespace {

using namespace netload;

const int kBurstClients = benchSize(5000, 200);
const int kBursts = 5;
const int kGames = benchSize(20000, 300);
const int kLeavers = benchSize(40000, 600);
const int kProbeBurst = benchSize(1000, 100);
const int kIdleSeconds = benchSize(10, 1);

constexpr uint32_t kTagApp = 0x61707000;
constexpr uint32_t kAgeNodeList = 100;
constexpr uint32_t kAgeNode = 1;
constexpr uint32_t kAgeEnd = 0;

// The least a server does: every readable connection is read; a new one's first four bytes
// are answered (0, and 1 after 'app'); an ended one is closed.
class MinimalEpollServer {
 public:
  MinimalEpollServer() {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listening_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listening_, SOMAXCONN);
    socklen_t length = sizeof addr;
    getsockname(listening_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    poller_ = epoll_create1(EPOLL_CLOEXEC);
    pipe2(wake_, O_CLOEXEC);
    watch(listening_);
    watch(wake_[0]);
    thread_ = std::thread([this] { run(); });
  }
  ~MinimalEpollServer() {
    stop_ = true;
    ::write(wake_[1], "x", 1);
    thread_.join();
    for (auto& [fd, seen] : seen_) ::close(fd);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(poller_);
    ::close(listening_);
  }
  int port() const { return port_; }
  double cpuSeconds() const { return ::cpuSeconds(tid_); }

 private:
  void watch(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &ev);
  }
  void run() {
    tid_ = static_cast<pid_t>(gettid());
    epoll_event events[256];
    while (!stop_) {
      const int n = epoll_wait(poller_, events, 256, -1);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listening_) acceptAll();
        else if (fd != wake_[0]) serve(fd);
      }
    }
  }
  void acceptAll() {
    for (int c; (c = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      seen_[c] = 0;
      watch(c);
    }
  }
  void serve(int fd) {
    uint8_t chunk[16384];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      ::close(fd);
      seen_.erase(fd);
      return;
    }
    if (n < 0) return;
    auto& seen = seen_[fd];
    if (seen < 4 && seen + n >= 4) {
      std::vector<uint8_t> reply;
      putInt(reply, 0);
      if (n >= 4 && chunk[0] == 'a' && chunk[1] == 'p' && chunk[2] == 'p') putInt(reply, 1);
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    seen += n;
  }
  int listening_ = -1;
  int poller_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> tid_{0};
  std::unordered_map<int, ssize_t> seen_;
  std::thread thread_;
};

struct Target {
  int port;
  std::function<double()> cpu;
  std::function<long()> residentKiB;  // 0 for the minimal server
};

// One server of each kind for each benchmark, so one benchmark's leftovers never weigh on the
// next; it goes when the benchmark is done.
struct Servers {
  std::unique_ptr<MinimalEpollServer> minimal;
  std::unique_ptr<Host> host;
  Target start(bool isMinimal) {
    if (isMinimal) {
      minimal = std::make_unique<MinimalEpollServer>();
      MinimalEpollServer* m = minimal.get();
      return {m->port(), [m] { return m->cpuSeconds(); }, [] { return 0L; }};
    }
    const int port = freePort();
    host = std::make_unique<Host>(port);
    Host* h = host.get();
    return {port, [h] { return cpuSeconds(h->pid()); }, [h] { return residentKiB(h->pid()); }};
  }
};

// Closes without a word: no 0xFFFF, the connection just ends.
void leaveWithoutAWord(std::vector<int>& clients) {
  for (int fd : clients) ::close(fd);
  clients.clear();
}

// The server's share of one core over the idle window.
double idleShare(const Target& t) {
  const double before = t.cpu();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  return (t.cpu() - before) / secondsSince(start);
}

// Five bursts on one server, each of clients that are answered and then leave without a
// word: every burst should take as long as the first.
void BM_FiveBurstsOfLeavers(benchmark::State& state, bool minimal) {
  raiseDescriptorLimit();
  Servers servers;
  const Target t = servers.start(minimal);
  int round = 0;
  for (auto _ : state) {
    std::vector<int> clients;
    const double seconds = burst(t.port, kBurstClients, clients);
    leaveWithoutAWord(clients);
    if (seconds < 0) {
      state.SkipWithError("not every client was answered within 60 s");
      return;
    }
    state.SetIterationTime(seconds);
    state.counters["burst" + std::to_string(++round) + "_ms"] = seconds * 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server lets them go
  }
  state.counters["resident_MB"] = static_cast<double>(t.residentKiB()) / 1024;
  state.counters["clients"] = kBurstClients;
}

// A game's visit: the 'age' tag and a node list of one entry, its 0 read, then it leaves.
bool gameVisit(int port) {
  WireClient game(port);
  if (!game.connected()) return false;
  game.putInt(0x61676500).putInt(kAgeNodeList).putString("objects");
  game.putInt(kAgeNode).putInt(1).putString("player").putInt(0).putInt(kAgeEnd).putInt(kAgeEnd);
  if (!game.send()) return false;
  return game.readInt(10000) == 0u;
}

// Games that connect, send a node list and leave, one after another: the server's CPU per
// visit in the first and the last tenth should match, and it should be idle afterwards.
void BM_GamesComingAndGoing(benchmark::State& state, bool minimal) {
  Servers servers;
  const Target t = servers.start(minimal);
  const int tenth = std::max(1, kGames / 10);
  double atStart = 0, afterFirst = 0, beforeLast = 0, atEnd = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kGames; ++i) {
      if (i == 0) atStart = t.cpu();
      if (i == tenth) afterFirst = t.cpu();
      if (i == kGames - tenth) beforeLast = t.cpu();
      if (!gameVisit(t.port)) {
        state.SkipWithError("a game was not answered");
        return;
      }
    }
    atEnd = t.cpu();
    state.SetIterationTime(secondsSince(start));
  }
  const double firstTenth = afterFirst - atStart, lastTenth = atEnd - beforeLast;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  state.counters["first_tenth_us_per_game"] = firstTenth / tenth * 1e6;
  state.counters["last_tenth_us_per_game"] = lastTenth / tenth * 1e6;
  state.counters["idle_after_percent"] = idleShare(t) * 100;
  state.counters["games"] = kGames;
}

// Thousands of clients answered and gone without a word, a thousand at a time; then the idle
// server's share of a core, and a burst as fast as on a fresh server.
void BM_AfterManyLeavers(benchmark::State& state, bool minimal) {
  raiseDescriptorLimit();
  Servers servers;
  const Target t = servers.start(minimal);
  for (auto _ : state) {
    std::vector<int> clients;
    const double fresh = burst(t.port, kProbeBurst, clients);
    leaveWithoutAWord(clients);
    for (int left = 0; left < kLeavers; left += 1000) {
      if (burst(t.port, std::min(1000, kLeavers - left), clients) < 0) {
        state.SkipWithError("leavers were not answered");
        return;
      }
      leaveWithoutAWord(clients);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["idle_after_percent"] = idleShare(t) * 100;
    const double after = burst(t.port, kProbeBurst, clients);
    leaveWithoutAWord(clients);
    if (fresh < 0 || after < 0) {
      state.SkipWithError("a probe burst was not answered");
      return;
    }
    state.SetIterationTime(after);
    state.counters["fresh_burst_ms"] = fresh * 1000;
    state.counters["burst_after_ms"] = after * 1000;
  }
  state.counters["resident_MB"] = static_cast<double>(t.residentKiB()) / 1024;
  state.counters["leavers"] = kLeavers;
}

BENCHMARK_CAPTURE(BM_FiveBurstsOfLeavers, minimal_epoll, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBursts);
BENCHMARK_CAPTURE(BM_FiveBurstsOfLeavers, tweakdock, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBursts);
BENCHMARK_CAPTURE(BM_GamesComingAndGoing, minimal_epoll, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_GamesComingAndGoing, tweakdock, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_AfterManyLeavers, minimal_epoll, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_AfterManyLeavers, tweakdock, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
