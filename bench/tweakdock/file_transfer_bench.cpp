// The file service as a game meets it: the host program (`kithost run tweakdock`) serving a
// client that uploads with command 101 and downloads with command 100, in 32,000-byte commands
// (as tweaklink's file client sends them) and in one command. Each timed run is paired, in the
// same iteration, with the plain program doing the same: a receiver that writes what it gets
// in 1 MiB pieces, or a sender that reads and sends 1 MiB pieces. Both on the disk (a folder
// under the build tree) and in memory (/dev/shm); `ratio` is the plain time over the service's.
// KIT_BENCH_QUICK=1 moves 8 MiB once instead of 256 MiB three times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/quick.h"
#include "bench/tweakdock/net_load.h"

namespace {

namespace fs = std::filesystem;
using netload::Clock;
using netload::secondsSince;

const uint32_t kBytes = benchSize(256u << 20, 8u << 20);
const int kRuns = benchSize(3, 1);
constexpr size_t kPiece = 1 << 20;
constexpr uint32_t kChunk = 32000;
constexpr uint32_t kChunksAhead = 32;  // what tweaklink's file client asks for before it reads
constexpr uint32_t kFileTag = 0x66696C00;

enum Place { kDisk, kMemory };
enum CommandSize { kOneCommand = 0, kChunkCommands = kChunk };

fs::path folderOf(int place) {
  fs::path folder = place == kMemory ? fs::path("/dev/shm") : fs::path(KIT_BENCH_DIR);
  return folder / ("file_transfer_" + std::to_string(getpid()));
}

fs::path pathIn(int place, const char* name) {
  fs::create_directories(folderOf(place));
  return folderOf(place) / name;
}

// Before each timed write: the last run's file goes, and its dirty pages are written out
// first, so no run pays for the one before it.
void startClean(const fs::path& target) {
  fs::remove(target);
  int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::syncfs(folder);
    ::close(folder);
  }
}

// One source file per place, made once; every folder goes when the program ends.
struct Sources {
  fs::path at[2];
  ~Sources() {
    for (int place : {kDisk, kMemory}) fs::remove_all(folderOf(place));
  }
};

fs::path sourceIn(int place) {
  static Sources sources;
  if (sources.at[place].empty()) {
    fs::path path = pathIn(place, "source");
    std::vector<char> block(kPiece);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + i / 4099);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (uint32_t done = 0; done < kBytes; done += kPiece) (void)!::write(fd, block.data(), kPiece);
    ::close(fd);
    sources.at[place] = path;
  }
  return sources.at[place];
}

// ---- sockets, blocking, as a plain program uses them

