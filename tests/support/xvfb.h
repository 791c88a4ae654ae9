// An X server of the test's own. Xvfb picks a free display number itself and writes it to a
// pipe once it takes connections (-displayfd), so servers started side by side never race
// for a number and nothing has to poll for the server to come up.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

class XvfbServer {
 public:
  // `screen` as Xvfb takes it: WIDTHxHEIGHTxDEPTH.
  explicit XvfbServer(const std::string& screen = "1024x768x24") {
    char logName[] = "/tmp/kit_xvfb_XXXXXX";
    int log = mkstemp(logName);
    logPath_ = logName;
    int fds[2];
    if (log < 0 || pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      dup2(log, 1);
      dup2(log, 2);
      std::string fd = std::to_string(fds[1]);
      // -noreset: the server stays as it is when its last client leaves.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    close(log);
    display_ = readDisplay(fds[0]);
    close(fds[0]);
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(logPath_.c_str());
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not come up (see log()).
  const std::string& display() const { return display_; }
  // What the server printed, for a failure message.
  std::string log() const {
    std::ifstream in(logPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  // The number arrives when the server is ready; end of file first means it gave up.
  static std::string readDisplay(int fd) {
    std::string number;
    char c;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? std::string() : ":" + number;
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string logPath_;
};
