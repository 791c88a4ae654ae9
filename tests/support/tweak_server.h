// The tweak server created from its plug-in as kithost creates it, headless, and driven by
// rounds of the host's loop: for tests and benchmarks that run the server in-process.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "hostkit/loop.h"
#include "hostkit/module.h"
#include "hostkit/socket.h"
#include "tests/support/test_env.h"
#include "tweakdock/server/atxserver.h"

inline bool loadTweakdock() {
  modMgr.setPluginDir(KIT_PLUGIN_DIR);
  return modMgr.load("tweakdock") != nullptr;
}

// The user data folder of this test process, empty at its start and removed at its end:
// what one test leaves there (window places, last files, presets) reaches no other. A test
// may set its own after the server started.
class OwnUserData {
 public:
  OwnUserData() {
    std::error_code ignored;
    path_ = std::filesystem::temp_directory_path(ignored) / ("kit_user_data_" + std::to_string(processId()));
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_, ignored);
    setTestEnv("XDG_DATA_HOME", path_.string().c_str());
    setTestEnv("APPDATA", path_.string().c_str());
  }
  ~OwnUserData() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  OwnUserData(const OwnUserData&) = delete;
  OwnUserData& operator=(const OwnUserData&) = delete;

 private:
  static unsigned long processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
  }
  std::filesystem::path path_;
};

// On the port KIT_TWEAK_PORT names, or any free one when it names none; the listening
// socket tells which.
inline AtxServer* startServer() {
  static OwnUserData userData;
  kitloop::forceHeadless();
  if (!std::getenv("KIT_TWEAK_PORT")) setTestEnv("KIT_TWEAK_PORT", "0");
  if (!loadTweakdock()) return nullptr;
  return static_cast<AtxServer*>(modMgr.Alloc("AtxServer"));
}

// Port 0: any free one.
inline AtxServer* startServer(int port) {
  setTestEnv("KIT_TWEAK_PORT", std::to_string(port).c_str());
  return startServer();
}

// One round of the host's loop: messages, then the periodic update, then the flush. How
// many messages it dispatched.
inline int pumpOnce(AtxServer* app) {
  const int dispatched = kitloop::dispatchPending();
  app->appUpdate();
  TcpStream::flushAll();
  return dispatched;
}

// Pumps until `done` holds or `timeoutMs` passed; tells whether it held.
template <class Done>
bool pumpUntil(AtxServer* app, Done done, int timeoutMs = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pumpOnce(app);
    if (done()) return true;
    kitloop::waitForMessages(5);
  }
  return false;
}