int connectTo(int port) {
  int fd = netload::connectNonBlocking(port);
  pollfd p{fd, POLLOUT, 0};
  if (fd < 0 || ::poll(&p, 1, 10000) != 1) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool sendAll(int fd, const void* from, size_t count) {
  auto* p = static_cast<const uint8_t*>(from);
  while (count > 0) {
    ssize_t n = ::send(fd, p, count, MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, void* into, size_t count) {
  auto* p = static_cast<uint8_t*>(into);
  while (count > 0) {
    ssize_t n = ::recv(fd, p, count, 0);
    if (n <= 0) return false;
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool receiveInt(int fd, uint32_t* value) {
  uint32_t wire = 0;
  if (!receiveAll(fd, &wire, 4)) return false;
  *value = ntohl(wire);
  return true;
}

bool receiveIntIs(int fd, uint32_t expected) {
  uint32_t value = 0;
  return receiveInt(fd, &value) && value == expected;
}

bool drain(int fd, uint64_t count, std::vector<uint8_t>& block) {
  for (uint64_t left = count; left > 0;) {
    size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
    if (!receiveAll(fd, block.data(), n)) return false;
    left -= n;
  }
  return true;
}

// A listening socket on a port the system picks; one connection is taken.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  int accept() { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// ---- the plain programs

// Receives `kBytes` and writes them to `target` in 1 MiB pieces; returns the seconds from the
// connect to the last write.
double plainUpload(const fs::path& target) {
  Listener listener;
  bool ok = false;
  std::thread receiver([&] {
    int from = listener.accept();
    int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<uint8_t> block(kPiece);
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
    ::close(from);
    ok = written == kBytes;
  });
  auto start = Clock::now();
  int fd = connectTo(listener.port());
  std::vector<uint8_t> block(kPiece, 0x5A);
  for (uint32_t done = 0; done < kBytes; done += kPiece) sendAll(fd, block.data(), kPiece);
  receiver.join();
  double seconds = secondsSince(start);
  ::close(fd);
  return ok ? seconds : -1;
}

// Reads `source` in 1 MiB pieces and sends each; returns the seconds from the connect to the
// last byte received.
double plainDownload(const fs::path& source) {
  Listener listener;
  std::thread sender([&] {
    int to = listener.accept();
    int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> block(kPiece);
    for (ssize_t n; (n = ::read(from, block.data(), block.size())) > 0;)
      if (!sendAll(to, block.data(), static_cast<size_t>(n))) break;
    ::close(from);
    ::close(to);
  });
  auto start = Clock::now();
  int fd = connectTo(listener.port());
  std::vector<uint8_t> block(kPiece);
  bool ok = drain(fd, kBytes, block);
  double seconds = secondsSince(start);
  sender.join();
  ::close(fd);
  return ok ? seconds : -1;
}

// ---- the file service, in the host program

int hostPort() {
  static int port = freePort();
  static netload::Host host(port);  // ended when the program ends
  return port;
}

// Connects and opens `name` in `mode`; -1 when the service refused.
int openRemote(const fs::path& name, uint32_t mode, uint32_t* length) {
  int fd = connectTo(hostPort());
  std::vector<uint8_t> request;
  netload::putInt(request, kFileTag);
  netload::putInt(request, static_cast<uint32_t>(name.string().size()));
  netload::putBytes(request, name.c_str(), name.string().size());
  netload::putInt(request, mode);
  if (fd < 0 || !sendAll(fd, request.data(), request.size()) || !receiveIntIs(fd, 0) || !receiveInt(fd, length)) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool closeRemote(int fd) {
  std::vector<uint8_t> close;
  netload::putInt(close, 103);
  bool ok = sendAll(fd, close.data(), close.size()) && receiveIntIs(fd, 1);
  ::close(fd);
  return ok;
}

// Each command its header and its bytes in one send, as tweaklink's file client writes.
bool sendUpload(int fd, uint32_t commandSize) {
  const uint32_t each = commandSize == kOneCommand ? kBytes : commandSize;
  std::vector<uint8_t> block(8 + std::min<size_t>(each, kPiece), 0x5A);
  for (uint32_t done = 0; done < kBytes; done += each) {
    const uint32_t count = std::min(each, kBytes - done);
    const uint32_t header[2] = {htonl(101), htonl(count)};
    std::memcpy(block.data(), header, 8);
    if (count + 8 <= block.size()) {
      if (!sendAll(fd, block.data(), count + 8)) return false;
      continue;
    }
    if (!sendAll(fd, block.data(), 8)) return false;
    for (uint32_t sent = 0; sent < count; sent += kPiece)
      if (!sendAll(fd, block.data() + 8, std::min<size_t>(kPiece, count - sent))) return false;
  }
  return true;
}

double serviceUpload(const fs::path& target, uint32_t commandSize) {
  auto start = Clock::now();
  uint32_t length = 0;
  int fd = openRemote(target, 2, &length);
  bool ok = fd >= 0 && sendUpload(fd, commandSize) && closeRemote(fd);
  double seconds = secondsSince(start);
  struct stat info {};
  ok = ok && ::stat(target.c_str(), &info) == 0 && info.st_size == kBytes;
  return ok ? seconds : -1;
}

// In one command, or in batches of 32 commands whose bytes are read before the next batch is
// asked for, as tweaklink's file client reads.
bool receiveDownload(int fd, uint32_t commandSize) {
  std::vector<uint8_t> block(kPiece);
  if (commandSize == kOneCommand) {
    const uint32_t command[2] = {htonl(100), htonl(kBytes)};
    return sendAll(fd, command, sizeof command) && drain(fd, kBytes, block);
  }
  for (uint32_t done = 0; done < kBytes;) {
    std::vector<uint8_t> commands;
    uint32_t batch = 0;
    for (uint32_t i = 0; i < kChunksAhead && done + batch < kBytes; ++i) {
      const uint32_t count = std::min(commandSize, kBytes - done - batch);
      netload::putInt(commands, 100);
      netload::putInt(commands, count);
      batch += count;
    }
    if (!sendAll(fd, commands.data(), commands.size()) || !drain(fd, batch, block)) return false;
    done += batch;
  }
  return true;
}

double serviceDownload(const fs::path& source, uint32_t commandSize) {
  auto start = Clock::now();
  uint32_t length = 0;
  int fd = openRemote(source, 1, &length);
  bool ok = fd >= 0 && length == kBytes && receiveDownload(fd, commandSize) && closeRemote(fd);
  return ok ? secondsSince(start) : -1;
}

// ---- the pairs

struct Pair {
  double plain = 0;
  double service = 0;
};

void report(benchmark::State& state, const Pair& total) {
  const double bytes = double(kBytes) * double(state.iterations());
  state.counters["plain_MBps"] = bytes / total.plain / 1e6;
  state.counters["service_MBps"] = bytes / total.service / 1e6;
  state.counters["ratio"] = total.plain / total.service;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Upload(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0));
  const auto commandSize = static_cast<uint32_t>(state.range(1));
  const fs::path plainTarget = pathIn(place, "plain_upload");
  const fs::path target = pathIn(place, "upload");
  hostPort();
  Pair total;
  for (auto _ : state) {
    startClean(plainTarget);
    startClean(target);
    const double plain = plainUpload(plainTarget);
    startClean(plainTarget);
    const double service = serviceUpload(target, commandSize);
    if (plain < 0 || service < 0) {
      state.SkipWithError("transfer broke");
      break;
    }
    total.plain += plain;
    total.service += service;
    state.SetIterationTime(service);
  }
  fs::remove(plainTarget);
  fs::remove(target);
  if (total.service > 0) report(state, total);
}

void BM_Download(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0));
  const auto commandSize = static_cast<uint32_t>(state.range(1));
  const fs::path source = sourceIn(place);
  hostPort();
  Pair total;
  for (auto _ : state) {
    const double plain = plainDownload(source);
    const double service = serviceDownload(source, commandSize);
    if (plain < 0 || service < 0) {
      state.SkipWithError("transfer broke");
      break;
    }
    total.plain += plain;
    total.service += service;
    state.SetIterationTime(service);
  }
  if (total.service > 0) report(state, total);
}

void transfers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"memory", "command"});
  for (int place : {kDisk, kMemory})
    for (int commandSize : {kChunkCommands, kOneCommand}) b->Args({place, commandSize});
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);
}

BENCHMARK(BM_Upload)->Apply(transfers);
BENCHMARK(BM_Download)->Apply(transfers);

}  // namespace

BENCHMARK_MAIN();
