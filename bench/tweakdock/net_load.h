// What the burst benchmark and the soak program share: the host program as a child process,
// many non-blocking clients driven by one epoll loop, and a process's CPU, descriptors and memory.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/process_cpu.h"
#include "tests/support/wire_client.h"

namespace netload {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lifts the soft limit on open descriptors to the hard one, which a process may do for itself. A
// child started afterwards inherits the raised limit, so this belongs before a Host is made. If
// either call fails, the old limit stays.
inline void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Appends four bytes in network order: 7 becomes 00 00 00 07. The old size is kept as an index
// because resize may move the buffer.
inline void putInt(std::vector<uint8_t>& into, uint32_t value) {
  const uint32_t wire = htonl(value);
  const size_t at = into.size();
  into.resize(at + 4);
  std::memcpy(into.data() + at, &wire, 4);
}

inline void putBytes(std::vector<uint8_t>& into, const void* from, size_t count) {
  const size_t at = into.size();
  into.resize(at + count);
  // memcpy must not be given a null pointer even for zero bytes, and an empty vector's data() may
  // be null.
  if (count) std::memcpy(into.data() + at, from, count);
}

inline std::vector<uint8_t> appHandshake(const std::string& name) {
  std::vector<uint8_t> bytes;
  bytes.reserve(8 + name.size());
  // Tag, length, then the characters without a terminator: "probe" makes 4 + 4 + 5 = 13 bytes.
  putInt(bytes, 0x61707000);
  putInt(bytes, static_cast<uint32_t>(name.size()));
  putBytes(bytes, name.data(), name.size());
  return bytes;
}

inline int connectNonBlocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect normally reports EINPROGRESS, which counts as success here; whether the
  // connection came up shows later through epoll.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// `count` clients connect at once, each sends its 'app' handshake as soon as it is connected,
// and waits for the server's 0 and 1. Returns the seconds until the last was answered (-1 when
// not all were within the limit); the connections are left open in `clients`.
inline double burst(int port, int count, std::vector<int>& clients, double limitSeconds = 60) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  struct Client {
    int fd;
    bool sent = false;
    int got = 0;
  };
  std::vector<Client> all;
  all.reserve(static_cast<size_t>(count));
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const int fd = connectNonBlocking(port);
    // A client without a socket gets no entry, so the index stored in the event still matches the
    // position in `all`.
    if (fd < 0) continue;
    all.push_back({fd});
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN;
    ev.data.u64 = all.size() - 1;
    epoll_ctl(poller, EPOLL_CTL_ADD, fd, &ev);
  }
  size_t answered = 0;
  epoll_event events[512];
  while (answered < all.size() && secondsSince(start) < limitSeconds) {
    // The 100 ms timeout lets the loop look at the time limit even when no socket has anything to
    // report.
    const int n = epoll_wait(poller, events, 512, 100);
    for (int i = 0; i < n; ++i) {
      Client& c = all[events[i].data.u64];
      if ((events[i].events & EPOLLOUT) && !c.sent) {
        const auto bytes = appHandshake("burst " + std::to_string(events[i].data.u64));
        c.sent = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        // Once the handshake is out, only input matters. A connected socket is nearly always
        // writable, so keeping EPOLLOUT would make every wait return at once.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = events[i].data.u64;
        epoll_ctl(poller, EPOLL_CTL_MOD, c.fd, &ev);
      }
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        uint8_t reply[64];
        const ssize_t got = ::recv(c.fd, reply, sizeof reply, 0);
        if (got > 0) {
          // The answer is two 4-byte integers, counted by length and not by value. It may arrive
          // in pieces: 4 bytes, then 4 more, reach 8 and count once, and anything later finds
          // wasDone set.
          const bool wasDone = c.got >= 8;
          c.got += static_cast<int>(got);
          if (!wasDone && c.got >= 8) ++answered;
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          // Taken out of the set, or the closed connection would be reported on every wait. The
          // descriptor stays open and still goes to the caller.
          epoll_ctl(poller, EPOLL_CTL_DEL, c.fd, nullptr);
        }
      }
    }
  }
  const double seconds = secondsSince(start);
  ::close(poller);
  for (const Client& c : all) clients.push_back(c.fd);
  // Compared with `count`, not with the clients that got a socket: if 998 of 1000 did and all 998
  // were answered, the loop ends early but the result is -1.
  return answered == static_cast<size_t>(count) ? seconds : -1;
}

// Ends client records with 0xFFFF, then closes the connections.
inline void endClients(std::vector<int>& clients) {
  std::vector<uint8_t> end;
  putInt(end, 0xFFFF);
  for (int fd : clients) {
    ::send(fd, end.data(), end.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
  // The descriptors are closed now, and their numbers may be reused, so none may stay in the
  // caller's list.
  clients.clear();
}

// ---- a process watched from outside

inline int descriptorsOf(pid_t pid) {
  int count = 0;
  // One entry for each open descriptor, besides "." and "..". A process that is gone or may not be
  // looked at gives 0.
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// Resident memory in KiB.
inline long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// `kithost run tweakdock --headless` on `port`: BENCH_KITHOST and BENCH_PLUGINS name another
// build (to measure an older one side by side); its console goes to `log` (or nowhere).
class Host {
 public:
  Host(int port, const std::vector<std::string>& options = {}, const char* log = "/dev/null") {
    const char* program = std::getenv("BENCH_KITHOST") ? std::getenv("BENCH_KITHOST") : KIT_HOST;
    const char* plugins = std::getenv("BENCH_PLUGINS") ? std::getenv("BENCH_PLUGINS") : KIT_PLUGIN_DIR;
    std::vector<std::string> args = {program, "--plugins", plugins};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"run", "tweakdock", "--headless"});
    pid_ = fork();
    if (pid_ == 0) {
      setenv("KIT_TWEAK_PORT", std::to_string(port).c_str(), 1);
      const int out = ::open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      dup2(out, 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    connectWithin(port, std::chrono::seconds(10));  // listening once it answers
  }
  ~Host() {
    kill(pid_, SIGTERM);
    for (int i = 0; i < 300; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace netload
