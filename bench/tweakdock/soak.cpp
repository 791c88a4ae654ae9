// Soak of the tweak server in the host program, for minutes (not part of the test run):
// a thousand client records that come and go and send now and then, peers that send their
// handshake a byte a second, silent connections, uploads checked byte for byte on disk,
// downloads read slowly, and a probe client every 100 ms whose answer time is the measure
// of stalls. Reports stalls, the host's descriptors and its memory.
//
//   tweakdock_soak [--seconds N] [--clients N] [--slow N] [--churn 0|1] [--warmup N] [--log FILE]
// (--slow: how many peers send their handshake a byte a second; 10 unless given. --churn 1
// adds games that connect, send a node list and leave, over and over, and clients that
// leave without a word. The host's descriptors, memory and probe answers are taken after
// --warmup seconds, 120 unless given, and again at the end, and compared. With --churn 1
// ten peers also ask for downloads of 64 MiB and never read them, one replaced every 10 s.)
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>

#include "bench/tweakdock/net_load.h"

namespace {

using namespace netload;
namespace fs = std::filesystem;

std::atomic<bool> running{true};
std::mutex stopLock;
std::condition_variable stopped;

// Waits `pause`, or less when the run ends meanwhile.
void pauseUnlessStopped(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> hold(stopLock);
  stopped.wait_for(hold, pause, [] { return !running; });
}

// A blocking client with a receive timeout.
class Peer {
 public:
  explicit Peer(int port, int timeoutMs = 30000) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Split into seconds and microseconds: 30000 ms gives {30, 0}, 1500 ms would give {1, 500000}.
    // The timeout covers a single recv, not a whole receive().
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves fd_ at -1. ok() then says no, and send and receive return false
    // without touching a socket.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
  }
  ~Peer() { close(); }
  // The destructor closes the descriptor, so a copy would close it a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
      // send may take only part of the bytes, so the loop goes on from where it stopped.
      // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
      // the program.
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return fd_ >= 0;
  }
  // Waits for exactly `count` bytes. False means the peer closed, an error, or the timeout; part
  // of the buffer may be filled by then and the place in the stream is lost, so callers give up
  // the connection.
  bool receive(void* into, size_t count) {
    auto* p = static_cast<uint8_t*>(into);
    while (fd_ >= 0 && count > 0) {
      const ssize_t n = ::recv(fd_, p, count, 0);
      if (n <= 0) return false;
      p += n;
      count -= static_cast<size_t>(n);
    }
    return fd_ >= 0;
  }
  // On failure `value` is left as it was, so callers start it with something the check after it
  // would reject.
  bool receiveInt(uint32_t& value) {
    uint32_t wire;
    if (!receive(&wire, 4)) return false;
    value = ntohl(wire);
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close(), such as the destructor's, do nothing.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::vector<uint8_t> ints(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) putInt(bytes, v);
  return bytes;
}

// Same layout as the handshake, tag, length and characters, with the mode behind it. The uploader
// passes 2 and the slow reader 1.
std::vector<uint8_t> fileRequest(const std::string& path, uint32_t mode) {
  std::vector<uint8_t> bytes = ints({0x66696C00, static_cast<uint32_t>(path.size())});
  putBytes(bytes, path.data(), path.size());
  putInt(bytes, mode);
  return bytes;
}

struct Counters {
  std::mutex lock;
  std::vector<double> probeMs;
  long probesFailed = 0;
  long uploads = 0, uploadBytes = 0, uploadMismatches = 0, uploadsFailed = 0;
  long downloads = 0, downloadMismatches = 0, downloadsFailed = 0;
  long slowHandshakes = 0, slowFailed = 0;
  long silentDropped = 0;
  long recordsChurned = 0, recordsFailed = 0;
  long gamesCycled = 0, gamesFailed = 0;
  long leftWithoutAWord = 0, leaversFailed = 0;
  long nonReaders = 0, nonReadersRefused = 0;
};

// ---- the activities, one thread each

