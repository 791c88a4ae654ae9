// The file service's throughput through commands 100 and 101, against plain programs doing
// the same in the same run: a loopback TCP transfer of the same bytes, and for uploads a
// receiver that writes what it gets to a file in 1 MiB writes.
// KIT_BENCH_QUICK=1 moves 4 MiB once instead of 256 MiB three times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/quick.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "hostkit/system.h"
#include "tests/support/loopback_pair.h"
#include "tests/support/wire_client.h"
#include "tweakdock/server/atxservicefile.h"

namespace {

namespace fs = std::filesystem;

const uint32_t kBytes = benchSize(256u << 20, 4u << 20);
const int kRuns = benchSize(3, 1);
constexpr size_t kBlock = 1 << 20;

// The per-chunk console lines cost their formatting, not a terminal.
class NullConsole : public Stream {
 public:
  void writeBytes(const void*, int) override {}
};

// Before each timed write: the last run's file goes, and what it left for the disk is written
// out first, so no run pays for the one before it.
void startClean(const fs::path& target) {
  fs::remove(target);
  int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::syncfs(folder);
    ::close(folder);
  }
}

fs::path tempPath(const char* what) {
  return fs::temp_directory_path() / (std::string("tweakdock_bench_") + what + "_" + std::to_string(getpid()));
}

// Made once and shared by every run of the download; removed when the program ends.
struct SourceFile {
  SourceFile() : path(tempPath("source")) {
    std::vector<char> block(kBlock);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4099);
    std::ofstream out(path, std::ios::binary);
    for (uint32_t at = 0; at < kBytes; at += kBlock) out.write(block.data(), static_cast<std::streamsize>(kBlock));
  }
  ~SourceFile() { fs::remove(path); }
  fs::path path;
};

fs::path sourceFile() {
  static SourceFile file;
  return file.path;
}

AtxServiceFile* newFileService() {
  modMgr.setPluginDir(KIT_PLUGIN_DIR);
  if (!modMgr.load("tweakdock")) return nullptr;
  return static_cast<AtxServiceFile*>(modMgr.Alloc("AtxServiceFile"));
}

void releaseService(AtxServiceFile* service) {
  nodeMgr.Del(service);
  GlobalFree(service);
}

bool drain(WireClient& client, uint64_t count) {
  std::vector<uint8_t> block(kBlock);
  for (uint64_t left = count; left > 0;) {
    size_t n = left < kBlock ? static_cast<size_t>(left) : kBlock;
    if (!client.readExactly(block.data(), n, 20000)) return false;
    left -= n;
  }
  return true;
}

bool pour(WireClient& client, uint64_t count) {
  std::vector<uint8_t> block(kBlock, 0x5A);
  for (uint64_t left = count; left > 0;) {
    size_t n = left < kBlock ? static_cast<size_t>(left) : kBlock;
    if (!client.sendAll(block.data(), n)) return false;
    left -= n;
  }
  return true;
}

void pollUntilFinished(AtxServiceFile* service, TcpStream& server) {
  while (service->state != 0) {
    if (server.getPending() == 0) usleep(100);
    service->poll(0);
    server.flush();
  }
}

// Both directions of the plain transfer: the peer's socket moves the bytes with send/recv.
void BM_PlainLoopbackReceive(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackPair link;
    int fd = link.server->socket->getHandle();
    std::thread sender([&] {
      std::vector<uint8_t> block(kBlock, 0x5A);
      for (uint32_t at = 0; at < kBytes; at += kBlock) ::send(fd, block.data(), kBlock, MSG_NOSIGNAL);
    });
    if (!drain(*link.client, kBytes)) state.SkipWithError("transfer broke");
    sender.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

void BM_PlainLoopbackSend(benchmark::State& state) {
  for (auto _ : state) {
    LoopbackPair link;
    int fd = link.server->socket->getHandle();
    std::thread receiver([&] {
      std::vector<uint8_t> block(kBlock);
      for (uint64_t got = 0; got < kBytes;) {
        ssize_t n = ::recv(fd, block.data(), block.size(), 0);
        if (n <= 0) return;
        got += static_cast<uint64_t>(n);
      }
    });
    if (!pour(*link.client, kBytes)) state.SkipWithError("transfer broke");
    receiver.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// The limit of an upload: the bytes received and written to a file in 1 MiB writes.
void BM_PlainReceiveToFile(benchmark::State& state) {
  fs::path target = tempPath("plain_upload");
  std::vector<uint8_t> block(kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    startClean(target);
    state.ResumeTiming();
    LoopbackPair link;
    int from = link.server->socket->getHandle();
    std::thread sender([&] { pour(*link.client, kBytes); });
    int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    uint64_t written = 0;
    for (size_t filled = 0; written < kBytes;) {
      ssize_t n = ::recv(from, block.data() + filled, block.size() - filled, 0);
      if (n <= 0) break;
      filled += static_cast<size_t>(n);
      if (filled < block.size() && written + filled < kBytes) continue;
      if (::write(to, block.data(), filled) != static_cast<ssize_t>(filled)) break;
      written += filled;
      filled = 0;
    }
    ::close(to);
    sender.join();
    if (written != kBytes) state.SkipWithError("transfer broke");
  }
  fs::remove(target);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Command 100: the client receives the file.
void BM_FileServiceDownload(benchmark::State& state) {
  fs::path source = sourceFile();
  for (auto _ : state) {
    LoopbackPair link;
    AtxServiceFile* service = newFileService();
    link.client->putString(source.string()).putInt(1).putInt(100).putInt(kBytes).putInt(103).send();
    bool ok = false;
    std::thread reader([&] {
      ok = link.client->readInt(20000) == kBytes && drain(*link.client, kBytes) && link.client->readInt(20000) == 1u;
    });
    service->open(link.server.get(), nullptr);
    pollUntilFinished(service, *link.server);
    reader.join();
    releaseService(service);
    if (!ok) state.SkipWithError("transfer broke");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

// Command 101: the client sends the file.
void BM_FileServiceUpload(benchmark::State& state) {
  NullConsole quiet;
  Stream* savedConsole = sysCon;
  sysCon = &quiet;
  fs::path target = tempPath("upload");
  for (auto _ : state) {
    state.PauseTiming();
    startClean(target);
    state.ResumeTiming();
    LoopbackPair link;
    AtxServiceFile* service = newFileService();
    link.client->putString(target.string()).putInt(2).putInt(101).putInt(kBytes).send();
    bool ok = false;
    std::thread writer([&] {
      ok = link.client->readInt(20000) == 0u && pour(*link.client, kBytes);
      link.client->putInt(103).send();
      ok = ok && link.client->readInt(20000) == 1u;
    });
    service->open(link.server.get(), nullptr);
    pollUntilFinished(service, *link.server);
    writer.join();
    releaseService(service);
    if (!ok) state.SkipWithError("transfer broke");
  }
  sysCon = savedConsole;
  fs::remove(target);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

BENCHMARK(BM_PlainLoopbackReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_FileServiceDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_PlainLoopbackSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_PlainReceiveToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);
BENCHMARK(BM_FileServiceUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRuns);

}  // namespace

BENCHMARK_MAIN();
