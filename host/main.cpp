// kithost: loads plug-ins by name and gives their objects work.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "hostkit/win32/console.h"
#include "hostkit/win32/names.h"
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

#ifdef _WIN32
// Paths are UTF-8 inside; Windows hands the program its command line, its environment and
// its own name in wide characters.
std::vector<std::string> commandLine(int, char**) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(winnames::narrow(words[i]));
  LocalFree(words);
  return args;
}

// Plug-ins sit beside the program unless KITHOST_PLUGINS names another folder.
std::string defaultPluginDir() {
  if (const wchar_t* dir = _wgetenv(L"KITHOST_PLUGINS")) return winnames::narrow(dir);
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
    path.resize(path.size() * 2);
  if (n == 0) return ".";
  path.resize(n);
  return winnames::narrow(path.substr(0, path.find_last_of(L"\\/")));
}
#else
std::vector<std::string> commandLine(int argc, char** argv) { return {argv + 1, argv + argc}; }

// Plug-ins sit in ../lib beside the program's folder unless KITHOST_PLUGINS names another.
std::string defaultPluginDir() {
  if (const char* dir = std::getenv("KITHOST_PLUGINS")) return dir;
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "lib";
  return (exe.parent_path().parent_path() / "lib").string();
}
#endif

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
  // Only the address is kept, so a Command must live as long as the program, as the static ones in
  // the command files do.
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
  std::vector<std::string> args = commandLine(argc, argv);
#ifdef _WIN32
  winconsole::bufferStandardOutput();
#endif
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