void probe(int port, Counters& c) {
  const auto handshake = appHandshake("probe");
  while (running) {
    const auto start = Clock::now();
    Peer p(port, 30000);
    // Starts with the opposite of the expected 0 and 1, so an answer that never came can't pass
    // for a right one.
    uint32_t a = 1, b = 0;
    const bool ok = p.ok() && p.send(handshake) && p.receiveInt(a) && p.receiveInt(b) && a == 0 && b == 1;
    // Taken before the lock, so waiting for other threads isn't measured. It covers connect,
    // handshake and both integers of the answer.
    const double ms = secondsSince(start) * 1000;
    if (ok) p.send(ints({0xFFFF}));
    {
      std::lock_guard<std::mutex> guard(c.lock);
      // A failed probe adds no time, so the median and maximum speak only of answered probes.
      if (ok) c.probeMs.push_back(ms);
      else ++c.probesFailed;
    }
    // The pause starts after the answer, so probes never overlap: a stall of 2 s shows as one long
    // time, not as twenty.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Records that stay connected, send a value now and then, and are replaced a few a second.
void records(int port, int count, Counters& c) {
  std::vector<int> clients;
  if (burst(port, count, clients) < 0) {
    std::lock_guard<std::mutex> guard(c.lock);
    c.recordsFailed += count;
  }
  // A fixed seed gives the same sequence of picks in each run.
  std::mt19937 random(1);
  const auto value = ints({7});
  while (running) {
    for (int i = 0; i < 20 && !clients.empty(); ++i) {
      // MSG_DONTWAIT drops the value if the socket's buffer is full, so one slow record can't hold
      // up the others. The same record may be picked twice.
      const size_t at = random() % clients.size();
      ::send(clients[at], value.data(), value.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Five go, five come.
    std::vector<int> leaving;
    for (int i = 0; i < 5 && !clients.empty(); ++i) {
      const size_t at = random() % clients.size();
      leaving.push_back(clients[at]);
      // Erased at once, so the next pick can't choose the same connection and have it closed
      // twice.
      clients.erase(clients.begin() + static_cast<long>(at));
    }
    endClients(leaving);
    std::vector<int> fresh;
    const bool answered = burst(port, 5, fresh, 30) >= 0;
    // Added even when the burst wasn't fully answered: the list owns these descriptors and
    // endClients must close them at some point.
    clients.insert(clients.end(), fresh.begin(), fresh.end());
    {
      std::lock_guard<std::mutex> guard(c.lock);
      c.recordsChurned += 5;
      if (!answered) ++c.recordsFailed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  endClients(clients);
}

// A game that connects, sends a node list, and leaves at once, over and over.
void returningGame(int port, int index, Counters& c) {
  std::vector<uint8_t> game = ints({0x61676500, 100});  // 'age', then AGE_NODELIST
  const std::string list = "objects " + std::to_string(index);
  putInt(game, static_cast<uint32_t>(list.size()));
  putBytes(game, list.data(), list.size());
  for (uint32_t word : {101u, 1u, 5u}) putInt(game, word);  // one node, named "first"
  putBytes(game, "first", 5);
  for (uint32_t word : {0u, 200u, 200u}) putInt(game, word);  // no children; AGE_END twice
  while (running) {
    Peer p(port, 30000);
    uint32_t reply = 1;
    const bool ok = p.ok() && p.send(game) && p.receiveInt(reply) && reply == 0;
    p.close();
    std::lock_guard<std::mutex> guard(c.lock);
    if (ok) ++c.gamesCycled;
    else if (running) ++c.gamesFailed;
  }
}

// Clients that connect, are answered, and close without 0xFFFF, about fifty a second.
void leaver(int port, Counters& c) {
  for (long n = 0; running; ++n) {
    Peer p(port, 30000);
    uint32_t a = 1, b = 0;
    const bool ok = p.ok() && p.send(appHandshake("leaver " + std::to_string(n))) && p.receiveInt(a) &&
                    p.receiveInt(b) && a == 0 && b == 1;
    p.close();
    {
      std::lock_guard<std::mutex> guard(c.lock);
      if (ok) ++c.leftWithoutAWord;
      else if (running) ++c.leaversFailed;
    }
    pauseUnlessStopped(std::chrono::milliseconds(20));
  }
}

// What the host holds at one moment, and how its probes were answered since the last look.
struct Snapshot {
  int descriptors = 0;
  long residentKiB = 0;
  double medianMs = 0, p99Ms = 0;
};

// A client that sends its handshake one byte a second.
void slowPeer(int port, int index, Counters& c) {
  while (running) {
    Peer p(port, 30000);
    const auto bytes = appHandshake("slow " + std::to_string(index));
    bool sent = p.ok();
    // For "slow 0" the handshake is 8 + 6 = 14 bytes and takes about 14 s, all of it time in which
    // the server holds an incomplete message.
    for (size_t i = 0; sent && i < bytes.size() && running; ++i) {
      sent = ::send(p.fd(), &bytes[i], 1, MSG_NOSIGNAL) == 1;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    uint32_t a = 1, b = 0;
    const bool ok = sent && p.receiveInt(a) && p.receiveInt(b) && a == 0 && b == 1;
    if (ok) p.send(ints({0xFFFF}));
    std::lock_guard<std::mutex> guard(c.lock);
    // A handshake cut short because the run is ending counts neither as answered nor as failed.
    if (ok) ++c.slowHandshakes;
    else if (running) ++c.slowFailed;
  }
}

// Connections that never speak; the server drops them after its silent timeout.
void silentPeers(int port, int count, Counters& c) {
  std::vector<std::unique_ptr<Peer>> peers;
  while (running) {
    while (static_cast<int>(peers.size()) < count) peers.push_back(std::make_unique<Peer>(port));
    for (auto& p : peers) {
      // A look without waiting. These peers never send, so readable input here is taken as the
      // server having closed the connection.
      pollfd q{p->fd(), POLLIN, 0};
      if (p->fd() >= 0 && ::poll(&q, 1, 0) == 1) {
        // Only emptied here, since removing it would upset the loop over the vector. std::erase
        // takes the empty ones out below, and the next turn fills the list up to `count` again.
        p.reset();
        std::lock_guard<std::mutex> guard(c.lock);
        ++c.silentDropped;
      }
    }
    std::erase(peers, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// Uploads files of different sizes in 101 commands and checks what is on disk after 103.
void uploader(int port, int index, const fs::path& folder, Counters& c) {
  // Each uploader has its own seed, so their contents differ from each other but repeat from run
  // to run.
  std::mt19937 random(static_cast<unsigned>(index) + 100);
  for (int round = 0; running; ++round) {
    const fs::path file = folder / ("up_" + std::to_string(index) + "_" + std::to_string(round));
    // Between 100000 and 4099999 bytes.
    std::vector<uint8_t> content(100000 + random() % 4000000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(random());
    Peer p(port, 60000);
    uint32_t reply = 1, length = 0;
    // The length isn't used for an upload, but it has to be read: otherwise it would be taken for
    // the answer to 103 below.
    bool ok =
        p.ok() && p.send(fileRequest(file.string(), 2)) && p.receiveInt(reply) && reply == 0 && p.receiveInt(length);
    for (size_t at = 0; ok && at < content.size();) {
      // Pieces of 20000 to 219999 bytes, the last one cut to what is left. No answer is read
      // between them; the answer to 103 is what tells that all were handled.
      const size_t n = std::min<size_t>(content.size() - at, 20000 + random() % 200000);
      std::vector<uint8_t> command = ints({101, static_cast<uint32_t>(n)});
      putBytes(command, content.data() + at, n);
      ok = p.send(command);
      at += n;
    }
    uint32_t closed = 0;
    // The file is compared only after this 1 has come. Looking earlier could find the last pieces
    // not yet written.
    ok = ok && p.send(ints({103})) && p.receiveInt(closed) && closed == 1;
    std::error_code error;
    bool same = false;
    if (ok) {
      std::FILE* in = std::fopen(file.c_str(), "rb");
      // Room for one byte more than was sent, so a file that came out too long reads as size + 1
      // and fails the comparison instead of passing on its first part.
      std::vector<uint8_t> disk(content.size() + 1);
      const size_t got = in ? std::fread(disk.data(), 1, disk.size(), in) : 0;
      if (in) std::fclose(in);
      same = got == content.size() && std::equal(content.begin(), content.end(), disk.begin());
    }
    // Removed after failures too, so the folder doesn't fill up during a long run. With an error
    // code given, a missing file raises no exception.
    fs::remove(file, error);
    std::lock_guard<std::mutex> guard(c.lock);
    if (!ok) {
      ++c.uploadsFailed;
    } else {
      ++c.uploads;
      c.uploadBytes += static_cast<long>(content.size());
      if (!same) ++c.uploadMismatches;
    }
  }
}

// Downloads 16 MiB of a 1 MiB file (zeros past its end), reading 256 KiB a second.
void slowReader(int port, const fs::path& source, const std::vector<uint8_t>& sourceBytes, Counters& c) {
  // 16777216 bytes, read in 64 chunks of 262144. With a second's pause after each, one download
  // takes over a minute.
  constexpr uint32_t kBytes = 16u << 20;
  while (running) {
    Peer p(port, 60000);
    uint32_t reply = 1, length = 0;
    // The length in the answer must match the source file, then a single 100 command asks for the
    // whole amount, more than the file holds.
    bool ok = p.ok() && p.send(fileRequest(source.string(), 1)) && p.receiveInt(reply) && reply == 0 &&
              p.receiveInt(length) && length == sourceBytes.size() && p.send(ints({100, kBytes}));
    bool same = true;
    std::vector<uint8_t> chunk(256 * 1024);
    for (uint32_t at = 0; ok && at < kBytes && running; at += static_cast<uint32_t>(chunk.size())) {
      ok = p.receive(chunk.data(), chunk.size());
      for (size_t i = 0; ok && i < chunk.size(); ++i) {
        // The first four chunks are compared with the file's 1048576 bytes, the remaining sixty
        // with zeros.
        const uint8_t want = at + i < sourceBytes.size() ? sourceBytes[at + i] : 0;
        if (chunk[i] != want) {
          same = false;
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // A download broken off by the end of the run is counted neither way; the server sees the
    // connection close.
    if (!running) return;
    uint32_t closed = 0;
    ok = ok && p.send(ints({103})) && p.receiveInt(closed) && closed == 1;
    std::lock_guard<std::mutex> guard(c.lock);
    if (!ok) {
      ++c.downloadsFailed;
    } else {
      ++c.downloads;
      if (!same) ++c.downloadMismatches;
    }
  }
}

// Peers that ask for a download and never read it: the server must not hold more for them
// than its limit allows, nor keep anyone else waiting.
void nonReaders(int port, const fs::path& source, int count, Counters& c) {
  std::vector<std::unique_ptr<Peer>> peers;
  while (running) {
    while (static_cast<int>(peers.size()) < count) {
      auto p = std::make_unique<Peer>(port);
      uint32_t reply = 1, length = 0;
      const bool ok = p->ok() && p->send(fileRequest(source.string(), 1)) && p->receiveInt(reply) && reply == 0 &&
                      p->receiveInt(length) && p->send(ints({100, 64u << 20}));
      std::lock_guard<std::mutex> guard(c.lock);
      ++(ok ? c.nonReaders : c.nonReadersRefused);
      peers.push_back(std::move(p));
    }
    pauseUnlessStopped(std::chrono::seconds(10));
    peers.erase(peers.begin());
  }
}

// Takes its own copy because it sorts. With 200 values, 0.99 picks index 198; 1.0 would give 200,
// one past the end, and is held to 199, the largest. No values give 0.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 180, clients = 1000, slow = 10, warmup = 120;
  bool churn = false;
  std::string log = "/dev/null";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
    else if (option == "--clients") clients = std::atoi(argv[i + 1]);
    else if (option == "--slow") slow = std::atoi(argv[i + 1]);
    else if (option == "--log") log = argv[i + 1];
    else if (option == "--churn") churn = std::atoi(argv[i + 1]) != 0;
    else if (option == "--warmup") warmup = std::atoi(argv[i + 1]);
  }
  raiseDescriptorLimit();
  const fs::path folder = fs::temp_directory_path() / ("tweakdock_soak_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path source = folder / "source";
  std::vector<uint8_t> sourceBytes(1 << 20);
  for (size_t i = 0; i < sourceBytes.size(); ++i) sourceBytes[i] = static_cast<uint8_t>(i * 31 + i / 977);
  if (std::FILE* out = std::fopen(source.c_str(), "wb")) {
    std::fwrite(sourceBytes.data(), 1, sourceBytes.size(), out);
    std::fclose(out);
  }

  const int port = freePort();
  Host host(port, {}, log.c_str());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int startDescriptors = descriptorsOf(host.pid());
  const long startKiB = residentKiB(host.pid());
  const double startCpu = cpuSeconds(host.pid());
  std::printf("soak: %d s, %d client records, %d slow peers, host pid %d; at start %d descriptors, %ld KiB resident\n",
              seconds, clients, slow, host.pid(), startDescriptors, startKiB);
  std::fflush(stdout);

  Counters counters;
  std::vector<std::thread> threads;
  threads.emplace_back(records, port, clients, std::ref(counters));
  threads.emplace_back(probe, port, std::ref(counters));
  threads.emplace_back(silentPeers, port, 50, std::ref(counters));
  for (int i = 0; i < slow; ++i) threads.emplace_back(slowPeer, port, i, std::ref(counters));
  for (int i = 0; i < 8; ++i) threads.emplace_back(uploader, port, i, std::cref(folder), std::ref(counters));
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(slowReader, port, std::cref(source), std::cref(sourceBytes), std::ref(counters));
  if (churn) {
    for (int i = 0; i < 4; ++i) threads.emplace_back(returningGame, port, i, std::ref(counters));
    threads.emplace_back(leaver, port, std::ref(counters));
    threads.emplace_back(nonReaders, port, std::cref(source), 10, std::ref(counters));
  }

  int peakDescriptors = startDescriptors;
  long peakKiB = startKiB;
  const auto start = Clock::now();
  // Probe answers of the last 30 s before each look, so the two looks compare like with like.
  auto look = [&] {
    std::lock_guard<std::mutex> guard(counters.lock);
    const auto& all = counters.probeMs;
    std::vector<double> recent(all.end() - std::min<long>(static_cast<long>(all.size()), 300), all.end());
    return Snapshot{descriptorsOf(host.pid()), residentKiB(host.pid()), percentile(recent, 0.5),
                    percentile(recent, 0.99)};
  };
  std::optional<Snapshot> warm;
  while (secondsSince(start) < seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!warm && secondsSince(start) >= warmup) warm = look();
    peakDescriptors = std::max(peakDescriptors, descriptorsOf(host.pid()));
    peakKiB = std::max(peakKiB, residentKiB(host.pid()));
    std::lock_guard<std::mutex> guard(counters.lock);
    std::printf("  %4.0f s: %d descriptors, %ld KiB, probes %zu (max %.0f ms), uploads %ld, downloads %ld\n",
                secondsSince(start), descriptorsOf(host.pid()), residentKiB(host.pid()), counters.probeMs.size(),
                counters.probeMs.empty() ? 0.0 : *std::max_element(counters.probeMs.begin(), counters.probeMs.end()),
                counters.uploads, counters.downloads);
    std::fflush(stdout);
  }
  const Snapshot end = look();
  {
    std::lock_guard<std::mutex> hold(stopLock);
    running = false;
  }
  stopped.notify_all();
  for (std::thread& t : threads) t.join();
  const double cpu = cpuSeconds(host.pid()) - startCpu;
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the server lets the last ones go

  const auto& ms = counters.probeMs;
  const long stalls = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 100; });
  std::printf("stalls: %zu probes answered, median %.1f ms, 99th %.1f ms, max %.1f ms; %ld over 100 ms; %ld failed\n",
              ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0), stalls, counters.probesFailed);
  std::printf("records: %ld replaced, %ld bursts not answered\n", counters.recordsChurned, counters.recordsFailed);
  std::printf("slow handshakes (a byte a second): %ld answered, %ld failed; silent connections dropped: %ld\n",
              counters.slowHandshakes, counters.slowFailed, counters.silentDropped);
  std::printf("uploads: %ld (%ld bytes), %ld differing on disk, %ld failed\n", counters.uploads, counters.uploadBytes,
              counters.uploadMismatches, counters.uploadsFailed);
  std::printf("slow downloads: %ld, %ld differing, %ld failed\n", counters.downloads, counters.downloadMismatches,
              counters.downloadsFailed);
  std::printf(
      "host: descriptors %d at start, %d at peak, %d at the end; resident %ld KiB at start, %ld at peak, %ld at the "
      "end; CPU %.1f s in %d s\n",
      startDescriptors, peakDescriptors, descriptorsOf(host.pid()), startKiB, peakKiB, residentKiB(host.pid()), cpu,
      seconds);
  if (churn) {
    std::printf(
        "churn: %ld games connected, sent a node list and left (%ld failed); %ld clients left without a word "
        "(%ld failed)\n",
        counters.gamesCycled, counters.gamesFailed, counters.leftWithoutAWord, counters.leaversFailed);
    std::printf("non-readers: %ld asked for 64 MiB and never read (%ld not answered)\n", counters.nonReaders,
                counters.nonReadersRefused);
  }
  if (warm) {
    auto change = [](double before, double after) { return before > 0 ? (after - before) / before * 100 : 0.0; };
    std::printf(
        "after the %d s warm-up and at the end: descriptors %d and %d (%+.0f %%), resident %ld and %ld KiB "
        "(%+.0f %%), probe median %.1f and %.1f ms, 99th %.1f and %.1f ms\n",
        warmup, warm->descriptors, end.descriptors, change(warm->descriptors, end.descriptors), warm->residentKiB,
        end.residentKiB, change(static_cast<double>(warm->residentKiB), static_cast<double>(end.residentKiB)),
        warm->medianMs, end.medianMs, warm->p99Ms, end.p99Ms);
  }
  std::error_code error;
  fs::remove_all(folder, error);
  return 0;
}
