// A stable 64-bit digest (FNV-1a) of a file's bytes, to pin a large output in a test
// without committing it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

inline uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
