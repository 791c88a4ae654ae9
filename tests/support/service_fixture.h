// Services of the plug-in run in-process over real loopback connections: the test accepts
// the connection itself, as the server's handshake does, and drives the service's open
// and poll the way the main window does.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "tests/support/loopback_pair.h"
#include "tests/support/tweak_server.h"
#include "tests/support/wire_client.h"
#include "tweakdock/server/atxservice.h"

// A service object of the plug-in, released the way the server releases services.
class PluginService {
 public:
  explicit PluginService(const char* className)
      : service_(loadTweakdock() ? static_cast<atxService*>(modMgr.Alloc(className)) : nullptr),
        linked_(service_ && !modMgr.load("tweakdock")->handle) {}
  ~PluginService() {
    if (!service_) return;
    nodeMgr.Del(service_);
    // The plug-in's allocator is the C heap while no heap is selected; a program that links
    // the rooms made it with its own.
    if (linked_) ::operator delete(service_);
    else GlobalFree(service_);
  }
  PluginService(const PluginService&) = delete;
  PluginService& operator=(const PluginService&) = delete;

  template <class T = atxService>
  T* get() const {
    return static_cast<T*>(service_);
  }

 private:
  atxService* service_;
  bool linked_;  // made from the program's own object table (modMgr.adopt)
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a symbolic link to `target` (which need not exist); false where the system makes
// none (Wine), and the cases that go through links are then left out.
inline bool makeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  if (std::filesystem::is_directory(target)) std::filesystem::create_directory_symlink(target, link, error);
  else std::filesystem::create_symlink(target, link, error);
  return !error;
}

// A fresh folder per test and process under the system's temporary folder: several builds'
// tests may run at once.
inline std::filesystem::path scratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      std::string("tweakdock_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
  for (char& c : name)
    if (c == '/') c = '_';
  auto folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The scratch folder of a test, removed with everything in it when the test ends.
class ScratchFolder {
 public:
  ScratchFolder() : path_(scratchFolder()) {}
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
