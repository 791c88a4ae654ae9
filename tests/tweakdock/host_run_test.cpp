// The server in the host program itself: `kithost run tweakdock`, headless, on a port of
// its own. A client is served, and a stop signal tells it the server goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/service_fixture.h"

#include "tests/support/free_port.h"
#include "tests/support/kithost_run.h"
#include "tests/support/process_cpu.h"
#include "tests/support/wire_client.h"

namespace {

class HostProcess {
 public:
  explicit HostProcess(int port, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {KIT_HOST, "run", "tweakdock", "--headless"};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      setenv("KIT_TWEAK_PORT", std::to_string(port).c_str(), 1);
      int quiet = ::open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KIT_HOST, argv.data());
      _exit(127);
    }
  }
  ~HostProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void stop() { signal(SIGTERM); }
  void signal(int number) { kill(pid_, number); }
  // The exit status, or -1 when the process is still running after `ms`.
  int waitExit(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(HostRunTest, ServesClientsAndTellsThemWhenItStops) {
  int port = freePort();
  HostProcess host(port);
  auto app = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(app, nullptr);
  app->putInt(WireClient::tag("app")).putString("in the host").send();
  EXPECT_EQ(app->readInt(), 0u);
  EXPECT_EQ(app->readInt(), 1u);

  WireClient unknown(port);
  unknown.putInt(WireClient::tag("zzz")).send();
  EXPECT_EQ(unknown.readInt(), 0xFFFFu);
  EXPECT_TRUE(unknown.closedByServer());

  host.stop();
  EXPECT_EQ(app->readInt(), 0xFFFFu);
  EXPECT_TRUE(app->closedByServer());
  EXPECT_EQ(host.waitExit(10000), 0);
}

// With a client served and nothing queued for it or unread from it, either stop signal ends
// the host at once: no grace period waited out (it would be 3 s). The time it took is
// printed; the goal is 200 ms, which a loaded machine running sanitized builds can exceed.
TEST(HostRunTest, AStopSignalEndsAnIdleHostAtOnce) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    int port = freePort();
    HostProcess host(port);
    auto app = connectWithin(port, std::chrono::milliseconds(10000));
    ASSERT_NE(app, nullptr);
    app->putInt(WireClient::tag("app")).putString("idle").send();
    ASSERT_EQ(app->readInt(), 0u);
    ASSERT_EQ(app->readInt(), 1u);
    const auto start = std::chrono::steady_clock::now();
    host.signal(number);
    EXPECT_EQ(host.waitExit(10000), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%s: the host ended %lld ms after the signal\n", strsignal(number),
                static_cast<long long>(took.count()));
    EXPECT_LT(took.count(), 2000);
    EXPECT_EQ(app->readInt(), 0xFFFFu) << "the client was told";
  }
}

// A stop signal while uploads are open: every chunk the server took is on disk when the
// host has ended, the short upload that its file's buffer would have held included. Without
// their 103 the names are left as they were and the bytes are in NAME.partial.
TEST(HostRunTest, UploadsAreOnDiskWhenTheHostStops) {
  ScratchFolder scratch;
  int port = freePort();
  HostProcess host(port);
  std::vector<std::unique_ptr<WireClient>> clients;
  const std::vector<size_t> sizes = {1000, 40000};
  for (size_t size : sizes) {
    auto client = connectWithin(port, std::chrono::milliseconds(10000));
    ASSERT_NE(client, nullptr);
    std::string data(size, static_cast<char>('a' + size % 26));
    client->putInt(WireClient::tag("fil")).putString((scratch / std::to_string(size)).string()).putInt(2);
    client->putInt(101).putInt(static_cast<uint32_t>(size)).putBytes(data.data(), size);
    // A read of one byte answers only after the upload before it was taken.
    client->putInt(100).putInt(1).send();
    EXPECT_EQ(client->readInt(), 0u);
    EXPECT_EQ(client->readInt(), 0u);  // the new file's length
    EXPECT_EQ(client->readBytes(1).size(), 1u);
    clients.push_back(std::move(client));
  }
  host.stop();
  EXPECT_EQ(host.waitExit(10000), 0);
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(std::filesystem::exists(scratch / std::to_string(size)));
    std::string onDisk = readWholeFile(scratch / (std::to_string(size) + ".partial"));
    EXPECT_EQ(onDisk.size(), size);
    EXPECT_TRUE(onDisk == std::string(size, static_cast<char>('a' + size % 26)));
  }
}

