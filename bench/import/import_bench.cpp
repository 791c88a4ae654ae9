// `kithost import` as a user runs it, a whole program per iteration, against the limit of
// the same path in the same run: a JMP import against `wc -w` of the JMP file, a KMB
// import against a plain program that reads the file into a fresh buffer. Each child's
// peak memory comes from its resource usage.
//
//   import_bench [--full | --quick] [--host=KITHOST --plugins=DIR] [benchmark flags]
//
// Default: 100,000 triangles and a 16 MB KMB; --full: 1,000,000 triangles and a 64 MB
// KMB (500 materials x 4 layers); --quick: a small run of every case, to see that it works.
// --host and --plugins run another build's host program, to compare builds in one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/meshgate/kmb_files.h"
#include "bench/polymark/jmp_files.h"

namespace {

namespace fs = std::filesystem;

struct Sizes {
  int triangles;
  kmbfiles::Size kmb;
};

Sizes sizes{100000, {16, size_t{1} << 20, 500, 4}};
std::string hostProgram = KIT_HOST;
std::string pluginDir = KIT_PLUGIN_DIR;

struct Files {
  fs::path dir;
  std::string jmpShape, jmp, kmbShape, kmb, result;
  double kmbMegabytes = 0;
  ~Files() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

Files& files() {
  static Files made;
  return made;
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

bool makeFiles() {
  Files& f = files();
  f.dir = fs::temp_directory_path() / ("kit_import_bench_" + std::to_string(getpid()));
  fs::create_directories(f.dir);
  f.jmpShape = (f.dir / "level.json").string();
  f.jmp = (f.dir / "level.jmp").string();
  f.kmbShape = (f.dir / "model.json").string();
  f.kmb = (f.dir / "model.kmb").string();
  f.result = (f.dir / "result.json").string();
  std::vector<uint8_t> kmb = kmbfiles::benchFile(sizes.kmb).bytes();
  f.kmbMegabytes = static_cast<double>(kmb.size()) / (1 << 20);
  std::ofstream(f.kmbShape) << kmbfiles::benchShape(sizes.kmb).dump();
  return jmpfiles::writeCollisionShape(f.jmpShape, sizes.triangles) &&
         jmpfiles::writeJmp(f.jmp, jmpfiles::inOrder(sizes.triangles)) && writeBytes(f.kmb, kmb);
}

// Times the program once per iteration; `unit` divides the peak memory into the counter.
void timeChild(benchmark::State& state, const std::vector<std::string>& argv, const char* counter, double units) {
  double peak = 0;
  for (auto _ : state) {
    ChildRun run = runChild(argv);
    if (!run.ok) {
      state.SkipWithError(("failed: " + argv[0]).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakBytes);
    // Dropped before its pages are written back, so that no run pays for the one before.
    std::remove(files().result.c_str());
  }
  state.counters[counter] = peak / units;
}

std::vector<std::string> importArgs(const char* filter, const std::string& shape, const std::string& file) {
  return {hostProgram, "--plugins", pluginDir, "import",       "--filter", filter,
          "--shape",   shape,       "--out",   files().result, file};
}

void BM_KithostImportJmp(benchmark::State& state) {
  timeChild(state, importArgs("polymark", files().jmpShape, files().jmp), "peak_B_per_triangle", sizes.triangles);
}

void BM_WcWordsJmp(benchmark::State& state) {
  timeChild(state, {"wc", "-w", files().jmp}, "peak_B_per_triangle", sizes.triangles);
}

void BM_KithostImportKmb(benchmark::State& state) {
  timeChild(state, importArgs("meshgate", files().kmbShape, files().kmb), "peak_MB_per_MB",
            files().kmbMegabytes * (1 << 20));
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

void BM_PlainReadKmb(benchmark::State& state) {
  timeChild(state, {selfPath(), "--plain-read", files().kmb}, "peak_MB_per_MB", files().kmbMegabytes * (1 << 20));
}

// The limit of a KMB import: the whole file into a fresh buffer of its size, not cleared
// first, in the 1 MiB pieces the pictures come in.
int plainRead(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  auto size = static_cast<size_t>(st.st_size);
  std::unique_ptr<char[]> buffer(new char[size]);
  for (size_t done = 0; done < size;) {
    ssize_t n = read(fd, buffer.get() + done, std::min(size - done, size_t{1} << 20));
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  benchmark::DoNotOptimize(buffer.get());
  close(fd);
  return 0;
}

BENCHMARK(BM_KithostImportJmp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcWordsJmp)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KithostImportKmb)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadKmb)->UseManualTime()->Unit(benchmark::kMillisecond);

// The console table, then each import's time against its limit (medians over the
// repetitions when there are several).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Single runs, or only the median when only aggregates are reported.
    for (const Run& run : runs) {
      bool single = run.run_type == Run::RT_Iteration;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred)
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    ratio("BM_KithostImportJmp", "BM_WcWordsJmp", "JMP import against wc -w", 4.0);
    ratio("BM_KithostImportKmb", "BM_PlainReadKmb", "KMB import against a plain read", 1.5);
  }

 private:
  double median(const std::string& name) {
    std::vector<double>& t = times_[name];
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }
  void ratio(const char* import, const char* limit, const char* what, double goal) {
    double a = median(import), b = median(limit);
    if (a > 0 && b > 0) std::printf("%s: %.2fx (goal at most %.1fx)\n", what, a / b, goal);
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  char quickTime[] = "--benchmark_min_time=0.001";  // one iteration each
  if (argc == 3 && std::strcmp(argv[1], "--plain-read") == 0) return plainRead(argv[2]);
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full") == 0) {
      sizes = Sizes{1000000, kmbfiles::Size{}};
    } else if (std::strncmp(argv[i], "--host=", 7) == 0) {
      hostProgram = argv[i] + 7;
    } else if (std::strncmp(argv[i], "--plugins=", 10) == 0) {
      pluginDir = argv[i] + 10;
    } else if (std::strcmp(argv[i], "--quick") == 0) {
      sizes = Sizes{2000, {2, size_t{64} << 10, 20, 2}};
      rest.push_back(quickTime);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  if (!makeFiles()) {
    std::fprintf(stderr, "import_bench: cannot write the files in %s\n", files().dir.c_str());
    return 1;
  }
  std::printf("%d triangles, KMB of %.1f MB (%d materials x %d layers)\n", sizes.triangles, files().kmbMegabytes,
              sizes.kmb.materials, sizes.kmb.layers);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
