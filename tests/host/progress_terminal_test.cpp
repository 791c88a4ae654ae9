// The progress line of kithost inspect and import on a real terminal (a pseudo-terminal
// on standard error), with --quiet, and with standard error on a pipe.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/host/preview_fixture.h"

namespace {

struct TerminalRun {
  // Stays -1 when no pseudo-terminal can be had or the program does not exit normally.
  int status = -1;
  double seconds = 0;
  std::string terminal;  // what standard error wrote
};

// Runs the program with standard error on a new pseudo-terminal, standard output dropped,
// the line shown from the first byte on (KITHOST_PROGRESS_DELAY_MS=0).
TerminalRun onTerminal(std::vector<std::string> args) {
  args.insert(args.begin(), {KIT_HOST, "--plugins", KIT_PLUGIN_DIR});
  TerminalRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  // ptsname returns a static buffer, so the name is copied before the fork.
  std::string slave = ptsname(master);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The new session comes before the open: a session leader without a controlling terminal can
    // take the one it opens next, so the child is detached from the terminal of the test run.
    setsid();
    setenv("KITHOST_PROGRESS_DELAY_MS", "0", 1);
    int tty = open(slave.c_str(), O_RDWR);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(tty, 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which stay alive until execv replaces the
    // process.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached just when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  char chunk[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // The limit of 120 seconds applies to each wait for output, not to the whole run. Reading goes
    // on before waitpid because a child that fills the terminal's buffer would block.
    if (poll(&p, 1, 120000) <= 0) break;
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the child has closed its side
    run.terminal.append(chunk, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return run;
}

class ProgressTerminalTest : public ScratchFolder {};

// Back to the first column, then erase to the end of the line.
constexpr const char* kClear = "\r\x1b[K";

TEST_F(ProgressTerminalTest, ALineWhileWorkingClearedAtTheEndAndNoneWhenQuiet) {
  std::string kmbFile = write("ship.kmb", inspectFile().bytes());
  std::string shape = write("shape.json", kInspectShape);
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool line;
  };
  const Case cases[] = {
      {"inspect", {"inspect", kmbFile, "--shape", shape, "--out", path("a")}, true},
      {"inspect --quiet", {"inspect", kmbFile, "--shape", shape, "--out", path("b"), "--quiet"}, false},
      {"import", {"import", "--filter", "meshgate", "--shape", shape, "--out", path("r.json"), kmbFile}, true},
      {"import --quiet",
       {"import", "--filter", "meshgate", "--shape", shape, "--out", path("r.json"), "--quiet", kmbFile},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TerminalRun run = onTerminal(c.args);
    ASSERT_EQ(run.status, 0) << run.terminal;
    if (!c.line) {
      // The terminal must stay wholly empty, so any other message on standard error fails the
      // quiet cases too.
      EXPECT_EQ(run.terminal, "");
      continue;
    }
    // The line starts with a carriage return so that each update overwrites the one before.
    EXPECT_TRUE(run.terminal.starts_with("\r")) << run.terminal;
    EXPECT_NE(run.terminal.find(" MB, "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" MB/s"), std::string::npos) << run.terminal;
    // Nothing may follow the clearing sequence, or the user's prompt would share the line with
    // leftover text.
    EXPECT_TRUE(run.terminal.ends_with(kClear)) << "cleared at the end: " << run.terminal;
  }
}

TEST_F(ProgressTerminalTest, NoLineWhenStandardErrorIsNotATerminal) {
  std::string kmbFile = write("ship.kmb", inspectFile().bytes());
  std::string shape = write("shape.json", kInspectShape);
  // No delay here either, so a missing line cannot be put down to a run that ended before the line
  // was due.
  setenv("KITHOST_PROGRESS_DELAY_MS", "0", 1);
  HostOutcome inspected = runHost({"inspect", kmbFile, "--shape", shape, "--out", path("a")});
  HostOutcome imported =
      runHost({"import", "--filter", "meshgate", "--shape", shape, "--out", path("r.json"), kmbFile});
  // Removed before the checks, so the setting does not reach later tests in this process.
  unsetenv("KITHOST_PROGRESS_DELAY_MS");
  EXPECT_EQ(inspected.status, 0);
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(inspected.out.find("MB/s"), std::string::npos) << inspected.out;
  EXPECT_EQ(imported.out.find("MB/s"), std::string::npos) << imported.out;
}

}  // namespace