// --file-root: files inside are served, others refused as missing ones are.
TEST(HostRunTest, AFileRootKeepsTheFileServiceInsideIt) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "root");
  writeWholeFile(scratch / "root" / "in", "inside");
  writeWholeFile(scratch / "out", "outside");
  int port = freePort();
  HostProcess host(port, {"--file-root", (scratch / "root").string()});
  struct Row {
    std::string name;
    uint32_t reply;
  };
  for (const Row& row :
       {Row{(scratch / "root" / "in").string(), 6u}, Row{(scratch / "root" / ".." / "out").string(), 0xFFFFFFFFu},
        Row{(scratch / "out").string(), 0xFFFFFFFFu}}) {
    SCOPED_TRACE(row.name);
    auto client = connectWithin(port, std::chrono::milliseconds(10000));
    ASSERT_NE(client, nullptr);
    client->putInt(WireClient::tag("fil")).putString(row.name).putInt(1).send();
    EXPECT_EQ(client->readInt(), 0u);
    EXPECT_EQ(client->readInt(), row.reply);
    client->putInt(103).send();
  }
  host.stop();
  EXPECT_EQ(host.waitExit(10000), 0);
}

// ---- the server under stress, watched from outside the process

using namespace std::chrono_literals;

constexpr uint32_t kAgeEnd = 200;

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The share of one core the process used over `window`.
double cpuShare(pid_t pid, std::chrono::milliseconds window) {
  const double before = cpuSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (cpuSeconds(pid) - before) / seconds;
}

