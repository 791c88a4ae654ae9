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

#include "tests/support/free_port.h"
#include "tests/support/wire_client.h"

namespace {

class HostProcess {
 public:
  explicit HostProcess(int port) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("KIT_TWEAK_PORT", std::to_string(port).c_str(), 1);
      int quiet = ::open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      execl(KIT_HOST, KIT_HOST, "run", "tweakdock", "--headless", static_cast<char*>(nullptr));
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

}  // namespace
