// `kithost inspect` against `kithost import` of the same KMB, whole programs side by side
// in one run: a 64 MB file of 16- and 32-bit textures (RGB565, RGB5A3, RGBA8), whose
// pictures take 2 to 4 bytes a texel, and a CMPR file of the same size, whose pictures
// widen 8 times. Prints inspect's time against import's for each.
//
//   preview_bench [--host=KITHOST --plugins=DIR] [benchmark flags]
//
// KIT_BENCH_QUICK=1: files of a few pictures, to see that everything runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/meshgate/kmb_files.h"
#include "bench/quick.h"

namespace {

namespace fs = std::filesystem;

std::string hostProgram = KIT_HOST;
std::string pluginDir = KIT_PLUGIN_DIR;

struct Files {
  fs::path dir;
  std::string shape, deep, cmpr, result, out;
  double deepMegabytes = 0, cmprMegabytes = 0;
  ~Files() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

Files& files() {
  static Files made;
  return made;
}

// Texels that change smoothly with a little noise, as painted textures do: what the PNG
// compressor gets matters to the time.
std::vector<uint8_t> paintedBytes(size_t count, unsigned seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t noise = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    noise = noise * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>((i >> 6) + (i % 64) * 3 + (noise >> 29));
  }
  return bytes;
}

struct PictureKind {
  uint16_t format, width, height;
};

// 1 MiB pictures of the given kinds in turn, in the benchmark file of the KMB benchmarks.
kmb::File fileOf(const std::vector<PictureKind>& kinds, const kmbfiles::Size& size) {
  kmb::File file = kmbfiles::benchFile(size);
  for (size_t p = 0; p < file.pictures.size(); ++p) {
    const PictureKind& k = kinds[p % kinds.size()];
    kmb::Picture& picture = file.pictures[p];
    picture.header.format = k.format;
    picture.header.width = k.width;
    picture.header.height = k.height;
    picture.pixels = paintedBytes(size.pictureBytes, static_cast<unsigned>(p));
  }
  return file;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

bool makeFiles() {
  // Full: 64 pictures of 1 MiB (1024 x 512 at 16 bits, 512 x 512 at 32, 1024 x 2048 CMPR).
  // Quick: 4 pictures of 64 KiB (256 x 128, 128 x 128, 256 x 512).
  bool quick = benchQuick();
  kmbfiles::Size size = quick ? kmbfiles::Size{4, size_t{64} << 10, 20, 2} : kmbfiles::Size{};
  uint16_t side = quick ? 128 : 512;
  std::vector<PictureKind> deep = {{4, uint16_t(2 * side), side}, {5, uint16_t(2 * side), side}, {6, side, side}};
  std::vector<PictureKind> cmpr = {{14, uint16_t(2 * side), uint16_t(4 * side)}};
  Files& f = files();
  f.dir = fs::temp_directory_path() / ("kit_preview_bench_" + std::to_string(getpid()));
  fs::create_directories(f.dir);
  f.shape = (f.dir / "model.json").string();
  f.deep = (f.dir / "deep.kmb").string();
  f.cmpr = (f.dir / "cmpr.kmb").string();
  f.result = (f.dir / "result.json").string();
  f.out = (f.dir / "out").string();
  std::vector<uint8_t> deepBytes = fileOf(deep, size).bytes();
  std::vector<uint8_t> cmprBytes = fileOf(cmpr, size).bytes();
  f.deepMegabytes = static_cast<double>(deepBytes.size()) / (1 << 20);
  f.cmprMegabytes = static_cast<double>(cmprBytes.size()) / (1 << 20);
  std::ofstream(f.shape) << kmbfiles::benchShape(size).dump();
  return writeBytes(f.deep, deepBytes) && writeBytes(f.cmpr, cmprBytes);
}

void timeChild(benchmark::State& state, const std::vector<std::string>& argv) {
  for (auto _ : state) {
    ChildRun run = runChild(argv);
    if (!run.ok) {
      state.SkipWithError(("failed: " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    // Removed outside the timed run, so that no run pays for the one before.
    std::error_code ignored;
    fs::remove_all(files().out, ignored);
    fs::remove(files().result, ignored);
  }
}

std::vector<std::string> importArgs(const std::string& file) {
  return {hostProgram, "--plugins",   pluginDir, "import",       "--filter", "meshgate",
          "--shape",   files().shape, "--out",   files().result, file};
}

std::vector<std::string> inspectArgs(const std::string& file) {
  return {hostProgram, "--plugins", pluginDir, "inspect", file, "--shape", files().shape, "--out", files().out};
}

void BM_ImportDeepKmb(benchmark::State& state) { timeChild(state, importArgs(files().deep)); }
void BM_InspectDeepKmb(benchmark::State& state) { timeChild(state, inspectArgs(files().deep)); }
void BM_ImportCmprKmb(benchmark::State& state) { timeChild(state, importArgs(files().cmpr)); }
void BM_InspectCmprKmb(benchmark::State& state) { timeChild(state, inspectArgs(files().cmpr)); }

BENCHMARK(BM_ImportDeepKmb)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(onceWhenQuick);
BENCHMARK(BM_InspectDeepKmb)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(onceWhenQuick);
BENCHMARK(BM_ImportCmprKmb)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(onceWhenQuick);
BENCHMARK(BM_InspectCmprKmb)->UseManualTime()->Unit(benchmark::kMillisecond)->Apply(onceWhenQuick);

// The console table, then inspect's time against import's (medians over the repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred)
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("BM_InspectDeepKmb", "BM_ImportDeepKmb", "inspect against import, 16- and 32-bit textures",
          "goal at most 3x");
    ratio("BM_InspectCmprKmb", "BM_ImportCmprKmb", "inspect against import, CMPR textures", "no goal");
  }

 private:
  double median(const std::string& name) {
    std::vector<double>& t = times_[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  void ratio(const char* inspect, const char* import, const char* what, const char* goal) {
    double a = median(inspect), b = median(import);
    if (a > 0 && b > 0) std::printf("%s: %.2fx (%s)\n", what, a / b, goal);
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--host=", 7) == 0) hostProgram = argv[i] + 7;
    else if (std::strncmp(argv[i], "--plugins=", 10) == 0) pluginDir = argv[i] + 10;
    else rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  if (!makeFiles()) {
    std::fprintf(stderr, "preview_bench: cannot write the files in %s\n", files().dir.c_str());
    return 1;
  }
  std::printf("KMB of 16- and 32-bit textures: %.1f MB; CMPR KMB: %.1f MB\n", files().deepMegabytes,
              files().cmprMegabytes);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
