// The server in the host program itself: `kithost run tweakdock`, headless, on a port of
// its own. A client is served, and a stop signal tells it the server goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/tweakdock/service_fixture.h"

#include "tests/support/free_port.h"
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
  void stop() { kill(pid_, SIGTERM); }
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

std::unique_ptr<WireClient> connectWithin(int port, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    auto client = std::make_unique<WireClient>(port);
    if (client->connected()) return client;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(HostRunTest, ServesClientsAndTellsThemWhenItStops) {
  int port = freePort();
  HostProcess host(port);
  auto app = connectWithin(port, 10000);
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

// A stop signal while uploads are open: every chunk the server took is on disk when the
// host has ended, the short upload that its file's buffer would have held included.
TEST(HostRunTest, UploadsAreOnDiskWhenTheHostStops) {
  ScratchFolder scratch;
  int port = freePort();
  HostProcess host(port);
  std::vector<std::unique_ptr<WireClient>> clients;
  const std::vector<size_t> sizes = {1000, 40000};
  for (size_t size : sizes) {
    auto client = connectWithin(port, 10000);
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
    std::string onDisk = readWholeFile(scratch / std::to_string(size));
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
  for (const Row& row : {Row{(scratch / "root" / "in").string(), 6u}, Row{(scratch / "root" / ".." / "out").string(), 0xFFFFFFFFu},
                         Row{(scratch / "out").string(), 0xFFFFFFFFu}}) {
    SCOPED_TRACE(row.name);
    auto client = connectWithin(port, 10000);
    ASSERT_NE(client, nullptr);
    client->putInt(WireClient::tag("fil")).putString(row.name).putInt(1).send();
    EXPECT_EQ(client->readInt(), 0u);
    EXPECT_EQ(client->readInt(), row.reply);
    client->putInt(103).send();
  }
  host.stop();
  EXPECT_EQ(host.waitExit(10000), 0);
}

}  // namespace
