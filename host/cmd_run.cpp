// kithost run: creates the plug-ins' applications and drives them until their windows close.
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/screenshots.h"
#include "hostkit/app.h"
#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/objectlist.h"
#include "hostkit/socket.h"

namespace {

using Clock = std::chrono::steady_clock;
// Twice the promised 30 updates a second, so a slow dispatch never drops below it.
constexpr auto kUpdatePeriod = std::chrono::microseconds(1000000 / 60);

// A window that will not close must not keep a stopped host alive.
constexpr auto kCloseGrace = std::chrono::seconds(3);

void onStopSignal(int) { kitloop::requestStop(); }

#ifdef _WIN32
// A console's Ctrl+C, Ctrl+Break, close or log-off stops the host as SIGINT does. The close
// ends the process once the handler returns, so that handler waits for the loop's end.
std::atomic<bool> loopEnded{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  kitloop::requestStop();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    auto deadline = Clock::now() + kCloseGrace + std::chrono::seconds(1);
    while (!loopEnded && Clock::now() < deadline) Sleep(10);
  }
  return TRUE;
}
#endif

void catchStopRequests() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

void markLoopEnded() {
#ifdef _WIN32
  loopEnded = true;
#endif
}

// The demo game is built on Linux only.
#ifdef _WIN32
constexpr const char* kWhatToRun = "start a game built with tweaklink on this machine and it shows in it";
#else
constexpr const char* kWhatToRun = "./run.sh --demo starts a game that shows in it";
#endif

// The server's own lines go to its console window; where it listens is said by the host.
void announceTweakServer(const std::vector<std::string>& plugins) {
  if (std::find(plugins.begin(), plugins.end(), "tweakdock") == plugins.end()) return;
  const char* port = std::getenv("KIT_TWEAK_PORT");
  std::printf("kithost: the tweak server listens on TCP port %s; %s\n", port && *port ? port : "1369", kWhatToRun);
  std::fflush(stdout);
}

constexpr const char* kRunUsage =
    "PLUGIN... [--headless] [--screenshots DIR] [--listen ADDR] [--allow ADDR[/BITS]]... [--file-root DIR] [--max-held "
    "MIB]";

struct RunOptions {
  std::vector<std::string> plugins;
  bool headless = false;
  std::string screenshotDir;
  std::string fileRoot;
};

// Where servers listen and who may connect; a bad address is named on standard error.
bool exposureOption(const std::string& option, const std::string& value) {
  const bool ok = option == "--listen" ? WSocket::setListenAddress(value.c_str()) : WSocket::allowPeers(value.c_str());
  if (!ok)
    std::fprintf(stderr, "kithost: %s %s: not an IPv4 address%s\n", option.c_str(), value.c_str(),
                 option == "--allow" ? " or ADDR/BITS" : "");
  return ok;
}

// A positive whole number of MiB (at most seven digits) that fits the address space; 0 would
// drop every peer that sent anything.
bool parseHeldLimit(const std::string& text) {
  constexpr size_t kMostMiB = SIZE_MAX >> 20;
  if (text.empty() || text.size() > 7) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const size_t mib = std::strtoull(text.c_str(), nullptr, 10);
  if (mib == 0 || mib > kMostMiB) return false;
  TcpStream::heldLimit = mib << 20;
  return true;
}

std::optional<RunOptions> parseOptions(CommandArgs args) {
  RunOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--headless") {
      options.headless = true;
    } else if (args[i] == "--screenshots") {
      if (i + 1 == args.size()) return std::nullopt;
      options.screenshotDir = args[++i];
    } else if (args[i] == "--file-root") {
      if (i + 1 == args.size()) return std::nullopt;
      options.fileRoot = args[++i];
    } else if (args[i] == "--max-held") {
      if (i + 1 == args.size() || !parseHeldLimit(args[i + 1])) return std::nullopt;
      ++i;
    } else if (args[i] == "--listen" || args[i] == "--allow") {
      if (i + 1 == args.size() || !exposureOption(args[i], args[i + 1])) return std::nullopt;
      ++i;
    } else if (args[i].starts_with("--")) {
      return std::nullopt;
    } else {
      options.plugins.push_back(args[i]);
    }
  }
  if (options.plugins.empty()) return std::nullopt;
  return options;
}

// Objects of flag 1 that are not applications (the import filters): kept, since the host
// cannot release an object it did not make, and a filter may be asked for later.
std::vector<void*>& keptObjects() {
  static auto* kept = new std::vector<void*>;
  return *kept;
}

