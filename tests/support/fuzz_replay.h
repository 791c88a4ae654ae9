// Replays kept fuzz inputs through a fuzz target's entry point in the ordinary test build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Runs every file of the folders (relative to the source tree; missing folders are skipped)
// and returns how many ran, so a caller can tell a lost corpus from a passing one.
inline int replayFuzzInputs(std::initializer_list<const char*> folders) {
  int replayed = 0;
  for (const char* folder : folders) {
    std::filesystem::path dir = std::filesystem::path(KIT_SOURCE_DIR) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().filename().string());
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
      ++replayed;
    }
  }
  return replayed;
}
