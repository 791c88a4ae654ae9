// kithost: loads plug-ins by name and gives their objects work.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host/command.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "hostkit/system.h"

namespace {

std::vector<const Command*>& registry() {
  static std::vector<const Command*> commands;
  return commands;
}

// Plug-ins sit in ../lib beside the program's folder (on Windows: beside the program)
// unless KITHOST_PLUGINS names another.
std::string defaultPluginDir() {
  if (const char* dir = std::getenv("KITHOST_PLUGINS")) return dir;
#ifdef _WIN32
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n == sizeof path) return ".";
  return std::filesystem::path(path).parent_path().string();
#endif
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "lib";
  return (exe.parent_path().parent_path() / "lib").string();
}

void usage() {
  std::fprintf(stderr, "usage: kithost [--no-console] [--plugins DIR] [--read-timeout MS] COMMAND ...\n");
  for (const Command* c : registry()) std::fprintf(stderr, "  %s %s\n      %s\n", c->name, c->usage, c->summary);
}

// A positive whole number of milliseconds; anything else (text, 0, negative, too large) is
// refused: 0 would drop every client at once and a negative value would never time out.
bool parseTimeoutMs(const std::string& text, int* ms) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  int value = std::atoi(text.c_str());
  if (value <= 0) return false;
  *ms = value;
  return true;
}

}  // namespace

Command::Command(const char* name_, const char* usage_, const char* summary_, int (*run_)(CommandArgs))
    : name(name_), usage(usage_), summary(summary_), run(run_) {
  registry().push_back(this);
}

const std::vector<const Command*>& allCommands() { return registry(); }

bool loadPlugins(CommandArgs names) {
  for (const std::string& name : names) {
    if (!modMgr.load(name.c_str())) {
      std::fprintf(stderr, "kithost: cannot load plug-in '%s' from %s\n", name.c_str(), modMgr.pluginDir().c_str());
      return false;
    }
  }
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  modMgr.setPluginDir(defaultPluginDir());
  size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--no-console") {
      sysCon = nullptr;
    } else if (args[i] == "--plugins" && i + 1 < args.size()) {
      modMgr.setPluginDir(args[++i]);
    } else if (args[i] == "--read-timeout" && i + 1 < args.size() &&
               parseTimeoutMs(args[i + 1], &TcpStream::readTimeoutMs)) {
      ++i;
    } else {
      usage();
      return kExitUsage;
    }
  }
  if (i == args.size()) {
    usage();
    return kExitUsage;
  }
  for (const Command* c : registry()) {
    if (args[i] == c->name) return c->run(CommandArgs(args).subspan(i + 1));
  }
  std::fprintf(stderr, "kithost: unknown command '%s'\n", args[i].c_str());
  usage();
  return kExitUsage;
}