// Every application a class of flag 1 registered while its factory ran.
std::vector<BaseApp*> createApplications() {
  std::vector<BaseApp*> apps;
  for (const ModuleMgr::Module& module : modMgr.modules()) {
    for (const ObjectListEntry* entry = module.table; entry && entry->name; ++entry) {
      if (entry->flag != 1) continue;
      int before = BaseApp::count();
      void* object = module.newObject(entry->name);
      if (!object) {
        std::fprintf(stderr, "kithost: %s could not make '%s'\n", module.name.c_str(), entry->name);
        continue;
      }
      if (BaseApp::count() == before) keptObjects().push_back(object);
      for (int i = before; i < BaseApp::count(); ++i) apps.push_back(BaseApp::at(i));
    }
  }
  return apps;
}

void updateApplications(const std::vector<BaseApp*>& apps) {
  for (BaseApp* app : apps) {
    app->appUpdate();
    TcpStream::flushAll();
  }
}

// Until the last top-level window is gone, or a stop signal has closed them all.
void runLoop(const std::vector<BaseApp*>& apps, Screenshots* screenshots) {
  auto nextUpdate = Clock::now();
  std::optional<Clock::time_point> closingSince;
  while (kitloop::anyTopLevelWindow()) {
    if (kitloop::stopRequested()) {
      if (!closingSince) {
        closingSince = Clock::now();
        for (HWND window : kitloop::topLevelWindows()) PostMessageA(window, WM_CLOSE, 0, 0);
      } else if (Clock::now() - *closingSince > kCloseGrace) {
        std::fprintf(stderr, "kithost: windows still open after the stop signal; leaving them\n");
        break;
      }
    }
    kitloop::dispatchPending();
    auto now = Clock::now();
    if (now >= nextUpdate) {
      updateApplications(apps);
      nextUpdate = std::max(nextUpdate + kUpdatePeriod, now);
    }
    if (screenshots) screenshots->capture();
    // Rounded up: a wait cut to 0 ms would spin through the last millisecond of every period.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextUpdate - Clock::now());
    kitloop::waitForMessages(static_cast<int>(std::clamp<long>(wait.count(), 0, 16)));
  }
  kitloop::dispatchPending();
  TcpStream::flushAll();
  TcpStream::finishAll();
}

// A server with many clients needs a descriptor each; take what the system allows. Windows
// sets sockets no such limit.
void raiseDescriptorLimit() {
#ifndef _WIN32
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

int runApplications(CommandArgs args) {
  std::optional<RunOptions> options = parseOptions(args);
  if (!options) {
    std::fprintf(stderr, "usage: kithost run %s\n", kRunUsage);
    return kExitUsage;
  }
  if (options->headless) {
    kitloop::forceHeadless();
    kitloop::forceMessagesOnly();
  }
  if (options->screenshotDir.empty()) kitloop::keepNoPixels();  // nothing will look at them
  // The tweak server's file service reads it whenever a client opens a file.
  if (!options->fileRoot.empty()) setEnvironment("KIT_TWEAK_FILE_ROOT", options->fileRoot.c_str());
  raiseDescriptorLimit();
  if (!loadPlugins(options->plugins)) return kExitFailure;
  catchStopRequests();
  std::optional<Screenshots> screenshots;
  if (!options->screenshotDir.empty()) screenshots.emplace(options->screenshotDir);
  std::vector<BaseApp*> apps = createApplications();
  // A server that could not bind would run deaf; the plug-in only tries, the host decides.
  if (!WSocket::listenFailure().empty()) {
    std::fprintf(stderr, "kithost: cannot listen on %s\n", WSocket::listenFailure().c_str());
    return kExitFailure;
  }
  if (apps.empty()) {
    std::fprintf(stderr, "kithost: no application among the classes of flag 1; nothing to run\n");
    return kExitFailure;
  }
  char noArguments[] = "";
  for (BaseApp* app : apps) app->InitApp(noArguments);
  // The loop runs while a window is open; with none it would end at once, as if asked to.
  if (!kitloop::anyTopLevelWindow()) {
    std::fprintf(stderr,
                 "kithost: no application made a window (with no display, --headless needs none); nothing to run\n");
    return kExitFailure;
  }
  announceTweakServer(options->plugins);
  runLoop(apps, screenshots ? &*screenshots : nullptr);
  markLoopEnded();
  return kExitOk;
}

const Command runCommand{"run", kRunUsage,
                         "creates the plug-ins' applications and runs them until their last window closes",
                         runApplications};

}  // namespace
