// A new client's handshake answered by the host program while peers that asked for large
// downloads never read them, against the same probe with no such peers, in one run. The
// probes' worst time is what a server that copies too much in one pass shows first.
// KIT_BENCH_QUICK=1 makes every count small.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/quick.h"
#include "bench/tweakdock/net_load.h"

namespace {

using namespace netload;
namespace fs = std::filesystem;

const int kNonReaders = benchSize(100, 100);
const int kProbes = benchSize(60, 8);
constexpr uint32_t kDownloadBytes = 64u << 20;

fs::path smallFile() {
  const fs::path path = fs::temp_directory_path() / ("tweakdock_stalled_" + std::to_string(getpid()));
  std::ofstream(path) << "0123456789";
  return path;
}

// Asks for a download far larger than the file (the rest comes as zeros) and reads nothing.
std::unique_ptr<WireClient> nonReader(int port, const std::string& file) {
  auto peer = std::make_unique<WireClient>(port);
  peer->putInt(0x66696C00).putString(file).putInt(1).putInt(100).putInt(kDownloadBytes);
  return peer->send() ? std::move(peer) : nullptr;
}

// Seconds from connecting to the server's two answer words; -1 when they did not come.
double probe(int port) {
  const auto start = Clock::now();
  WireClient client(port);
  client.putInt(0x61707000).putString("probe").send();
  uint8_t answer[8];
  const bool answered = client.readExactly(answer, sizeof answer, 10000);
  const double seconds = secondsSince(start);
  client.putInt(0xFFFF).send();
  return answered ? seconds : -1;
}

void BM_Probe(benchmark::State& state, bool withNonReaders) {
  raiseDescriptorLimit();
  const fs::path file = smallFile();
  const int port = freePort();
  Host host(port);
  std::vector<std::unique_ptr<WireClient>> stuck;
  for (int i = 0; withNonReaders && i < kNonReaders; ++i)
    if (auto peer = nonReader(port, file.string())) stuck.push_back(std::move(peer));
  // Every download has begun: each peer has its answer and some of its bytes waiting.
  const auto start = Clock::now();
  for (auto& peer : stuck)
    while (!peer->hasBytes(64 << 10) && secondsSince(start) < 30)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double worst = 0, total = 0;
  int probes = 0;
  for (auto _ : state) {
    const double seconds = probe(port);
    if (seconds < 0) {
      state.SkipWithError("a probe was not answered");
      break;
    }
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    total += seconds;
    ++probes;
    // Probes spread over the server's passes rather than queue behind each other.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  state.counters["probe_max_ms"] = worst * 1000;
  state.counters["probe_mean_ms"] = probes ? total / probes * 1000 : 0;
  state.counters["non_readers"] = static_cast<double>(stuck.size());
  state.counters["resident_MB"] = static_cast<double>(residentKiB(host.pid())) / 1024;
  stuck.clear();
  fs::remove(file);
}

BENCHMARK_CAPTURE(BM_Probe, no_non_readers, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kProbes);
BENCHMARK_CAPTURE(BM_Probe, with_non_readers, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kProbes);

}  // namespace

BENCHMARK_MAIN();
