// A thousand clients connecting at once, answered by the host program's tweak server and,
// side by side in the same run, by a minimal poll() server with the same 'app' handshake;
// then the server's CPU with the thousand connected and quiet. KIT_BENCH_QUICK=1 bursts a
// hundred once and watches the idle server for a second.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "bench/quick.h"
#include "bench/tweakdock/net_load.h"

namespace {

using namespace netload;

const int kClients = benchSize(1000, 100);
const int kBursts = benchSize(5, 1);

// The least a server can do for the handshake: take every waiting connection, answer the
// tag with 0 and 1, read the name, keep the connection.
class MinimalServer {
 public:
  MinimalServer() {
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
    pipe2(wake_, O_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~MinimalServer() {
    stop_ = true;
    ::write(wake_[1], "x", 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    for (auto& [fd, c] : clients_) ::close(fd);
    ::close(listening_);
  }
  int port() const { return port_; }
  // The CPU time of the server's thread.
  double cpuSeconds() const { return ::cpuSeconds(tid_); }

 private:
  struct Client {
    std::vector<uint8_t> in;
    bool answered = false;
  };
  void run() {
    tid_ = static_cast<pid_t>(gettid());
    std::vector<pollfd> fds;
    while (!stop_) {
      fds.clear();
      fds.push_back({wake_[0], POLLIN, 0});
      fds.push_back({listening_, POLLIN, 0});
      for (auto& [fd, c] : clients_) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
      for (const pollfd& p : fds) {
        if (!p.revents || p.fd == wake_[0]) continue;
        if (p.fd == listening_) {
          for (int c; (c = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients_[c];
          }
          continue;
        }
        serve(p.fd);
      }
    }
  }
  void serve(int fd) {
    Client& c = clients_[fd];
    uint8_t chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      ::close(fd);
      clients_.erase(fd);
      return;
    }
    c.in.insert(c.in.end(), chunk, chunk + n);
    if (!c.answered && c.in.size() >= 4) {
      std::vector<uint8_t> reply;
      putInt(reply, 0);
      putInt(reply, 1);
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      c.answered = true;
    }
    if (c.in.size() > 1024) c.in.clear();  // the name and anything after: read and kept no longer
  }
  int listening_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> tid_{0};
  std::map<int, Client> clients_;
  std::thread thread_;
};

// Servers live for the whole run: started once, each burst ends its clients again.
struct Target {
  int port;
  std::function<double()> cpu;  // seconds of CPU the server has used
};

Target target(bool minimal) {
  if (minimal) {
    static auto* server = new MinimalServer;
    return {server->port(), [] { return server->cpuSeconds(); }};
  }
  static int port = freePort();
  static auto* host = new Host(port);
  static int once = (std::atexit([] { delete host; }), 0);
  (void)once;
  return {port, [] { return cpuSeconds(host->pid()); }};
}

void BM_Burst(benchmark::State& state, bool minimal) {
  raiseDescriptorLimit();
  const Target t = target(minimal);
  for (auto _ : state) {
    std::vector<int> clients;
    const double seconds = burst(t.port, kClients, clients);
    endClients(clients);
    if (seconds < 0) {
      state.SkipWithError("not every client was answered within 60 s");
      return;
    }
    state.SetIterationTime(seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the server lets the clients go
  }
  state.counters["clients"] = kClients;
}

// The server's share of one core while a thousand clients are connected and quiet.
void BM_IdleWithClients(benchmark::State& state, bool minimal) {
  raiseDescriptorLimit();
  const Target t = target(minimal);
  std::vector<int> clients;
  if (burst(t.port, kClients, clients) < 0) {
    state.SkipWithError("not every client was answered");
    endClients(clients);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double share = 0;
  for (auto _ : state) {
    const double before = t.cpu();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(benchSize(10, 1)));
    const double seconds = secondsSince(start);
    share = (t.cpu() - before) / seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["core_percent"] = share * 100;
  endClients(clients);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

BENCHMARK_CAPTURE(BM_Burst, minimal_poll, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kBursts);
BENCHMARK_CAPTURE(BM_Burst, tweakdock, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kBursts);
BENCHMARK_CAPTURE(BM_IdleWithClients, minimal_poll, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_IdleWithClients, tweakdock, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
