// Typed reads from a file stream and a loopback TcpStream, against plain reads of the
// same bytes in the same run. KIT_BENCH_QUICK=1 reads 1 MiB once per benchmark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "bench/quick.h"
#include "hostkit/socket.h"
#include "hostkit/system.h"
#include "tests/support/loopback_pair.h"

namespace {

// Both sizes are whole multiples of the 1 MiB block that dataFile writes, so the file is exactly
// kBytes long. They also divide evenly by each type read here, so kBytes / sizeof(T) reads use up
// every byte: 1 << 20 bytes are 262,144 ints.
const size_t kBytes = benchSize<size_t>(64 << 20, 1 << 20);

const std::string& dataFile() {
  static const std::string path = [] {
    std::string p = "/tmp/kit_stream_bench_" + std::to_string(getpid()) + ".bin";
    std::vector<uint8_t> block(1 << 20);
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats (0, 31, 62, ...
    // and 279 wraps to 23 at i = 9). The block is a multiple of 256 long, so the pattern carries
    // on unbroken from one block to the next.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31);
    FILE* f = std::fopen(p.c_str(), "wb");
    for (size_t done = 0; done < kBytes; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(dataFile().c_str()); });
    return p;
  }();
  return path;
}

// Opening and closing the file are timed here as they are in BM_FileTyped. Only the last byte of
// each piece is added up, which uses the data without adding a pass over the buffer.
void BM_FileRawRead(benchmark::State& state) {
  std::vector<uint8_t> buffer(64 << 10);
  for (auto _ : state) {
    int fd = ::open(dataFile().c_str(), O_RDONLY);
    uint64_t sum = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) sum += buffer[static_cast<size_t>(n) - 1];
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// Integers add up without a sign, so a long sum wraps instead of overflowing.
template <class T>
using SumOf = std::conditional_t<std::is_floating_point_v<T>, T, uint64_t>;

// The reader is a template argument, so each instantiation is tied to one method and no pointer is
// loaded at run time to choose it.
template <class T, T (Stream::*read)()>
void BM_FileTyped(benchmark::State& state) {
  for (auto _ : state) {
    RandomAccessStream* in = gsys.openFile(dataFile().c_str(), false, true);
    SumOf<T> sum{};
    // A negative int converts to a large uint64_t and the sum wraps. Passing the sum to
    // DoNotOptimize afterwards keeps the reads from being dropped as unused.
    for (size_t i = 0; i < kBytes / sizeof(T); ++i) sum += static_cast<SumOf<T>>((in->*read)());
    delete in;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// One loopback connection per iteration; a thread sends kBytes as fast as it can.
struct Loopback {
  // Has to stay the first member: members are initialised in order, and both server and the
  // thread's fd are taken from it. It also outlives the thread, because the destructor body joins
  // before any member is destroyed.
  LoopbackPair pair;
  TcpStream* server = pair.server.get();
  std::thread sender{[fd = pair.client->fd()] {
    std::vector<uint8_t> block(256 << 10, 7);
    for (size_t sent = 0; sent < kBytes;) {
      // send may accept less than it is offered, so the loop counts what was taken. The min stops
      // the total at exactly kBytes, which the receiving loops rely on.
      ssize_t n = ::send(fd, block.data(), std::min(block.size(), kBytes - sent), 0);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }};

  // Destroying a thread that is still joinable would end the program. The join waits for the
  // sender to finish, so a benchmark has to drain kBytes first or the sender can block on a full
  // socket buffer.
  ~Loopback() { sender.join(); }
};

void BM_TcpRawRecv(benchmark::State& state) {
  std::vector<uint8_t> buffer(64 << 10);
  for (auto _ : state) {
    Loopback link;
    int fd = link.server->socket->getHandle();
    size_t got = 0;
    // recv returns whatever has arrived, up to 64 KiB, so the loop counts bytes and not calls. A
    // closed connection or an error ends it early.
    while (got < kBytes) {
      ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

template <class T, T (Stream::*read)()>
void BM_TcpTyped(benchmark::State& state) {
  for (auto _ : state) {
    // Connecting, starting the thread and joining it all fall inside the timed iteration, as in
    // BM_TcpRawRecv, so both carry the same overhead.
    Loopback link;
    SumOf<T> sum{};
    for (size_t i = 0; i < kBytes / sizeof(T); ++i) sum += static_cast<SumOf<T>>((link.server->*read)());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

BENCHMARK(BM_FileRawRead)->Apply(onceWhenQuick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTyped<uint8_t, &Stream::readByte>)
    ->Name("BM_FileReadByte")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTyped<int, &Stream::readInt>)
    ->Name("BM_FileReadInt")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileTyped<float, &Stream::readFloat>)
    ->Name("BM_FileReadFloat")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond);
// The bytes come from another thread and this one spends time waiting for them. CPU time of the
// main thread would leave that wait out, so the TCP benchmarks go by the wall clock.
BENCHMARK(BM_TcpRawRecv)->Apply(onceWhenQuick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TcpTyped<uint8_t, &Stream::readByte>)
    ->Name("BM_TcpReadByte")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TcpTyped<int, &Stream::readInt>)
    ->Name("BM_TcpReadInt")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TcpTyped<float, &Stream::readFloat>)
    ->Name("BM_TcpReadFloat")
    ->Apply(onceWhenQuick)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
