/*
 * Runs the kithost program through a shell and checks its exit status and printed text. Each test
 * passes an argument string to kithost() and compares the HostRun it gets back. Standard error is
 * merged into the captured text, so listings and error messages are checked the same way.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct HostRun {
  int status;
  std::string out;
};

HostRun kithost(const std::string& args) {
  // The arguments go in unquoted and the shell splits them at spaces, so an empty string passes no
  // argument at all, which is the usage case below.
  std::string command = std::string("KITHOST_PLUGINS=") + KIT_PLUGIN_DIR + " " + KIT_HOST + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // No exit code equals -1, so a run that never started fails the status checks.
  HostRun run{-1, {}};
  if (!pipe) return run;
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
  // Reading to the end comes first, so the child cannot block on a full pipe while pclose waits
  // for it.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HostProgramTest, ListPrintsEachTableInOrder) {
  HostRun run = kithost("list testplug testplug2");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "testplug\n"
            "  Probe                    1\n"
            "  Counted                  0\n"
            "  testplug                 0\n"
            "testplug2\n"
            "  Probe                    1\n"
            "  Counted                  0\n"
            "  testplug2                0\n");
}

TEST(HostProgramTest, DeliverablesLoad) {
  HostRun run = kithost("list tweakdock meshgate polymark");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("tweakdock\n"), std::string::npos);
  EXPECT_NE(run.out.find("meshgate\n"), std::string::npos);
  EXPECT_NE(run.out.find("polymark\n"), std::string::npos);
}

TEST(HostProgramTest, BadInvocationsFailWithAReason) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"list nosuchplugin", 1, "cannot load plug-in 'nosuchplugin'"},
      {"list", 2, "name at least one plug-in"},
      {"frobnicate", 2, "unknown command 'frobnicate'"},
      {"", 2, "usage: kithost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    HostRun run = kithost(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
}

}  // namespace
