// Writes each top-level window as a PNG file whenever its pixels change, a few times a second
// at most: DIR/<title>.png, later windows of the same title DIR/<title>-2.png and so on.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

class Screenshots {
 public:
  explicit Screenshots(std::filesystem::path folder);

  // Looks at the windows when the last look is long enough ago.
  void capture();

  static constexpr auto kInterval = std::chrono::milliseconds(250);

 private:
  struct Shot {
    std::filesystem::path file;
    unsigned changes = 0;
    bool written = false;
  };
  void captureWindow(HWND window);
  std::filesystem::path fileFor(HWND window);

  std::filesystem::path folder_;
  std::chrono::steady_clock::time_point last_{};
  std::map<HWND, Shot> shots_;
  std::map<std::string, int> titlesUsed_;
};