int descriptorsOf(pid_t pid) {
  int count = 0;
  if (DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

bool appHandshake(WireClient& client, const std::string& name) {
  client.putInt(WireClient::tag("app")).putString(name).send();
  return client.readInt() == 0u && client.readInt() == 1u;
}

// Bytes that no service will read (one after an editor's AGE_END, more on a client record
// after its read timeout) must not keep the host busy, nor once their peers have gone.
TEST(HostStressTest, BytesNobodyReadsLeaveTheHostIdle) {
  const int port = freePort();
  auto host = startHost(port, {"--read-timeout", "300"}, {});
  auto editor = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(editor, nullptr);
  editor->putInt(WireClient::tag("age")).send();
  ASSERT_EQ(editor->readInt(), 0u);
  editor->putInt(kAgeEnd).send();
  // A client that comes later is answered once the host has read what came before it: the
  // editor has ended before the stray byte comes.
  WireClient record(port);
  ASSERT_TRUE(appHandshake(record, "stalls"));
  const uint8_t stray = 'x';
  ASSERT_TRUE(editor->sendAll(&stray, 1));

  const uint8_t half[2] = {0, 0};
  ASSERT_TRUE(record.sendAll(half, 2));
  // A file request left half-sent after the record's: once the host gives it up, the record's
  // read timeout has passed too.
  WireClient later(port);
  later.putInt(WireClient::tag("fil")).send();
  ASSERT_TRUE(later.sendAll(half, 2));
  ASSERT_TRUE(host->waitFor("no more of the request for 300 ms")) << host->output();
  record.sendAll("more", 4);

  EXPECT_LT(cpuShare(host->pid(), 1500ms), 0.25) << "the host spins on bytes nobody reads";
  editor.reset();
  record.closeNow();
  EXPECT_LT(cpuShare(host->pid(), 1500ms), 0.25) << "the host spins after the peers closed";
}

// Client records stay listed when their connection ends, editor services end with AGE_END:
// neither keeps its connection's descriptor once the peer has closed.
TEST(HostStressTest, ConnectionsThePeerClosedGiveTheirDescriptorsBack) {
  const int port = freePort();
  auto host = startHost(port, {}, {});
  auto first = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(appHandshake(*first, "first"));
  // Counted while the client is still connected: the host may close its end at once.
  const int withFirst = descriptorsOf(host->pid());
  first.reset();
  ASSERT_TRUE(waitUntil([&] { return descriptorsOf(host->pid()) < withFirst; }))
      << "the first client kept its descriptor";
  const int baseline = descriptorsOf(host->pid());

  std::vector<std::unique_ptr<WireClient>> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(std::make_unique<WireClient>(port));
    ASSERT_TRUE(appHandshake(*clients.back(), "client " + std::to_string(i)));
  }
  for (int i = 0; i < 3; ++i) {
    auto editor = std::make_unique<WireClient>(port);
    editor->putInt(WireClient::tag("age")).send();
    ASSERT_EQ(editor->readInt(), 0u);
    editor->putInt(kAgeEnd).send();
    if (i > 0) editor->putInt(i).send();  // more bytes behind the end, never read
    clients.push_back(std::move(editor));
  }
  ASSERT_TRUE(waitUntil([&] { return descriptorsOf(host->pid()) >= baseline + 43; }));
  clients.clear();
  EXPECT_TRUE(waitUntil([&] { return descriptorsOf(host->pid()) <= baseline; }))
      << descriptorsOf(host->pid()) - baseline << " descriptors left over";
  WireClient later(port);
  EXPECT_TRUE(appHandshake(later, "later"));
}

// Out of descriptors the server keeps running, says so once, and takes the waiting
// connections when descriptors are free again.
TEST(HostStressTest, AtTheDescriptorLimitConnectionsWaitUntilOneIsFree) {
  const int port = freePort();
  auto host = startHost(port, {"--read-timeout", "600"}, {}, 64);
  auto probe = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(appHandshake(*probe, "probe"));
  // A file client whose request, begun at the limit, is given up only after several attempts.
  WireClient timer(port);
  timer.putInt(WireClient::tag("fil")).send();
  // The host is stopped while they connect and speak, so none is a silent one it could drop
  // to make room.
  host->signal(SIGSTOP);
  std::vector<std::unique_ptr<WireClient>> clients;
  for (int i = 0; i < 80; ++i) {
    clients.push_back(std::make_unique<WireClient>(port));
    ASSERT_TRUE(clients.back()->connected()) << i;
    std::string name = "c";
    name += std::to_string(i);  // appended: GCC 12 at -O3 warns falsely on "c" + to_string
    clients.back()->putInt(WireClient::tag("app")).putString(name).send();
  }
  host->signal(SIGCONT);
  auto answered = [&] { return std::count_if(clients.begin(), clients.end(), [](auto& c) { return c->hasBytes(8); }); };
  const std::string full = "tweakdock: no descriptor is free for new connections";
  ASSERT_TRUE(host->waitFor(full)) << host->output();
  ASSERT_TRUE(waitUntil([&] { return answered() >= 40; })) << answered();
  const uint8_t half[2] = {0, 0};
  ASSERT_TRUE(timer.sendAll(half, 2));
  const std::string given = "no more of the request for 600 ms";
  ASSERT_TRUE(host->waitFor(given)) << host->output();
  EXPECT_LT(answered(), 80);
  // Counted up to that line: the file it gives up frees a descriptor, so the limit is met anew.
  const std::string before = host->output().substr(0, host->output().find(given));
  size_t lines = 0;
  for (size_t at = before.find(full); at != std::string::npos; at = before.find(full, at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << host->output();

  // Forty answered clients go away; everyone still waiting is answered.
  int closed = 0;
  for (auto& c : clients) {
    if (closed < 40 && c->hasBytes(8)) {
      c.reset();
      ++closed;
    }
  }
  std::erase(clients, nullptr);
  EXPECT_TRUE(waitUntil([&] { return answered() == static_cast<long>(clients.size()); }))
      << answered() << " of " << clients.size() << "\n"
      << host->output();
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->output();
}

// --listen binds one address; --allow closes connections from other addresses at once.
TEST(HostStressTest, ListenAndAllowLimitWhoIsServed) {
  const int port = freePort();
  auto host = startHost(port, {}, {"--listen", "127.0.0.1", "--allow", "127.0.0.1", "--allow", "10.9.0.0/16"});
  auto allowed = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(allowed, nullptr);
  EXPECT_TRUE(appHandshake(*allowed, "allowed"));

  WireClient stranger(port, "127.0.0.1", "127.0.0.2");
  ASSERT_TRUE(stranger.connected());
  EXPECT_TRUE(stranger.closedByServer());
  EXPECT_TRUE(host->waitFor("tcpStream: refused a connection from 127.0.0.2:")) << host->output();
  WireClient elsewhere(port, "127.0.0.2");
  EXPECT_FALSE(elsewhere.connected()) << "listening on another address than the one named";
  WireClient again(port);
  EXPECT_TRUE(appHandshake(again, "again"));
}

// A game's view and node list, then a request the server only logs: once the line is out,
// everything before it has been read.
void describeAndMark(WireClient& game, const std::string& marker) {
  game.putInt(104).putString("view").putInt(7);  // AGE_VIEW
  game.putInt(300).putInt(1).putString("section").putInt(302).putString("group");
  game.putInt(102).putString("speed").putInt(2).putInt(7).putInt(5).putInt(0).putInt(10).putInt(100);  // an int editor
  game.putInt(102).putString("odd").putInt(99).putInt(8);               // an editor of no known type
  game.putInt(105).putString("Go").putInt(150).putInt(1).putInt(12);    // a button
  game.putInt(107).putString("frames").putInt(2).putInt(21).putInt(7);  // a viewer
  game.putInt(108).putString("note").putInt(303).putInt(301).putInt(kAgeEnd);
  game.putInt(100).putString("objects");  // AGE_NODELIST
  game.putInt(101).putInt(1).putString("first").putInt(0).putInt(kAgeEnd).putInt(kAgeEnd);
  game.putInt(404).putString(marker).send();  // AGE_OPEN_FILENAME
}

// Editors that ended (AGE_END, a close, a reset, or none at all) leave nothing behind that
// the leak checker of a sanitizer build would count: the host exits with 0.
TEST(HostStressTest, EndedEditorsLeaveTheHostExitingCleanly) {
  enum class Ending { kEnd, kClose, kReset, kStays };
  struct Row {
    const char* name;
    Ending ending;
    bool described;
  };
  const std::vector<Row> rows = {
      {"AGE_END after a view", Ending::kEnd, true},        {"closed after a view", Ending::kClose, true},
      {"reset after a view", Ending::kReset, true},        {"still connected", Ending::kStays, true},
      {"AGE_END with nothing shown", Ending::kEnd, false}, {"closed with nothing shown", Ending::kClose, false},
  };
  const int port = freePort();
  auto host = startHost(port, {}, {});
  std::vector<std::unique_ptr<WireClient>> games;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    auto game = connectWithin(port, std::chrono::milliseconds(10000));
    ASSERT_NE(game, nullptr);
    game->putInt(WireClient::tag("age")).send();
    ASSERT_EQ(game->readInt(), 0u);
    if (rows[i].described) {
      const std::string marker = "marker-" + std::to_string(i);
      describeAndMark(*game, marker);
      ASSERT_TRUE(host->waitFor("wants to get filename : " + marker)) << host->output();
    }
    if (rows[i].ending == Ending::kEnd) game->putInt(kAgeEnd).send();
    if (rows[i].ending == Ending::kReset) {
      linger abort{1, 0};
      setsockopt(game->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (rows[i].ending == Ending::kClose || rows[i].ending == Ending::kReset) game.reset();
    games.push_back(std::move(game));
  }
  // Still serving after them.
  WireClient last(port);
  ASSERT_TRUE(appHandshake(last, "last"));
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->output();
  EXPECT_EQ(host->output().find("LeakSanitizer"), std::string::npos) << host->output();
}

// A FIFO (or any file that is not a regular one) is never opened in a way that waits for
// its other end: the request answers -1 at once and everyone else is still served.
TEST(HostStressTest, AFileRequestNamingAFifoAnswersMinusOneAtOnce) {
  ScratchFolder scratch;
  const std::string fifo = (scratch / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int port = freePort();
  auto host = startHost(port, {}, {});
  for (uint32_t mode : {1u, 2u}) {
    SCOPED_TRACE(mode);
    auto client = connectWithin(port, std::chrono::milliseconds(10000));
    ASSERT_NE(client, nullptr);
    client->putInt(WireClient::tag("fil")).putString(fifo).putInt(mode).send();
    EXPECT_EQ(client->readInt(), 0u);
    EXPECT_EQ(client->readInt(), 0xFFFFFFFFu) << "no -1 within 5 s: the open waits for the FIFO's other end";
    WireClient probe(port);
    EXPECT_TRUE(appHandshake(probe, "probe"));
  }
  EXPECT_TRUE(host->waitFor("atxServiceFile: could not find file : " + fifo + "\n")) << host->output();
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->output();
}

// What a peer sends is printed with its control bytes escaped: no forged console lines, no
// terminal escapes, whichever service prints it.
TEST(HostStressTest, PeerTextOnTheConsoleHasItsControlBytesEscaped) {
  const std::string forged = "x\nkithost: forged \x1b[2J\x9b";
  const std::string shown = "x\\nkithost: forged \\x1b[2J\\x9b";
  const int port = freePort();
  auto host = startHost(port, {}, {});
  struct Row {
    const char* what;
    std::function<void(WireClient&)> send;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"a file name", [&](WireClient& c) { c.putInt(WireClient::tag("fil")).putString(forged).putInt(1).send(); },
       "atxServiceFile: could not find file : " + shown + "\n"},
      {"a service tag", [&](WireClient& c) { c.putInt(0x1b0a9b00).send(); },
       "tweakdock: unknown service '\\x1b\\n\\x9b', not adding\n"},
      {"an editor's file name",
       [&](WireClient& c) {
         c.putInt(WireClient::tag("age")).send();
         c.putInt(404).putString(forged).send();  // AGE_OPEN_FILENAME
       },
       "atxServiceAge: wants to get filename : " + shown + " (" + std::to_string(forged.size()) + ")\n"},
  };
  std::vector<std::unique_ptr<WireClient>> clients;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clients.push_back(connectWithin(port, std::chrono::milliseconds(10000)));
    ASSERT_NE(clients.back(), nullptr);
    row.send(*clients.back());
    EXPECT_TRUE(host->waitFor(row.line)) << host->output();
  }
  EXPECT_EQ(host->output().find("\nkithost: forged"), std::string::npos) << host->output();
  EXPECT_EQ(host->output().find('\x1b'), std::string::npos) << host->output();
}

// A stop signal ends the host within a second even when a peer takes nothing of its
// download: what is queued for it is dropped, with a line.
TEST(HostStressTest, AStopEndsTheHostSoonWhateverThePeersDo) {
  ScratchFolder scratch;
  writeWholeFile(scratch / "small", "0123456789");
  const int port = freePort();
  auto host = startHost(port, {}, {});
  auto reader = connectWithin(port, std::chrono::milliseconds(10000));
  ASSERT_NE(reader, nullptr);
  int small = 4096;
  setsockopt(reader->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  reader->putInt(WireClient::tag("fil")).putString((scratch / "small").string()).putInt(1);
  reader->putInt(100).putInt(64 << 20).send();  // 64 MiB, never read
  ASSERT_EQ(reader->readInt(), 0u);
  ASSERT_EQ(reader->readInt(), 10u);
  WireClient probe(port);
  ASSERT_TRUE(appHandshake(probe, "probe"));  // the download has been asked for and queued
  const auto start = std::chrono::steady_clock::now();
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(), 0) << host->output();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the host waited on a peer that does not read";
  EXPECT_NE(host->output().find("bytes queued were not sent: the peer did not take them before the end"),
            std::string::npos)
      << host->output();
}

}  // namespace
