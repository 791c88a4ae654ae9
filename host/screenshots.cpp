/*
 * Saves the visible top-level windows as PNG files from a capture() that can be called on every
 * turn of a loop, since it returns at once until the interval has passed. Each window then goes to
 * captureWindow(), which skips it while its change count equals the one last saved. The file name
 * is chosen at a window's first capture and kept under its handle, so a later change of title does
 * not move the file.
 */
#include "host/screenshots.h"

#include <kitwin.h>

#include <cstdio>
#include <system_error>

#include "hostkit/loop.h"

namespace {

std::string fileSafe(const std::string& title) {
  std::string safe = title.empty() ? "window" : title;
  for (char& c : safe) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!keep) c = '_';
  }
  return safe;
}

}  // namespace

Screenshots::Screenshots(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) std::fprintf(stderr, "kithost: cannot make %s: %s\n", folder_.string().c_str(), error.message().c_str());
}

void Screenshots::capture() {
  auto now = std::chrono::steady_clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
  for (HWND window : kitloop::topLevelWindows()) {
    if (IsWindowVisible(window)) captureWindow(window);
  }
}

std::filesystem::path Screenshots::fileFor(HWND window) {
  char title[256] = {};
  GetWindowTextA(window, title, sizeof title);
  std::string base = fileSafe(title);
  // Counted by cleaned name, so titles "a b" and "a/b" become a_b.png and a_b-2.png.
  int uses = ++titlesUsed_[base];
  return folder_ / (uses == 1 ? base + ".png" : base + "-" + std::to_string(uses) + ".png");
}

void Screenshots::captureWindow(HWND window) {
  auto found = shots_.find(window);
  if (found == shots_.end()) found = shots_.emplace(window, Shot{fileFor(window)}).first;
  Shot& shot = found->second;
  unsigned changes = KitWindowChangeCount(window);
  if (shot.written && shot.changes == changes) return;
  // Written beside the target and renamed, so a reader never sees half a file.
  std::filesystem::path partial = shot.file;
  partial += ".part";
  if (!KitSaveWindowPng(window, partial.string().c_str())) {
    std::fprintf(stderr, "kithost: cannot write %s\n", partial.string().c_str());
    return;
  }
  std::error_code error;
  std::filesystem::rename(partial, shot.file, error);
  if (error) {
    std::fprintf(stderr, "kithost: cannot write %s: %s\n", shot.file.string().c_str(), error.message().c_str());
    return;
  }
  // Recorded only after the rename, so a failed write is tried again at the next capture.
  shot.changes = changes;
  shot.written = true;
}
