// Any bytes as a shape file, read from disk as kithost reads one: once whole, and once in runs
// of a few bytes, so the collision array is cut into parts read on threads of their own. Both
// reads must agree: the same fault, or the same shape.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/shapefile.h"

namespace {

// Small enough that a collision array of a few records is read in several runs.
constexpr size_t kSmallRunBytes = 48;

const std::string& scratchPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("shapefile_fuzz." + std::to_string(getpid()) + ".json")).string();
  return path;
}

void writeScratch(const uint8_t* data, size_t size) {
  std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out.flush()) std::abort();
}

// What a read gives: the fault, or the shape as kithost writes it.
std::string readScratch(size_t minRunBytes) {
  std::string error;
  std::unique_ptr<ShapeFile> file = ShapeFile::load(scratchPath(), error, minRunBytes);
  if (!file) {
    if (error.empty()) std::abort();  // a fault always says why
    return "fault: " + error;
  }
  return shapeJsonText(file->shape);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeScratch(data, size);
  const std::string whole = readScratch(ShapeFile::kMinRunBytes);
  const std::string inRuns = readScratch(kSmallRunBytes);
  if (whole != inRuns) {
    std::fprintf(stderr, "read whole:\n%s\nread in runs:\n%s\n", whole.c_str(), inRuns.c_str());
    std::abort();
  }
  std::filesystem::remove(scratchPath());
  return 0;
}
